/*
 * Checks the ffmpeg argument list that ConvertCommand builds from ConvertSettings, along with the
 * codec name maps, the effect filters and the duration parser. Each table row starts from one
 * example settings value and changes a few fields, so every expected command differs from the
 * first row only where the change reaches. Joined flattens the argument vector with single spaces,
 * which is why the input path "/in/a b.flv" appears as one unquoted word.
 */
#include "convert/convert_args.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

// The eight texts follow the box order that the expected command shows: video codec, frame size,
// video bitrate, frame rate, audio codec, audio bitrate, sample rate and channels.
ConvertSettings Example() {
    ConvertSettings s;
    s.texts = {"x264", "640x360", "800", "25", "aac", "128", "44100", "2"};
    return s;
}

// Adds no separator before the first argument, because the text is still empty at that point.
// Spaces inside an argument are kept as they are, without quoting.
std::string Joined(const ToolArgs& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

TEST(ConvertCommand, Table) {
    struct Case {
        const char* what;
        std::function<void(ConvertSettings&)> change;
        std::string expected;
    } cases[] = {
        {"the example row", [](ConvertSettings&) {},
         "ffmpeg -nostdin -y -i /in/a b.flv -vcodec libx264 -preset veryfast -r 25 -s 640x360 "
         "-b 800k -acodec aac -ab 128k -ar 44100 -ac 2 /out/x.mp4"},
        {"both sides copied", [](ConvertSettings& s) { s.video_turbo = s.audio_turbo = true; },
         "ffmpeg -nostdin -y -i /in/a b.flv -vcodec copy -acodec copy /out/x.mp4"},
        {"audio alone matched, video re-encoded",
         [](ConvertSettings& s) {
             // The xvid row's expected command has no -preset veryfast, so among these rows only
             // the x264 codec brings the preset.
             s.audio_turbo = false;
             s.texts[kVideoCodec] = "xvid";
         },
         "ffmpeg -nostdin -y -i /in/a b.flv -vcodec libxvid -r 25 -s 640x360 -b 800k -acodec aac "
         "-ab 128k -ar 44100 -ac 2 /out/x.mp4"},
        {"Auto and Original add nothing",
         [](ConvertSettings& s) {
             s.texts = {"VP8", "Original", "Auto", "Auto", "ogg", "Auto", "Auto", "Auto"};
         },
         "ffmpeg -nostdin -y -i /in/a b.flv -vcodec libvpx -acodec libvorbis /out/x.mp4"},
        {"empty boxes add nothing", [](ConvertSettings& s) { s.texts = {}; },
         "ffmpeg -nostdin -y -i /in/a b.flv /out/x.mp4"},
        {"range 10 to 40",
         [](ConvertSettings& s) {
             // The range {10, 40} gives -t 30 (40 - 10) and then -ss 10. Both come before -y and
             // -i, so ffmpeg applies them to the input.
             s.range = TimeRange{10, 40};
             s.video_turbo = s.audio_turbo = true;
         },
         "ffmpeg -nostdin -t 30 -ss 10 -y -i /in/a b.flv -vcodec copy -acodec copy /out/x.mp4"},
        {"effect",
         [](ConvertSettings& s) {
             s.texts = {"mpeg4", "", "", "", "mp3", "", "", ""};
             // Effect 9 becomes -vf frei0r=invert0r, placed after the codec options. Boxes with
             // empty text add nothing.
             s.effect = 9;
         },
         "ffmpeg -nostdin -y -i /in/a b.flv -vcodec mpeg4 -acodec libmp3lame -vf frei0r=invert0r "
         "/out/x.mp4"},
        {"audio format",
         [](ConvertSettings& s) {
             s.texts = {"", "", "", "", "pcm", "Auto", "22050", "1"};
             // With audio_only, the video boxes are ignored and -vn is added, the Auto bitrate
             // adds nothing, and effect 0 adds no filter even though EffectFilter(0) is bw0r.
             s.audio_only = true;
             s.effect = 0;
         },
         "ffmpeg -nostdin -y -i /in/a b.flv -vn -acodec pcm_s16le -ar 22050 -ac 1 /out/x.mp4"},
    };
    for (const Case& c : cases) {
        ConvertSettings s = Example();
        c.change(s);
        EXPECT_EQ(Joined(ConvertCommand(s, "/in/a b.flv", "/out/x.mp4")), c.expected) << c.what;
    }
}

TEST(ConvertCommand, NamesAreMapped) {
    const std::pair<const char*, const char*> video[] = {{"x264", "libx264"}, {"xvid", "libxvid"},
                                                         {"VP8", "libvpx"},   {"Original", "copy"},
                                                         {"h263", "h263"},    {"x2640", "x2640"}};
    // Names outside the map pass through unchanged, as h263 and x2640 show. x2640 also proves the
    // lookup matches whole names, not prefixes.
    for (const auto& [in, out] : video) EXPECT_EQ(MapVideoCodec(in), out);
    const std::pair<const char*, const char*> audio[] = {
        {"aac", "aac"},       {"mp3", "libmp3lame"}, {"ogg", "libvorbis"},
        {"pcm", "pcm_s16le"}, {"Original", "copy"},  {"wmav2", "wmav2"}};
    for (const auto& [in, out] : audio) EXPECT_EQ(MapAudioCodec(in), out);
    EXPECT_EQ(EffectFilter(0), "bw0r");
    EXPECT_EQ(EffectFilter(2), "glitch0r:0.8|0.5|0.5|0.5");
    EXPECT_EQ(EffectFilter(14), "vertigo");
    // 15 and -1 lie outside the effect table, and both give an empty filter.
    EXPECT_EQ(EffectFilter(15), "");
    EXPECT_EQ(EffectFilter(-1), "");
}

TEST(DurationSeconds, ReadsHoursMinutesSeconds) {
    // "00:01:05" gives 0*3600 + 1*60 + 5 = 65. Text that cannot be parsed, such as n/a, an empty
    // string or letters, gives 0.
    const std::pair<const char*, long long> cases[] = {
        {"00:01:05", 65}, {"01:00:00", 3600}, {"n/a", 0}, {"", 0}, {"aa:bb:cc", 0}};
    for (const auto& [in, out] : cases) EXPECT_EQ(DurationSeconds(in), out) << in;
}

}  // namespace
}  // namespace vz
