// The file information tree: from ffprobe's stream blocks as tables, and from real ffprobe runs on
// clips made by ffmpeg.
#include "library/stream_info.h"

#include <gtest/gtest.h>

#include "common/media_tools.h"
#include "tests/library/library_fixture.h"

namespace vz {
namespace {

std::vector<std::string> Texts(const StreamInfoNode& node) {
    std::vector<std::string> texts;
    for (const auto& child : node.children) texts.push_back(child.text);
    return texts;
}

TEST(StreamInfo, BlocksGiveLabelledStreamNodes) {
    const char* output =
        "[STREAM]\nindex=0\ncodec_name=h264\ncodec_long_name=H.264 / AVC\nprofile=unknown\n"
        "codec_type=video\nwidth=1920\ncoded_width=1920\nheight=1080\npix_fmt=yuv420p\n"
        "r_frame_rate=25/1\nduration=4.000000\nbit_rate=N/A\nmax_bit_rate=N/A\n"
        "TAG:language=und\n[/STREAM]\n"
        "[STREAM]\nindex=1\ncodec_name=aac\ncodec_long_name=AAC\nprofile=LC\ncodec_type=audio\n"
        "sample_rate=44100\nchannels=2\nduration=4.010000\nbit_rate=128000\n"
        "TAG:creation_time=2014-12-25T18:05:00.000000Z\nTAG:language=eng\n[/STREAM]\n"
        "[STREAM]\nindex=2\ncodec_type=subtitle\ncodec_name=mov_text\n[/STREAM]\n"
        "[STREAM]\nindex=3\ncodec_type=video\ncodec_name=png\n[/STREAM]\n";
    const StreamInfoNode root = BuildStreamInfoTree("clip", "MP4", ParseStreamBlocks(output));
    EXPECT_EQ(root.text, "File information: clip.MP4");
    ASSERT_EQ(Texts(root),
              (std::vector<std::string>{"Stream #0 (video stream)", "Stream #1 (audio stream)",
                                        "Stream #3 (video stream)"}));
    EXPECT_EQ(Texts(root.children[0]),
              (std::vector<std::string>{"Duration, sec: 4.000000", "Codec name: h264",
                                        "Codec full name: H.264 / AVC", "Width: 1920",
                                        "Height: 1080", "Pixel format: yuv420p",
                                        "Frame rate, fps: 25/1", "Bitrate, bps: N/A"}));
    EXPECT_EQ(Texts(root.children[1]),
              (std::vector<std::string>{
                  "Duration, sec: 4.010000", "Codec name: aac", "Codec full name: AAC",
                  "Codec profile: LC", "Sample rate, Hz: 44100", "Bitrate, bps: 128000",
                  "Channels: 2", "Creation time: 2014-12-25T18:05:00.000000Z", "Language: eng"}));
    // A block shows only its own values, none of the stream before it.
    EXPECT_EQ(Texts(root.children[2]), (std::vector<std::string>{"Codec name: png"}));

    EXPECT_EQ(BuildStreamInfoTree("clip", "", {}).text, "File information: clip");
    EXPECT_TRUE(BuildStreamInfoTree("", "", {}).children.empty());
}

class StreamInfoProbe : public LibraryFolderTest {};

TEST_F(StreamInfoProbe, RealFfprobeOnClips) {
    const StreamInfoNode clip = ReadStreamInfo(ClipCache::Get("landscape"), "Landscape", "MP4");
    EXPECT_EQ(clip.text, "File information: Landscape.MP4");
    ASSERT_EQ(Texts(clip),
              (std::vector<std::string>{"Stream #0 (video stream)", "Stream #1 (audio stream)"}));
    const auto video = Texts(clip.children[0]);
    EXPECT_NE(std::find(video.begin(), video.end(), "Width: 320"), video.end());
    EXPECT_NE(std::find(video.begin(), video.end(), "Height: 180"), video.end());
    EXPECT_NE(std::find(video.begin(), video.end(), "Codec name: h264"), video.end());
    EXPECT_NE(std::find(video.begin(), video.end(), "Frame rate, fps: 10/1"), video.end());
    const auto audio = Texts(clip.children[1]);
    EXPECT_NE(std::find(audio.begin(), audio.end(), "Codec name: aac"), audio.end());
    EXPECT_NE(std::find(audio.begin(), audio.end(), "Sample rate, Hz: 44100"), audio.end());

    const StreamInfoNode tone = ReadStreamInfo(ClipCache::Get("audio"), "Tone", "WAV");
    ASSERT_EQ(Texts(tone), (std::vector<std::string>{"Stream #0 (audio stream)"}));

    // A missing file: the root alone.
    const StreamInfoNode missing = ReadStreamInfo(Program("Videos/none.mp4"), "none", "MP4");
    EXPECT_EQ(missing.text, "File information: none.MP4");
    EXPECT_TRUE(missing.children.empty());
}

}  // namespace
}  // namespace vz
