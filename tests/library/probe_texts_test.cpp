// What the library shows for what ffmpeg 5.1 printed: captured probe outputs, and the stored
// "comments" texts they turn into, as tables.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/media_tools.h"
#include "library/library_files.h"
#include "library/library_rows.h"

namespace vz {
namespace {

// Reads a captured probe output whole and in binary, so the bytes reach the parser unchanged. When
// the file cannot be opened, the EXPECT fails with its name and an empty string comes back, so
// that case then fails on its texts instead of stopping the run.
std::string Captured(const std::string& name) {
    std::ifstream in(std::string(VZ_TEST_SOURCE_DIR) + "/tests/library/data/ffmpeg5/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each case runs the full path: the probe output is parsed, joined into the stored comments text,
// split again by ParseComments, and then turned into column texts. For example, "00:00:02.00" is
// stored and shows as "00:00:02". The picture has no duration, so it shows "n/a". The wav has no
// video stream, so its codec and resolution are both "n/a".
TEST(ProbeTexts, CapturedOutputsGiveTheRowTexts) {
    struct Case {
        const char* file;
        const char* comments;    // what the probe stores
        const char* duration;    // column 4
        const char* resolution;  // column 5
    };
    const Case cases[] = {
        {"probe_a_mp4.txt",
         "00:00:02.00, h264 (High 4:4:4 Predictive) (avc1 / 0x31637661), 320x240", "00:00:02",
         "320x240"},
        {"probe_p_mp4.txt", "00:00:02.00, h264 (High) (avc1 / 0x31637661), 180x320", "00:00:02",
         "180x320"},
        {"probe_l_webm.txt", "00:00:02.00, vp9 (Profile 1), 320x180", "00:00:02", "320x180"},
        {"probe_s_wav.txt", "00:00:02.00, n/a, n/a", "00:00:02", "n/a"},
        {"probe_i_jpg.txt", "n/a, mjpeg (Baseline), 64x48", "n/a", "64x48"},
    };
    for (const Case& c : cases) {
        const ProbeInfo info = ParseProbeOutput(Captured(c.file));
        // The fields are joined with ", ", which is the layout that ParseComments splits back
        // apart.
        const std::string comments = info.duration + ", " + info.codec + ", " + info.resolution;
        EXPECT_EQ(comments, c.comments) << c.file;
        const MediaDescription d = ParseComments(comments);
        EXPECT_EQ(DurationColumnText(d.duration), c.duration) << c.file;
        EXPECT_EQ(d.resolution, c.resolution) << c.file;
    }
}

// The pixel format's parentheses hold commas of their own, so the third comma-separated piece of
// the stream line is not the size. The expected resolution is the WxH token "1280x720" that comes
// later in the line.
TEST(ProbeTexts, ResolutionIsTheFrameSizeTokenNotTheThirdPiece) {
    const ProbeInfo info = ParseProbeOutput(
        "  Duration: 00:02:10.44, start: 0.000000, bitrate: 2100 kb/s\n"
        "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, "
        "progressive), 1280x720 [SAR 1:1 DAR 16:9], 2000 kb/s, 25 fps (default)\n");
    EXPECT_EQ(info.duration, "00:02:10.44");
    EXPECT_EQ(info.resolution, "1280x720");
}

// Pieces are cut at commas and the blanks around them are dropped, so "00:00:01.00, , " gives an
// empty codec and an empty resolution. Missing pieces also come out empty, as with "00:00:05.00"
// and "".
TEST(ProbeTexts, StoredCommentsSplitAtCommas) {
    struct Case {
        const char* comments;
        const char* duration;
        const char* codec;
        const char* resolution;
    };
    const Case cases[] = {
        {"00:02:10.44, h264, 1280x720", "00:02:10.44", "h264", "1280x720"},
        {"00:00:47, MP4, 640x360", "00:00:47", "MP4", "640x360"},
        {"00:00:01.00, , ", "00:00:01.00", "", ""},
        {"00:00:01.00,,1280x720", "00:00:01.00", "", ""},  // an empty piece ends the split
        {"n/a, n/a, n/a", "n/a", "n/a", "n/a"},
        {"00:00:05.00", "00:00:05.00", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const MediaDescription d = ParseComments(c.comments);
        EXPECT_EQ(d.duration, c.duration) << c.comments;
        EXPECT_EQ(d.codec, c.codec) << c.comments;
        EXPECT_EQ(d.resolution, c.resolution) << c.comments;
    }
    // The duration column cuts the stored "00:02:10.44" down to whole seconds, "00:02:10".
    EXPECT_EQ(DurationColumnText(ParseComments("00:02:10.44, h264, 1280x720").duration),
              "00:02:10");
}

}  // namespace
}  // namespace vz
