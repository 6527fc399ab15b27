// Files whose tags are written to look like the tools' own lines: what File information and the
// library's description show comes from the real streams, never from a tag. The files are made
// by the real ffmpeg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/summary_properties.h"
#include "library/library_rows.h"
#include "library/stream_info.h"
#include "tests/library/library_fixture.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

class HostileTags : public LibraryFolderTest {
  protected:
    // One second of the lavfi inputs, written by ffmpeg with the output options.
    fs::path Make(const std::string& name, const std::vector<std::string>& inputs,
                  const std::vector<std::string>& options) {
        const fs::path file = Program("Videos/" + name);
        std::vector<std::string> args;
        for (const std::string& input : inputs)
            args.insert(args.end(), {"-f", "lavfi", "-i", input});
        args.insert(args.end(), {"-t", "1"});
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-y", file.string()});
        RunMediaTool(FfmpegCommand(args));
        EXPECT_TRUE(fs::exists(file)) << "ffmpeg could not make " << name;
        return file;
    }
};

constexpr const char* kPicture = "testsrc=size=320x240:rate=10";

std::vector<std::string> H264(std::vector<std::string> more = {}) {
    more.insert(more.begin(), {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast"});
    return more;
}

std::vector<std::string> Texts(const StreamInfoNode& node) {
    std::vector<std::string> texts;
    for (const auto& child : node.children) texts.push_back(child.text);
    return texts;
}

// A stream's title that holds the end of its block and a whole invented video stream.
constexpr const char* kFakeStream =
    "title=x\n[/STREAM]\n[STREAM]\nindex=7\ncodec_type=video\ncodec_name=evilcodec\n"
    "width=9999\nheight=9999\nr_frame_rate=1/1\nbit_rate=1\n";

TEST_F(HostileTags, FileInformationShowsOnlyTheRealStreams) {
    const fs::path file = Make("1400000001.mkv", {kPicture, "sine"},
                               H264({"-c:a", "aac", "-metadata:s:a:0", kFakeStream}));
    const StreamInfoNode root = ReadStreamInfo(file, "clip", "MKV");
    ASSERT_EQ(Texts(root),
              (std::vector<std::string>{"Stream #0 (video stream)", "Stream #1 (audio stream)"}));
    for (const auto& stream : root.children)
        for (const std::string& text : Texts(stream)) {
            EXPECT_EQ(text.find("evilcodec"), std::string::npos) << text;
            EXPECT_EQ(text.find("9999"), std::string::npos) << text;
        }
    const auto video = Texts(root.children[0]);
    EXPECT_NE(std::find(video.begin(), video.end(), "Codec name: h264"), video.end());
    EXPECT_NE(std::find(video.begin(), video.end(), "Width: 320"), video.end());
}

// ffmpeg's description of a file prints a tag's name as it stands: a name holding a line feed
// puts a "Duration: " and a "Video: " line of its choice before the real ones.
TEST_F(HostileTags, TheLibraryDescriptionComesFromTheRealStreams) {
    const std::string fake_lines =
        "k\n  Duration: 99:59:59.00, start: 0.000000, bitrate: 1 kb/s\n"
        "  Stream #0:0: Video: evil, yuv420p, 9999x9999, 1 fps\nz=v";
    const std::string fake_value =
        "title=x\n  Duration: 88:00:00.00, start: 0\n"
        "  Stream #0:0: Video: evil, yuv420p, 8888x8888\n";
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        std::vector<std::string> options;
        const char* comments;
    } cases[] = {
        {"1400000002.mp3", {"sine"}, {"-metadata", fake_lines}, "00:00:01.04, n/a, n/a"},
        {"1400000003.mp4",
         {kPicture},
         H264({"-movflags", "use_metadata_tags", "-metadata", fake_lines}),
         "00:00:01.00, h264 (Constrained Baseline) (avc1 / 0x31637661), 320x240"},
        {"1400000004.mp4",
         {kPicture},
         H264({"-metadata", fake_value}),
         "00:00:01.00, h264 (Constrained Baseline) (avc1 / 0x31637661), 320x240"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Make(c.name, c.inputs, c.options);
        const MediaDescription d = ProbeAndDescribe(file);
        EXPECT_EQ(d.duration + ", " + d.codec + ", " + d.resolution, c.comments);
        EXPECT_EQ(ReadSummaryProperty(file, "comments"), c.comments);
    }
}

}  // namespace
}  // namespace vz
