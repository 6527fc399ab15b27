// The output parsers against text captured from the real tools (ffmpeg 5.1, yt-dlp 2023.03), and
// ffprobe's JSON answers with the edge cases written out.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "common/media_tools.h"

namespace vz {
namespace {

std::string Captured(const std::string& name) {
    std::ifstream in(std::string(VZ_TEST_SOURCE_DIR) + "/tests/common/data/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ParseProbeOutput, CapturedFfmpegOutput) {
    const struct {
        const char* file;
        const char* duration;
        const char* codec;
        const char* resolution;
    } cases[] = {
        {"ffmpeg5/probe_landscape.txt", "00:00:02.00", "h264 (High) (avc1 / 0x31637661)",
         "320x240"},
        {"ffmpeg5/probe_portrait.txt", "00:00:02.00",
         "h264 (High 4:4:4 Predictive) (avc1 / 0x31637661)", "180x320"},
        // "yuv444p(tv, bt709, progressive)": the third comma piece is "bt709", not the size.
        {"ffmpeg5/probe_bt709.txt", "00:00:01.00",
         "h264 (High 4:4:4 Predictive) (avc1 / 0x31637661)", "320x240"},
        // A still picture has no duration.
        {"ffmpeg5/probe_still.txt", "n/a", "png", "64x48"},
        // Tags holding "Video: " and "Duration: " come before the real lines and are not them.
        {"ffmpeg5/probe_audio_tagged.txt", "00:00:01.04", "n/a", "n/a"},
        {"ffmpeg5/probe_mkv_tagged.txt", "00:00:01.00", "h264 (High 4:4:4 Predictive)", "320x240"},
    };
    for (const auto& c : cases) {
        const ProbeInfo info = ParseProbeOutput(Captured(c.file));
        EXPECT_EQ(info.duration, c.duration) << c.file;
        EXPECT_EQ(info.codec, c.codec) << c.file;
        EXPECT_EQ(info.resolution, c.resolution) << c.file;
    }
}

TEST(ParseProbeOutput, EdgeCases) {
    const struct {
        const char* output;
        const char* duration;
        const char* codec;
        const char* resolution;
    } cases[] = {
        {"", "n/a", "n/a", "n/a"},
        {"nosuch.mp4: No such file or directory\n", "n/a", "n/a", "n/a"},
        // A stream line cut off without its end gives empty codec and size.
        {"  Duration: 00:01:00.00, start: 0\n  Stream #0:0: Video: h264, yuv420p, 640x360",
         "00:01:00.00", "", ""},
        // Windows line ends, and a size directly followed by its aspect brackets.
        {"  Duration: 01:02:03.45, bitrate: 1 kb/s\r\n  Stream #0:0: Video: vp9, yuv420p, "
         "1920x1080[SAR 1:1 DAR 16:9], 25 fps\r\n",
         "01:02:03.45", "vp9", "1920x1080"},
        // No frame size on the line at all.
        {"  Stream #0:0: Video: h264, none\n", "n/a", "h264", ""},
        {"  Duration: N/A, start: 0.000000, bitrate: N/A\n", "n/a", "n/a", "n/a"},
        // Cover art is no video: an mp3 with a picture has none, a film's cover is passed over.
        {"  Duration: 00:03:10.00, start: 0.025\n  Stream #0:0: Audio: mp3, 44100 Hz\n"
         "  Stream #0:1: Video: mjpeg (Progressive), yuvj420p(pc, bt470bg/unknown/unknown), "
         "1400x1400 [SAR 1:1 DAR 1:1], 90k tbr, 90k tbn (attached pic)\n",
         "00:03:10.00", "n/a", "n/a"},
        {"  Duration: 00:00:10.00\n  Stream #0:0: Video: png, rgb24, 600x600, 90k tbn "
         "(attached pic)\n  Stream #0:1: Video: h264 (High), yuv420p, 1280x720, 25 fps\n",
         "00:00:10.00", "h264 (High)", "1280x720"},
    };
    for (const auto& c : cases) {
        const ProbeInfo info = ParseProbeOutput(c.output);
        EXPECT_EQ(info.duration, c.duration) << c.output;
        EXPECT_EQ(info.codec, c.codec) << c.output;
        EXPECT_EQ(info.resolution, c.resolution) << c.output;
    }
}

// ffprobe's answer for a Matroska clip whose audio title is written as the end of its stream and
// a new video stream: the title stays one tag.
TEST(ParseStreamList, CapturedFfprobeAnswer) {
    const auto streams = ParseStreamList(Captured("ffmpeg5/ffprobe_streams.json"));
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("index"), "0");
    EXPECT_EQ(streams[0].at("codec_type"), "video");
    EXPECT_EQ(streams[0].at("codec_name"), "h264");
    EXPECT_EQ(streams[0].at("codec_long_name"), "H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10");
    EXPECT_EQ(streams[0].at("width"), "320");
    EXPECT_EQ(streams[0].at("height"), "240");
    EXPECT_EQ(streams[0].at("r_frame_rate"), "10/1");
    EXPECT_EQ(streams[0].at("bit_rate"), "N/A");
    EXPECT_EQ(streams[0].at("DISPOSITION:attached_pic"), "0");
    EXPECT_EQ(streams[1].at("codec_type"), "audio");
    EXPECT_EQ(streams[1].at("codec_name"), "aac");
    EXPECT_EQ(streams[1].at("sample_rate"), "44100");
    EXPECT_EQ(streams[1].at("channels"), "1");
    EXPECT_EQ(streams[1].at("TAG:language"), "eng");
    EXPECT_EQ(streams[1].at("TAG:title"),
              "x\n[/STREAM]\n[STREAM]\nindex=7\ncodec_type=video\ncodec_name=evilcodec\n"
              "width=9999\n");
}

TEST(ParseStreamList, AnswersThatAreNoStreamListGiveNone) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string cases[] = {
        "",
        "{\n\n}\n",  // ffprobe on a file it cannot open
        "not json",
        "{\"streams\": [{\"index\": 0, \"codec_type\": \"video\"",  // cut off
        "{\"streams\": [{\"index\": 0}]}\nError opening file",      // noise after the answer
        "{\"streams\": {\"index\": 0}}",
        "{\"streams\": \"[STREAM]\\nindex=0\\n[/STREAM]\"}",
        "[{\"index\": 0}]",
        "{\"streams\": [{\"index\": 0}]",
        deep,
        "{\"streams\": " + deep + "}",
    };
    for (const std::string& c : cases) EXPECT_TRUE(ParseStreamList(c).empty()) << c.substr(0, 80);
}

TEST(ParseStreamList, FieldsAsListingTexts) {
    const auto streams = ParseStreamList(R"({"streams": [
        1, "x", null,
        {"index": 3, "width": "320", "height": 240, "bit_rate": null, "channels": 2,
         "big": 18446744073709551615, "low": -9223372036854775808, "rate": 29.97, "avc": true,
         "side_data_list": [{"rotation": -90}], "extra": {"rotation": 90},
         "tags": {"title": "two\nlines", "track": 7, "nested": {"a": 1}, "list": [1]},
         "disposition": {"attached_pic": 1}}]})");
    ASSERT_EQ(streams.size(), 1u);
    const std::map<std::string, std::string> expected = {
        {"index", "3"},
        {"width", "320"},
        {"height", "240"},
        {"channels", "2"},
        {"big", "18446744073709551615"},
        {"low", "-9223372036854775808"},
        {"rate", "29.97"},
        {"avc", "true"},
        {"TAG:title", "two\nlines"},
        {"TAG:track", "7"},
        {"DISPOSITION:attached_pic", "1"},
    };
    EXPECT_EQ(streams[0], expected);
}

TEST(ParseFileProbe, DescriptionTexts) {
    auto probe = [](const std::string& duration, const std::string& streams) {
        return ParseFileProbe("{\"format\": {\"duration\": " + duration + "}, \"streams\": [" +
                              streams + "]}");
    };
    const std::string h264 =
        R"({"codec_type": "video", "codec_name": "h264", "profile": "High",
            "codec_tag_string": "avc1", "codec_tag": "0x31637661", "width": 1280, "height": 720})";
    const struct {
        std::string duration;
        std::string streams;
        const char* text;
    } cases[] = {
        {"\"130.440000\"", h264, "00:02:10.44, h264 (High) (avc1 / 0x31637661), 1280x720"},
        // Durations rounded to hundredths as ffmpeg prints them; 11 characters at most.
        {"\"1.044898\"", "", "00:00:01.04, n/a, n/a"},
        {"\"59.995000\"", "", "00:01:00.00, n/a, n/a"},
        {"\"2\"", "", "00:00:02.00, n/a, n/a"},
        {"2", "", "00:00:02.00, n/a, n/a"},
        {"2.5", "", "00:00:02.50, n/a, n/a"},
        {"\"360000.000000\"", "", "100:00:00.0, n/a, n/a"},
        {"\"N/A\"", "", "n/a, n/a, n/a"},
        {"\"-1.000000\"", "", "n/a, n/a, n/a"},
        {"\"1e3\"", "", "n/a, n/a, n/a"},
        {"\"12.5s\"", "", "n/a, n/a, n/a"},
        {"\"\"", "", "n/a, n/a, n/a"},
        {"null", "", "n/a, n/a, n/a"},
        {"\"99999999999999999999.000000\"", "", "n/a, n/a, n/a"},
        {"\"9223372036855.000000\"", "", "n/a, n/a, n/a"},
        // The first video that is no cover picture; audio and cover art are passed over.
        {"\"3\"",
         R"({"codec_type": "audio", "codec_name": "mp3"},
            {"codec_type": "video", "codec_name": "mjpeg", "width": 600, "height": 600,
             "disposition": {"attached_pic": 1}})",
         "00:00:03.00, n/a, n/a"},
        {"\"3\"",
         R"({"codec_type": "video", "codec_name": "png", "width": 600, "height": 600,
             "disposition": {"attached_pic": 1}}, )" +
             h264,
         "00:00:03.00, h264 (High) (avc1 / 0x31637661), 1280x720"},
        // A profile without a name (its number) and a container without tags add nothing.
        {"\"3\"",
         R"({"codec_type": "video", "codec_name": "vp8", "profile": "0", "codec_tag_string":
             "[0][0][0][0]", "codec_tag": "0x0000", "width": "320", "height": "180"})",
         "00:00:03.00, vp8, 320x180"},
        {"\"3\"", R"({"codec_type": "video", "codec_name": "png", "profile": "unknown"})",
         "00:00:03.00, png, n/a"},
        {"\"3\"",
         R"({"codec_type": "video", "codec_name": "h263", "codec_tag_string": "s263",
             "codec_tag": "0x33363273", "width": 0, "height": 288})",
         "00:00:03.00, h263 (s263 / 0x33363273), n/a"},
        {"\"3\"", R"({"codec_type": "video", "width": -320, "height": 240})",
         "00:00:03.00, n/a, n/a"},
        {"\"3\"", R"({"codec_type": "video", "codec_name": "h264", "width": 1.5, "height": 2})",
         "00:00:03.00, h264, n/a"},
        {"\"3\"",
         R"({"codec_type": "video", "codec_name": "h264", "width": "99999999999999999999",
             "height": "1", "codec_tag": "0xZZ", "codec_tag_string": "x"})",
         "00:00:03.00, h264, n/a"},
    };
    for (const auto& c : cases) {
        const ProbeInfo info = probe(c.duration, c.streams);
        EXPECT_EQ(info.duration + ", " + info.codec + ", " + info.resolution, c.text)
            << c.duration << " " << c.streams;
    }
    // Tags never speak for the file, whatever they hold.
    const ProbeInfo tagged = ParseFileProbe(
        R"({"format": {"duration": "1.000000", "tags": {"k\n  Duration: 99:59:59.00, start":
            "v", "title": "x\n  Stream #0:0: Video: evil, yuv420p, 9999x9999"}},
            "streams": [{"codec_type": "audio", "codec_name": "mp3",
                         "tags": {"title": "Video: evil, 9999x9999"}}]})");
    EXPECT_EQ(tagged.duration + ", " + tagged.codec + ", " + tagged.resolution,
              "00:00:01.00, n/a, n/a");
    for (const char* broken : {"", "{", "not json", "{\"format\": 1, \"streams\": 2}", "[]"}) {
        const ProbeInfo none = ParseFileProbe(broken);
        EXPECT_EQ(none.duration + ", " + none.codec + ", " + none.resolution, "n/a, n/a, n/a")
            << broken;
    }
}

TEST(MediaAddress, CapturedResolverOutput) {
    const struct {
        const char* file;
        const char* address;
        bool error;
    } cases[] = {
        {"ytdlp/address.txt", "http://127.0.0.1:39101/land.mp4", false},
        {"ytdlp/warning_address.txt", "http://127.0.0.1:39101/land.mp4", false},
        // The error text quotes an https address; it is not the answer.
        {"ytdlp/not_found.txt", "", true},
        {"ytdlp/format_unavailable.txt", "", true},
    };
    for (const auto& c : cases) {
        const std::string out = Captured(c.file);
        EXPECT_EQ(ParseMediaAddress(out), c.address) << c.file;
        EXPECT_EQ(HasResolverError(out), c.error) << c.file;
    }
    // Two addresses (video and audio of one clip): the first one; Windows line ends trimmed.
    EXPECT_EQ(ParseMediaAddress("https://a.example/v.mp4\r\nhttps://a.example/a.m4a\r\n"),
              "https://a.example/v.mp4");
    EXPECT_EQ(ParseMediaAddress("httpx://no\nftp://no\n"), "");
}

TEST(CropFilterFailed, CapturedFrameGrabs) {
    EXPECT_TRUE(CropFilterFailed(Captured("ffmpeg5/crop_failed.txt")));
    EXPECT_FALSE(CropFilterFailed(Captured("ffmpeg5/crop_ok.txt")));
    EXPECT_TRUE(CropFilterFailed("Error opening filters!\r\n"));  // the older tools' words
}

TEST(ParseAudioSources, CapturedPulseListing) {
    const auto sources = ParseAudioSources(Captured("ffmpeg5/pulse_sources.txt"));
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].name, "vz_sink.monitor");
    EXPECT_EQ(sources[0].description, "Monitor of Null Output");
    EXPECT_TRUE(sources[0].is_default);
    EXPECT_EQ(sources[1].name, "second.monitor");
    EXPECT_FALSE(sources[1].is_default);
    EXPECT_TRUE(ParseAudioSources(Captured("ffmpeg5/pulse_no_server.txt")).empty());
    EXPECT_TRUE(ParseAudioSources("").empty());
    // The outputs, as "-sinks pulse" lists them.
    const auto sinks = ParseAudioSources(
        "Auto-detected sinks for pulse:\n  vz_first [Null Output] (none)\n"
        "* vz_second [Null Output] (none)\n");
    ASSERT_EQ(sinks.size(), 2u);
    EXPECT_EQ(sinks[1].name, "vz_second");
    EXPECT_TRUE(sinks[1].is_default);
}

TEST(FrameSeekSeconds, Cases) {
    const struct {
        const char* base;
        const char* duration;
        std::optional<long long> seek;
    } cases[] = {
        {"1700000000", "00:08:00.00", 120},  // a quarter of the duration
        {"007", "00:08:00.00", 1},
        {"999", "00:08:00.00", 1},
        {"1000", "01:00:00.00", 900},
        {"clip", "00:08:00.00", 1},  // not numeric
        {"1700000000", "n/a", std::nullopt},
        {"1700000000", "00:00:02.00", 0},
        {"1700000000", "", 0},
        // A base name too large for a number is no number.
        {"99999999999999999999", "00:08:00.00", 1},
        {"-1700000000", "00:08:00.00", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameSeekSeconds(c.base, c.duration), c.seek) << c.base << " " << c.duration;
}

}  // namespace
}  // namespace vz
