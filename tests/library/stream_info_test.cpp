// The file information tree: from ffprobe's stream list as tables, and from real ffprobe runs on
// clips made by ffmpeg.
#include "library/stream_info.h"

#include <gtest/gtest.h>

#include "common/media_tools.h"
#include "tests/library/library_fixture.h"

namespace vz {
namespace {

// Collects the texts of the node's direct children in order. Deeper levels are not included.
std::vector<std::string> Texts(const StreamInfoNode& node) {
    std::vector<std::string> texts;
    for (const auto& child : node.children) texts.push_back(child.text);
    return texts;
}

// The subtitle stream gets no node, and each label takes its number from the stream's "index"
// field. That is why the last node reads "Stream #3" although it is third in the list. A profile
// of "unknown", max_bit_rate and coded_width give no lines, while a bitrate of "N/A" is shown as
// it is. The first stream's "und" language gives no line, but the second's "eng" does. Video and
// audio blocks list their lines in different orders.
TEST(StreamInfo, StreamsGiveLabelledStreamNodes) {
    const char* output = R"({"streams": [
        {"index": 0, "codec_name": "h264", "codec_long_name": "H.264 / AVC", "profile": "unknown",
         "codec_type": "video", "width": 1920, "coded_width": 1920, "height": 1080,
         "pix_fmt": "yuv420p", "r_frame_rate": "25/1", "duration": "4.000000", "bit_rate": "N/A",
         "max_bit_rate": "N/A", "tags": {"language": "und"}},
        {"index": 1, "codec_name": "aac", "codec_long_name": "AAC", "profile": "LC",
         "codec_type": "audio", "sample_rate": "44100", "channels": 2, "duration": "4.010000",
         "bit_rate": "128000",
         "tags": {"creation_time": "2014-12-25T18:05:00.000000Z", "language": "eng"}},
        {"index": 2, "codec_type": "subtitle", "codec_name": "mov_text"},
        {"index": 3, "codec_type": "video", "codec_name": "png"}]})";
    // The root text joins the name and the extension with a dot.
    const StreamInfoNode root = BuildStreamInfoTree("clip", "MP4", ParseStreamList(output));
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

    // With an empty extension there is no dot, and with no streams the root has no children.
    EXPECT_EQ(BuildStreamInfoTree("clip", "", {}).text, "File information: clip");
    EXPECT_TRUE(BuildStreamInfoTree("", "", {}).children.empty());
}

// Uses the library fixture for its clip cache and its program folder paths.
class StreamInfoProbe : public LibraryFolderTest {};

// These are real ffprobe runs, so the checks only look for each line with find. Their blocks may
// hold more lines than the ones checked.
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

    // The tone file has a single audio stream, so there is exactly one node.
    const StreamInfoNode tone = ReadStreamInfo(ClipCache::Get("audio"), "Tone", "WAV");
    ASSERT_EQ(Texts(tone), (std::vector<std::string>{"Stream #0 (audio stream)"}));

    // A missing file: the root alone.
    const StreamInfoNode missing = ReadStreamInfo(Program("Videos/none.mp4"), "none", "MP4");
    // A missing file still gives a root with the name and extension, only without children.
    EXPECT_EQ(missing.text, "File information: none.MP4");
    EXPECT_TRUE(missing.children.empty());
}

}  // namespace
}  // namespace vz
