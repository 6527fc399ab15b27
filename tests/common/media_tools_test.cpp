// The tool layer against the real ffmpeg on tiny clips made here, and against stub tools that
// record the arguments they were given.
#include "common/media_tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace vz {
namespace {

// Each test gets its own temporary folder and may rewrite PATH; the fixture saves PATH first and
// puts it back afterwards.
class MediaToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name make the folder unique per test, so tests of one run
        // never share files.
        dir_ = fs::temp_directory_path() /
               ("vz_media_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process id and test name is cleared, so
        // old outputs cannot satisfy the existence checks.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // getenv gives null when PATH is unset, so it is saved as an empty string and TearDown
        // restores it empty.
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
    }
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        fs::remove_all(dir_);
    }

    // A two-second test picture clip of the given size.
    fs::path MakeClip(const std::string& name, const std::string& size) {
        // The testsrc source at rate 10 for 2 seconds yields 20 frames; "-y" lets a second call
        // with the same name overwrite the clip.
        const fs::path clip = dir_ / name;
        RunMediaTool(FfmpegCommand({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=10", "-t",
                                    "2", "-pix_fmt", "yuv420p", "-y", clip.string()}));
        // This is EXPECT rather than ASSERT, so a failed clip is still returned and the caller's
        // own checks report the failure.
        EXPECT_TRUE(fs::exists(clip)) << "ffmpeg could not make " << clip;
        return clip;
    }

    // The picture is described by ffmpeg itself and only the "WxH" text is kept, so the tests
    // compare sizes as strings such as "160x90".
    std::string FrameSize(const fs::path& picture) {
        return ParseProbeOutput(RunMediaTool(ProbeCommand(picture))).resolution;
    }

    // Puts stub programs first on PATH. Each writes its arguments, NUL-separated, to
    // <dir>/<name>.args and prints what it is told to.
    void InstallStub(const std::string& name, const std::string& prints = "") {
        // The stub folder lies inside the test folder, so TearDown removes the stubs too.
        const fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        const fs::path stub = bin / name;
        // The script redirects with ">", so each run replaces the record and RecordedArgs only
        // ever sees the latest call; prints is put between single quotes and must not contain one.
        std::ofstream(stub) << "#!/bin/sh\n"
                            << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                            << (dir_ / (name + ".args")).string() << "'\n"
                            << "printf '%s' '" << prints << "'\n";
        // owner_all replaces the permission bits with read, write and execute for the owner, which
        // the shell needs in order to run the script.
        fs::permissions(stub, fs::perms::owner_all);
        ::setenv("PATH", (bin.string() + ":" + saved_path_).c_str(), 1);
    }

    // The file holds every argument followed by a NUL, so each NUL closes one argument and nothing
    // is left after the last one; a missing file gives an empty list, and an empty argument gives
    // an empty string.
    std::vector<std::string> RecordedArgs(const std::string& name) {
        std::ifstream in(dir_ / (name + ".args"), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == '\0') {
                args.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        return args;
    }

    fs::path dir_;
    std::string saved_path_;
};

// ffprobe's answer gives the texts of ffmpeg's own description of an honest file.
TEST_F(MediaToolsTest, ProbeOfRealClips) {
    // Each file is probed twice, through ffprobe's JSON and through ffmpeg's own description; the
    // two must agree before the values are checked.
    auto probe = [](const fs::path& file) {
        const ProbeInfo info = ParseFileProbe(RunMediaTool(FileProbeCommand(file)));
        const ProbeInfo described = ParseProbeOutput(RunMediaTool(ProbeCommand(file)));
        EXPECT_EQ(info.duration, described.duration) << file;
        EXPECT_EQ(info.codec, described.codec) << file;
        EXPECT_EQ(info.resolution, described.resolution) << file;
        return info;
    };
    const struct {
        const char* name;
        const char* size;
    } cases[] = {{"land.mp4", "320x240"}, {"portrait.mp4", "180x320"}};
    for (const auto& c : cases) {
        const ProbeInfo info = probe(MakeClip(c.name, c.size));
        EXPECT_EQ(info.duration, "00:00:02.00") << c.name;
        // Only the first four letters are compared, because the codec text may carry a profile in
        // brackets, as "mjpeg (Baseline)" does below.
        EXPECT_EQ(info.codec.substr(0, 4), "h264") << c.name;
        EXPECT_EQ(info.resolution, c.size) << c.name;
    }
    // Audio with cover art: the picture is not taken for the video.
    const fs::path cover = dir_ / "cover.jpg", sound = dir_ / "sound.mp3", song = dir_ / "song.mp3";
    // "-update 1" writes one picture to that exact name instead of a numbered sequence.
    RunMediaTool(FfmpegCommand({"-f", "lavfi", "-i", "color=blue:size=64x64", "-frames:v", "1",
                                "-update", "1", "-y", cover.string()}));
    RunMediaTool(FfmpegCommand({"-f", "lavfi", "-i", "sine=d=1", "-y", sound.string()}));
    // The sound and the picture are muxed together with the attached_pic disposition, which marks
    // the picture as cover art and not as a video stream.
    RunMediaTool(
        FfmpegCommand({"-i", sound.string(), "-i", cover.string(), "-map", "0", "-map", "1", "-c",
                       "copy", "-disposition:v", "attached_pic", "-y", song.string()}));
    ASSERT_TRUE(fs::exists(song));
    const ProbeInfo audio = probe(song);
    EXPECT_NE(audio.duration, "n/a");
    // The cover picture does not count as video, so the resolution and the codec stay "n/a" while
    // the audio still gives a duration.
    EXPECT_EQ(audio.resolution, "n/a");
    EXPECT_EQ(audio.codec, "n/a");
    // A still picture: no duration.
    const ProbeInfo still = probe(cover);
    EXPECT_EQ(still.duration, "n/a");
    EXPECT_EQ(still.codec, "mjpeg (Baseline)");
    EXPECT_EQ(still.resolution, "64x64");

    // A file that is no media, and one that is not there: no duration, no video.
    std::ofstream(dir_ / "junk.mp4") << "not a video";
    // Unreadable and absent files must both yield all three fields as "n/a" from both probes.
    for (const fs::path& file : {dir_ / "junk.mp4", dir_ / "missing.mp4"}) {
        const ProbeInfo none = probe(file);
        EXPECT_EQ(none.duration, "n/a");
        EXPECT_EQ(none.codec, "n/a");
        EXPECT_EQ(none.resolution, "n/a");
    }
}

TEST_F(MediaToolsTest, ThumbnailAndIcons) {
    // FrameSeekSeconds works from the file's stem and the clip's duration text, so the clip's name
    // is part of the input here.
    const fs::path clip = MakeClip("1700000000.mp4", "320x240");
    const auto seek = FrameSeekSeconds("1700000000", "00:00:02.00");
    const fs::path thumb = dir_ / "thumb.jpg";
    ASSERT_TRUE(GrabThumbnail(clip, seek, thumb));
    // The 320x240 source comes back as 160x90, so the thumbnail size is fixed rather than kept
    // from the source.
    EXPECT_EQ(FrameSize(thumb), "160x90");

    const fs::path frame = dir_ / "frame.bmp";
    ASSERT_TRUE(GrabCroppedFrame(clip, seek, frame));
    // A landscape 320x240 picture cropped with crop=in_h keeps its full height as the width,
    // giving 240x240.
    EXPECT_EQ(FrameSize(frame), "240x240");  // crop=in_h on a landscape picture

    // Each icon is scaled from the square frame to the exact size asked for.
    for (const char* size : {"32x32", "16x16"}) {
        const fs::path icon = dir_ / (std::string(size) + ".bmp");
        ASSERT_TRUE(MakeIcon(frame, size, icon));
        EXPECT_EQ(FrameSize(icon), size);
    }
}

TEST_F(MediaToolsTest, PortraitFrameRetriesWithTheOtherCrop) {
    const fs::path clip = MakeClip("portrait.mp4", "180x320");
    // What the first run prints: the crop does not fit.
    const fs::path frame = dir_ / "frame.bmp";
    // On a 180x320 picture, crop=in_h would need a width of 320, which the picture does not have;
    // CropFilterFailed must recognise the text ffmpeg prints for this.
    EXPECT_TRUE(
        CropFilterFailed(RunMediaTool(FrameGrabCommand(1, clip, {"-vf", "crop=in_h"}, frame))));
    ASSERT_TRUE(GrabCroppedFrame(clip, 1, frame));
    // The second run crops a square as wide as the portrait picture, so icons are not squashed.
    EXPECT_EQ(FrameSize(frame), "180x180");
}

// A failed grab must return false and leave no picture at the output path.
TEST_F(MediaToolsTest, NoPictureFromBrokenInputOrLateSeek) {
    std::ofstream(dir_ / "junk.mp4") << "not a video";
    const fs::path out = dir_ / "out.bmp";
    // A file already sits at the output name, so the test can tell that a failed grab does not
    // leave it in place.
    std::ofstream(out) << "stale picture";
    EXPECT_FALSE(GrabCroppedFrame(dir_ / "junk.mp4", 1, out));
    EXPECT_FALSE(fs::exists(out));  // the stale picture does not pass for a new one
    EXPECT_FALSE(GrabThumbnail(dir_ / "missing.mp4", std::nullopt, dir_ / "t.jpg"));
    // A seek past the end yields no frame.
    EXPECT_FALSE(GrabThumbnail(MakeClip("short.mp4", "64x48"), 30, dir_ / "late.jpg"));
}

TEST_F(MediaToolsTest, RealFfmpegTakesHostileFileNames) {
    const fs::path clip = MakeClip("land.mp4", "320x240");
    // These names contain shell quoting, command substitution, command separators, a leading dash
    // and an apostrophe; each must reach ffmpeg as one file name.
    const std::string hostile[] = {
        "a \"quoted\" name.mp4",
        "$(touch pwned).mp4",
        "`touch pwned`.mp4",
        "a;touch pwned.mp4",
        "a & b.mp4",
        "-leading dash.mp4",
        "it's.mp4",
    };
    for (const std::string& name : hostile) {
        const fs::path copy = dir_ / name;
        fs::copy_file(clip, copy);
        EXPECT_EQ(ParseProbeOutput(RunMediaTool(ProbeCommand(copy))).resolution, "320x240") << name;
        EXPECT_TRUE(GrabThumbnail(copy, 1, dir_ / (name + ".jpg"))) << name;
    }
    // A shell would run touch in the current folder, so both the test folder and the working
    // folder are checked for the marker file.
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(MediaToolsTest, PercentInAPictureNameIsNoPattern) {
    const fs::path clip = MakeClip("land.mp4", "320x240");
    // Each name holds printf-style "%" sequences that ffmpeg's image formats could read as
    // frame-number patterns; the grabs must write the literal names.
    for (const std::string base : {"clip%d", "clip%03d", "100%", "%%"}) {
        SCOPED_TRACE(base);
        fs::create_directories(dir_ / base);
        const fs::path thumb = dir_ / base / (base + ".jpg");
        const fs::path frame = dir_ / base / (base + ".bmp");
        const fs::path icon = dir_ / base / (base + "_32.bmp");
        ASSERT_TRUE(GrabThumbnail(clip, 1, thumb));
        ASSERT_TRUE(GrabCroppedFrame(clip, 1, frame));
        ASSERT_TRUE(MakeIcon(frame, "32x32", icon));
        EXPECT_EQ(FrameSize(icon), "32x32");
        // Exactly the three pictures, under their own names.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / base), fs::directory_iterator()), 3);
    }
}

// Site icons are kept under the site's name, without an extension, in whatever format the site
// sent: each becomes a 16x16 icon of its own picture, a "%" in its name included.
TEST_F(MediaToolsTest, SiteIconsOfEachFormatBecomeIcons) {
    // Each case gives the ffmpeg options that write a 32x32 picture of one plain colour in that
    // format, and the RGB value expected back; the format is named explicitly because the file
    // name has no extension to choose it.
    const struct {
        const char* format;
        std::vector<std::string> options;
        const char* colour;
        unsigned char rgb[3];
    } formats[] = {
        {"ico", {"-f", "ico"}, "red", {255, 0, 0}},
        {"png", {"-c:v", "png", "-f", "image2pipe"}, "blue", {0, 0, 255}},
        {"gif", {"-f", "gif"}, "lime", {0, 255, 0}},
    };
    for (const auto& f : formats) {
        // The first name ends in what looks like an extension, and the second holds "%" patterns.
        for (const std::string& name : {std::string("www.example.org"), std::string("a%d%%03d")}) {
            SCOPED_TRACE(std::string(f.format) + " " + name);
            const fs::path icon = dir_ / "FavIcons" / name;
            fs::create_directories(icon.parent_path());
            std::vector<std::string> make = {
                "-f",        "lavfi", "-i", std::string("color=c=") + f.colour + ":s=32x32",
                "-frames:v", "1"};
            make.insert(make.end(), f.options.begin(), f.options.end());
            make.insert(make.end(), {"-y", icon.string()});
            RunMediaTool(FfmpegCommand(make));
            ASSERT_TRUE(fs::exists(icon));

            const fs::path small = dir_ / "16x16.bmp";
            ASSERT_TRUE(MakeIcon(icon, "16x16", small));
            EXPECT_EQ(FrameSize(small), "16x16");
            // Its pixels, as ffmpeg reads them back: the site's colour.
            const fs::path raw = dir_ / "icon.rgb";
            RunMediaTool(FfmpegCommand(
                {"-i", small.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", raw.string()}));
            std::ifstream in(raw, std::ios::binary);
            const std::string pixels((std::istreambuf_iterator<char>(in)), {});
            // A 16x16 rgb24 picture is 16*16*3 = 768 bytes.
            ASSERT_EQ(pixels.size(), 16u * 16u * 3u);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(static_cast<unsigned char>(pixels[(8 * 16 + 8) * 3 + i]), f.rgb[i], 8)
                    << i;
            // The icon and the small picture are removed so that the next case's existence checks
            // cannot pass on this case's files.
            fs::remove_all(icon.parent_path());
            fs::remove(small);
        }
    }
}

// Stubs replace the real tools, so each command is checked by the exact argument list the program
// received, not by what the tool would do with it.
TEST_F(MediaToolsTest, HostileStringsArriveAsOneArgument) {
    const std::string hostile[] = {
        "say \"hi\"", "$(touch pwned)", "`touch pwned`",      "a; touch pwned",
        "a & b",      "-version",       "--exec=touch pwned", "two  spaces\tand tab",
    };
    InstallStub("ffmpeg");
    InstallStub("ffprobe");
    InstallStub("yt-dlp");
    for (const std::string& s : hostile) {
        RunMediaTool(ProbeCommand(s));
        // A string starting with "-" gets "./" in front, so ffmpeg reads it as a file name rather
        // than an option.
        EXPECT_EQ(RecordedArgs("ffmpeg"),
                  (std::vector<std::string>{"-nostdin", "-i", s[0] == '-' ? "./" + s : s}));

        RunMediaTool(StreamListCommand(s));
        // Only the last argument is checked here, since ffprobe's options come before the input.
        EXPECT_EQ(RecordedArgs("ffprobe").back(), s[0] == '-' ? "./" + s : s);

        RunMediaTool(MediaAddressCommand("", s));
        // yt-dlp receives the address after "--" and unchanged, with no "./" prefix; an empty
        // format adds no "-f".
        EXPECT_EQ(RecordedArgs("yt-dlp"),
                  (std::vector<std::string>{"-g", "--no-playlist", "--", s}));

        RunMediaTool(AudioRecordCommand({s}, dir_ / "rec.mp3"));
        const auto rec = RecordedArgs("ffmpeg");
        // An audio source follows "-i" as its value, so even "-version" passes through unprefixed.
        EXPECT_EQ(rec, (std::vector<std::string>{"-nostdin", "-f", "pulse", "-i", s, "-y",
                                                 (dir_ / "rec.mp3").string()}));
    }
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(MediaToolsTest, CommandShapes) {
    // Each built argument list, with the program name first, must match the expected list exactly.
    const struct {
        ToolArgs args;
        ToolArgs expected;
    } cases[] = {
        {FrameGrabCommand(120, "/p/Videos/1.mp4", {"-s", "160x90"}, "/p/160x90/1.jpg"),
         {"ffmpeg", "-nostdin", "-ss", "120", "-i", "/p/Videos/1.mp4", "-an", "-r", "1", "-vframes",
          "1", "-s", "160x90", "-update", "1", "-y", "/p/160x90/1.jpg"}},
        {FrameGrabCommand(std::nullopt, "v.mp4", {"-vf", "crop=in_h"}, "Screens/1.bmp"),
         {"ffmpeg", "-nostdin", "-i", "v.mp4", "-an", "-r", "1", "-vframes", "1", "-vf",
          "crop=in_h", "-update", "1", "-y", "Screens/1.bmp"}},
        {ImageScaleCommand("/p/Screens/1.bmp", "32x32", "/p/32x32/1.bmp"),
         {"ffmpeg", "-nostdin", "-f", "image2", "-pattern_type", "none", "-i", "/p/Screens/1.bmp",
          "-s", "32x32", "-update", "1", "-y", "/p/32x32/1.bmp"}},
        {OverwriteCommand("in.mp4", {"-vcodec", "copy"}, "-out.mp4"),
         {"ffmpeg", "-nostdin", "-y", "-i", "in.mp4", "-vcodec", "copy", "./-out.mp4"}},
        {RangeCommand(30, 10, "/v/in.mp4", {"-vcodec", "libx264"}, "/o/out.mp4"),
         {"ffmpeg", "-nostdin", "-t", "30", "-ss", "10", "-y", "-i", "/v/in.mp4", "-vcodec",
          "libx264", "/o/out.mp4"}},
        {FfmpegCommand({"-i", "Temp/1_", "-vcodec", "copy", "-acodec", "copy", "Videos/1.mp4"}),
         {"ffmpeg", "-nostdin", "-i", "Temp/1_", "-vcodec", "copy", "-acodec", "copy",
          "Videos/1.mp4"}},
        {ListAudioSourcesCommand(), {"ffmpeg", "-nostdin", "-hide_banner", "-sources", "pulse"}},
        {ListAudioSinksCommand(), {"ffmpeg", "-nostdin", "-hide_banner", "-sinks", "pulse"}},
        {AudioRecordCommand({"a.monitor"}, "TempRecords/4.mp3"),
         {"ffmpeg", "-nostdin", "-f", "pulse", "-i", "a.monitor", "-y", "TempRecords/4.mp3"}},
        {AudioRecordCommand({"a.monitor", "b"}, "TempRecords/5.wav"),
         {"ffmpeg", "-nostdin", "-f", "pulse", "-i", "a.monitor", "-f", "pulse", "-i", "b",
          "-filter_complex", "amix=inputs=2", "-y", "TempRecords/5.wav"}},
        {StreamListCommand("/v/1.mp4"),
         {"ffprobe", "-v", "quiet", "-show_optional_fields", "always", "-show_streams", "-of",
          "json", "-i", "/v/1.mp4"}},
        {FileProbeCommand("-1.mp4"),
         {"ffprobe", "-v", "quiet", "-show_optional_fields", "always", "-show_format",
          "-show_streams", "-of", "json", "-i", "./-1.mp4"}},
        // A name whose first part looks like a protocol stays a file.
        {ProbeCommand("concat:a.mp4|b.mp4"), {"ffmpeg", "-nostdin", "-i", "./concat:a.mp4|b.mp4"}},
        {ProbeCommand("Videos/a:b.mp4"), {"ffmpeg", "-nostdin", "-i", "Videos/a:b.mp4"}},
    };
    // Points worth noticing in the expected lists: OverwriteCommand puts "-y" before "-i" and
    // prefixes a dash-led output with "./"; RangeCommand(30, 10) gives "-t 30" and then "-ss 10";
    // two recording sources add amix=inputs=2; a name whose first part looks like a protocol gets
    // "./".
    for (const auto& c : cases) EXPECT_EQ(c.args, c.expected);
}

TEST_F(MediaToolsTest, ResolverFormatListAndFallbackTool) {
    InstallStub("yt-dlp");
    // A non-empty format list adds "-f" and the list before "-g".
    EXPECT_EQ(MediaAddressCommand("34/82/35/22/37", "https://v.example/watch?v=1"),
              (ToolArgs{"yt-dlp", "-f", "34/82/35/22/37", "-g", "--no-playlist", "--",
                        "https://v.example/watch?v=1"}));

    // Only youtube-dl on PATH: it is used instead.
    fs::remove(dir_ / "bin" / "yt-dlp");
    InstallStub("youtube-dl", "https://media.example/v.mp4\n");
    ::setenv("PATH", (dir_ / "bin").c_str(), 1);
    // With yt-dlp absent and youtube-dl present, youtube-dl is the tool chosen.
    EXPECT_EQ(MediaAddressTool(), "youtube-dl");
    // The stub prints the address with a trailing newline, and ParseMediaAddress returns it
    // without one.
    EXPECT_EQ(ParseMediaAddress(RunMediaTool(MediaAddressCommand("", "https://v.example/1"))),
              "https://media.example/v.mp4");

    // Neither: the run starts nothing and gives no output.
    ::setenv("PATH", (dir_ / "empty").c_str(), 1);
    // The folder "empty" is never created, so neither tool is found and the name falls back to
    // "yt-dlp".
    EXPECT_EQ(MediaAddressTool(), "yt-dlp");
    EXPECT_EQ(RunMediaTool(MediaAddressCommand("", "https://v.example/1")), "");
}

// With no ffmpeg on PATH, a run gives empty output and a grab reports failure rather than an
// error.
TEST_F(MediaToolsTest, MissingFfmpegGivesNothing) {
    ::setenv("PATH", (dir_ / "empty").c_str(), 1);
    EXPECT_EQ(RunMediaTool(ProbeCommand("/x.mp4")), "");
    EXPECT_FALSE(GrabCroppedFrame("/x.mp4", 1, dir_ / "f.bmp"));
}

}  // namespace
}  // namespace vz
