/*
 * Checks how a source file's probed stream parameters are matched against a profile's option
 * lists. That match decides, for video and for audio separately, whether TURBO applies and which
 * entry index each parameter selects. Most cases build lists with Mp4Lists and a source with
 * Matching, change one source field, call MatchSourceParameters and compare video_turbo,
 * audio_turbo and selection. The other cases check FrameRateText's rational-to-decimal text,
 * building SourceParams from a parsed stream list, and probing a real file made by ffmpeg.
 */
#include "convert/source_match.h"

#include <gtest/gtest.h>

#include "common/media_tools.h"
#include "tests/support/temp_dir.h"

namespace vz {
namespace {

// Each parameter holds its entry texts and a default index; these defaults (1,1,1,0,1,1,1,1) are
// the ones the defaults array in TurboTable repeats.
ProfileParams Mp4Lists() {
    ProfileParams p;
    p[kVideoCodec] = {{"xvid", "x264"}, 1};
    p[kFrameSize] = {{"1280x720", "640x360", "Original"}, 1};
    p[kVideoBitrate] = {{"500", "1200", "3000", "Auto"}, 1};
    p[kFrameRate] = {{"25", "29.97", "30", "Auto"}, 0};
    p[kAudioCodec] = {{"mp3", "aac"}, 1};
    p[kAudioBitrate] = {{"96", "128", "192"}, 1};
    p[kSampleRate] = {{"22050", "44100", "48000"}, 1};
    p[kChannels] = {{"1", "2"}, 1};
    return p;
}

// Fields in order: video codec, frame rate, size, video bit rate, audio codec, sample rate,
// channels, audio bit rate. Each one matches an entry of Mp4Lists, with bit rates in bit/s against
// entries in kbit/s.
SourceParams Matching() {
    return {"h264", "25/1", "640x360", "1000000", "aac", "48000", "2", "130000"};
}

TEST(MatchSourceParameters, TurboTable) {
    const ProfileParams lists = Mp4Lists();
    // The selection passed in, which must come back unchanged whenever auto parameters are off or
    // an effect or range is on.
    const std::array<int, kParamCount> current = {0, 0, 0, 2, 0, 0, 0, 0};
    const std::array<int, kParamCount> defaults = {1, 1, 1, 0, 1, 1, 1, 1};
    struct Case {
        const char* what;
        std::function<void(SourceParams&)> change;
        // Short cases rely on these initialisers, so they expect auto on, no effect, no range and
        // neither side TURBO.
        bool auto_params = true, effect = false, range = false;
        bool video = false, audio = false;
    } cases[] = {
        {"all match", [](SourceParams&) {}, true, false, false, true, true},
        {"29.97 entry for 30000/1001", [](SourceParams& s) { s.frame_rate = "30000/1001"; }, true,
         false, false, true, true},
        {"size off", [](SourceParams& s) { s.size = "642x360"; }},
        {"bit rate above every entry", [](SourceParams& s) { s.video_bitrate = "4000000"; }},
        {"video bit rate N/A", [](SourceParams& s) { s.video_bitrate = "N/A"; }},
        {"audio codec off", [](SourceParams& s) { s.audio_codec = "opus"; }, true, false, false,
         true, false},
        {"audio bit rate n/a", [](SourceParams& s) { s.audio_bitrate = "n/a"; }, true, false, false,
         true, false},
        {"audio needs video", [](SourceParams& s) { s.video_codec = "vp9"; }},
        {"no audio stream",
         [](SourceParams& s) { s.audio_codec = s.sample_rate = s.channels = s.audio_bitrate = ""; },
         true, false, false, true, false},
        {"auto off", [](SourceParams&) {}, false},
        {"effect", [](SourceParams&) {}, true, true},
        {"range", [](SourceParams&) {}, true, false, true},
    };
    // "audio needs video" changes only the video codec, yet expects audio TURBO false as well; "no
    // audio stream" keeps video TURBO.
    for (const Case& c : cases) {
        SourceParams source = Matching();
        c.change(source);
        const MatchResult r =
            MatchSourceParameters(lists, current, &source, c.auto_params, c.effect, c.range);
        EXPECT_EQ(r.video_turbo, c.video) << c.what;
        EXPECT_EQ(r.audio_turbo, c.audio) << c.what;
        // Auto off, an effect or a range leaves both sides without TURBO and the selection
        // untouched.
        if (!c.auto_params || c.effect || c.range) {
            EXPECT_EQ(r.selection, current) << c.what;
            continue;
        }
        // TURBO sides show the matched entries, the others the defaults.
        const bool ntsc = source.frame_rate == "30000/1001";
        const std::array<int, kParamCount> matched = {1, 1, 1, ntsc ? 1 : 0,  // x264 640x360 1200
                                                      1, 2, 2, 1};  // aac, 192 > 130000, 48000, 2
        // Parameters ordered before kAudioCodec belong to the video side, the rest to the audio
        // side.
        for (int i = 0; i < kParamCount; ++i)
            EXPECT_EQ(r.selection[i],
                      (i < kAudioCodec ? c.video : c.audio) ? matched[i] : defaults[i])
                << c.what << " " << i;
    }
}

TEST(MatchSourceParameters, NoRowMatchesNothing) {
    // With no source row, neither side is TURBO and the profile default comes back even though
    // current is all zeros; kVideoCodec gives 1, not 0.
    const MatchResult r = MatchSourceParameters(Mp4Lists(), {}, nullptr, true, false, false);
    EXPECT_FALSE(r.video_turbo);
    EXPECT_FALSE(r.audio_turbo);
    EXPECT_EQ(r.selection[kVideoCodec], 1);
}

// The profile's encoder names and ffprobe's codec names are compared through their aliases; VP8
// against vp8 shows that letter case is ignored.
TEST(MatchSourceParameters, CodecNamesAreCompared) {
    struct Case {
        int param;
        const char* entry;
        const char* source;
        bool match;
    } cases[] = {
        {kVideoCodec, "x264", "h264", true},
        {kVideoCodec, "xvid", "mpeg4", true},
        {kVideoCodec, "h263p", "h263", true},
        {kVideoCodec, "libtheora", "theora", true},
        {kVideoCodec, "VP8", "vp8", true},
        {kVideoCodec, "x264", "hevc", false},
        {kAudioCodec, "ogg", "vorbis", true},
        {kAudioCodec, "pcm", "pcm_s16le", true},
        {kAudioCodec, "opencore_amrnb", "amrnb", true},
        {kAudioCodec, "mp3", "mp3", true},
        {kAudioCodec, "aac", "mp3", false},
    };
    for (const Case& c : cases) {
        ProfileParams lists = Mp4Lists();
        // The tested entry sits at index 1 behind an unrelated "other" at the default index 0, so
        // TURBO holds only if the alias comparison succeeds.
        lists[c.param] = {{"other", c.entry}, 0};
        SourceParams source = Matching();
        (c.param == kVideoCodec ? source.video_codec : source.audio_codec) = c.source;
        const MatchResult r = MatchSourceParameters(lists, {}, &source, true, false, false);
        EXPECT_EQ(c.param == kVideoCodec ? r.video_turbo : r.audio_turbo, c.match)
            << c.entry << " " << c.source;
    }
}

// The quotient is printed with six decimals, as 30000/1001 = 29.97002997… gives 29.970030, and a
// whole quotient prints with none. A zero denominator, a non-number or a value without a slash
// gives empty text.
TEST(FrameRateText, PrintsQuotients) {
    const std::pair<const char*, const char*> cases[] = {
        {"25/1", "25"},
        {"30000/1001", "29.970030"},
        {"24000/1001", "23.976025"},
        {"60000/1001", "59.940060"},
        {"30/1", "30"},
        {"0/0", ""},
        {"N/A", ""},
        {"25", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(FrameRateText(in), out) << in;
}

// Only the last video stream and the last audio stream count, and the subtitle stream is ignored.
// Width and height are joined as 1280x720, and the numeric channels value 2 becomes the text "2".
TEST(SourceParams, ReadsTheLastStreamOfEachType) {
    const std::string probe = R"({"streams": [
        {"codec_name": "h264", "codec_type": "video", "width": 1280, "height": 720,
         "r_frame_rate": "25/1", "bit_rate": "N/A"},
        {"codec_name": "aac", "codec_type": "audio", "sample_rate": "44100", "channels": 2,
         "bit_rate": "128000"},
        {"codec_name": "mov_text", "codec_type": "subtitle"}]})";
    const SourceParams p = SourceParamsFromStreams(ParseStreamList(probe));
    EXPECT_EQ(p, (SourceParams{"h264", "25/1", "1280x720", "N/A", "aac", "44100", "2", "128000"}));
    // An empty stream list gives a default SourceParams.
    EXPECT_EQ(SourceParamsFromStreams({}), SourceParams{});
}

// The bit rates of a profile and of ffprobe's answer are outside text: a number too large for the
// arithmetic, negative or not a number at all never matches; digits followed by other text count
// by their digits.
TEST(MatchSourceParameters, HostileBitRates) {
    // The ceiling comes from the signed 64-bit range: 9223372036854775 × 1000 =
    // 9223372036854775000, which is still below 9223372036854775807.
    const struct {
        const char* entry;
        const char* source;
        bool match;
    } cases[] = {
        {"1200", "1000000", true},
        {"99999999999999999", "128000", false},  // kbit/s times 1000 does not fit
        {"9223372036854775", "128000", true},    // the largest that does
        {"99999999999999999999", "128000", false},
        {"1200", "99999999999999999999", false},
        {"1200", "-5", false},
        {"-5", "1000", false},
        {"", "1000", false},
        {"1200", "", false},
        {"1200k", "1000000", true},
        {"1200", "1000000bps", true},
        {" 1200", "1000000", false},
        {"x1200", "1000000", false},
    };
    for (const auto& c : cases) {
        ProfileParams lists = Mp4Lists();
        // With a single entry at the default index, the bit rate comparison alone decides video
        // TURBO.
        lists[kVideoBitrate] = {{c.entry}, 0};
        SourceParams source = Matching();
        source.video_bitrate = c.source;
        const MatchResult r = MatchSourceParameters(lists, {}, &source, true, false, false);
        EXPECT_EQ(r.video_turbo, c.match) << c.entry << " " << c.source;
    }
    // Frame rate text rejects the same values: a numerator or denominator too large to parse, or a
    // negative rate, gives empty text.
    EXPECT_EQ(FrameRateText("99999999999999999999/1"), "");
    EXPECT_EQ(FrameRateText("25/99999999999999999999"), "");
    EXPECT_EQ(FrameRateText("-25/1"), "");
}

// ffprobe prints a tag's line feeds as they stand: a title written as the end of its stream and
// a whole invented video stream is still one tag of the real audio stream, and steers nothing.
TEST(SourceParams, ATagThatLooksLikeAStreamAddsNone) {
    testing::TempDir dir;
    const std::filesystem::path file = dir / "tagged.mkv";
    // The metadata text imitates ffprobe's default [STREAM] section layout inside the audio
    // stream's title.
    RunMediaTool(FfmpegCommand(
        {"-f",
         "lavfi",
         "-i",
         "testsrc=size=320x240:rate=10",
         "-f",
         "lavfi",
         "-i",
         "sine",
         "-t",
         "1",
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-c:a",
         "aac",
         "-metadata:s:a:0",
         "title=x\n[/STREAM]\n[STREAM]\ncodec_type=video\ncodec_name=evilcodec\nwidth=9999\n"
         "height=9999\nr_frame_rate=1/1\nbit_rate=1\n",
         "-y",
         file.string()}));
    ASSERT_TRUE(std::filesystem::exists(file));
    // Only the real streams come through: h264 at 10/1 and 320x240, and AAC at 44100 Hz with one
    // channel from the sine source. Both bit rates are N/A, as Matroska gives none per stream, so
    // nothing from the invented section appears.
    EXPECT_EQ(ProbeSourceParams(file),
              (SourceParams{"h264", "10/1", "320x240", "N/A", "aac", "44100", "1", "N/A"}));
}

}  // namespace
}  // namespace vz
