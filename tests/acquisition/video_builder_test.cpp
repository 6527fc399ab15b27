/*
 * Exercises BuildVideo, which turns the part files of a queued download in the temporary folder
 * (temp_) into one file in the library folder (videos_), and JoinPartFiles, which joins the four
 * range parts into one. Each test writes parts, appends a row to the fixture's queue and calls
 * BuildVideo with that row's index. It then checks the built file, the events the fake logs
 * (insert, balloon, state, row-) and that the temporary folder is empty. Failure cases lower
 * RLIMIT_FSIZE or spoil the library folder, and expect the row kept as Canceled with the reason in
 * its state.
 */
#include "acquisition/video_builder.h"

#include <sys/resource.h>

#include <functional>

#include "acquisition/download_progress.h"
#include "acquisition/download_rules.h"
#include "common/summary_properties.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "tests/acquisition/download_fixture.h"

namespace vz::test {
namespace {

namespace fs = std::filesystem;

// Most rows here use this ID, so the library file is expected under this name plus the row's
// extension, and PartFileName derives the part names from it.
constexpr const char* kId = "1700000000";

class VideoBuilderTest : public DownloadTest {
  protected:
    // A one-second clip made by ffmpeg from its test sources.
    std::string MakeMedia(const std::vector<std::string>& args, const std::string& name) {
        // The clip is written under `name` in the test's directory and read back as bytes, so the
        // callers can place those bytes as part files wherever they need them.
        fs::path out = dir_.path() / name;
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
        argv.insert(argv.end(), args.begin(), args.end());
        // -y lets ffmpeg overwrite a file of the same name left by an earlier call.
        argv.insert(argv.end(), {"-y", out.string()});
        ProcessResult r = RunProcess({argv});
        // EXPECT rather than ASSERT: a failing ffmpeg run prints its output but the test goes on
        // to fail on its own checks.
        EXPECT_EQ(r.exit_status, 0) << r.output;
        return ReadFileBytes(out);
    }
    std::string Clip() {
        // One second with both a video and an audio stream, so the remux test can check that each
        // one survives into the library file.
        return MakeMedia({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=10", "-f",
                          "lavfi", "-i", "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac"},
                         "clip.mp4");
    }

    // Leaves `bytes` in the temporary folder as the four range parts of a download.
    void WriteRangeParts(const std::string& id, const std::string& bytes,
                         std::vector<int> parts = {1, 2, 3, 4}) {
        // Each part gets the slice that RangeOfPart gives for that part number and the whole size;
        // leaving a number out of `parts` leaves that part missing, as the join cases need.
        for (int part : parts) {
            ByteRange r = *RangeOfPart(part, bytes.size());
            WriteFileBytes(temp_ / PartFileName(id, part),
                           std::string_view(bytes).substr(r.first, r.Length()));
        }
    }

    // Appends a row with Status "Old" and the given extension, title and page; the returned index
    // is what BuildVideo takes.
    std::size_t Finished(const std::string& extension,
                         const std::string& page = "http://www.site.com/watch/1") {
        VideoFile r = Record("/v", kId);
        r.Status = "Old";
        r.Extension = extension;
        r.Title = "Clip title";
        r.PageURL = page;
        return queue_.Append(r);
    }

    // Sorted file names, printed when a folder that should be empty is not.
    std::vector<std::string> Names(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(VideoBuilderTest, RemuxesJoinedPartsIntoTheLibraryWithTitleAndPage) {
    // With repair on, the joined bytes go through ffmpeg; this clip is real media, so the remux
    // succeeds and keeps both streams.
    settings_.repair_videos = true;
    WriteRangeParts(kId, Clip());
    std::size_t i = Finished(".mp4");

    BuildOutcome out = BuildVideo(ctx_, i, false);

    ASSERT_TRUE(out.built);
    // The library name is the row ID plus its extension when no file there has that name yet.
    EXPECT_EQ(out.file, videos_ / "1700000000.mp4");
    ProcessResult probe =
        RunProcess({{"ffprobe", "-v", "error", "-show_streams", out.file.string()}});
    EXPECT_EQ(probe.exit_status, 0);
    EXPECT_NE(probe.output.find("codec_type=video"), std::string::npos);
    EXPECT_NE(probe.output.find("codec_type=audio"), std::string::npos);
    // The row's title goes to the title property and its page address to the author property.
    EXPECT_EQ(ReadSummaryProperty(out.file, "title"), "Clip title");
    EXPECT_EQ(ReadSummaryProperty(out.file, "author"), "http://www.site.com/watch/1");
    // The insert event carries the page's host, and row- removes the finished row from the list.
    EXPECT_EQ(events_.Log(),
              (std::vector<std::string>{"insert 1700000000.mp4 www.site.com", "row- 1700000000"}));
    EXPECT_TRUE(fs::is_empty(temp_)) << ::testing::PrintToString(Names(temp_));
}

TEST_F(VideoBuilderTest, AFileFfmpegCannotRemuxIsBuiltAsItArrived) {
    settings_.repair_videos = true;
    // These bytes are no media, so the remux fails; the joined bytes are kept unchanged and a
    // balloon says so.
    const std::string bytes = PatternBody(80000);  // no media ffmpeg knows
    WriteRangeParts(kId, bytes);
    std::size_t i = Finished(".mp4");

    BuildOutcome out = BuildVideo(ctx_, i, false);

    ASSERT_TRUE(out.built);
    EXPECT_EQ(out.file, videos_ / "1700000000.mp4");
    EXPECT_EQ(ReadFileBytes(out.file), bytes);
    EXPECT_EQ(ReadSummaryProperty(out.file, "title"), "Clip title");
    EXPECT_EQ(ReadSummaryProperty(out.file, "author"), "http://www.site.com/watch/1");
    EXPECT_TRUE(fs::is_empty(temp_)) << ::testing::PrintToString(Names(temp_));
    EXPECT_EQ(events_.Log(),
              (std::vector<std::string>{
                  "insert 1700000000.mp4 www.site.com",
                  "balloon The media file could not be repaired; it is kept as downloaded: Clip "
                  "title",
                  "row- 1700000000"}));
}

TEST_F(VideoBuilderTest, WithoutRepairTheJoinedBytesAreTheLibraryFile) {
    const std::string bytes = PatternBody(80003);
    WriteRangeParts(kId, bytes);
    // Both the ID's own name and the next one are taken, so the build must count up to 1700000002
    // to find a free name.
    WriteFileBytes(videos_ / "1700000000.mp4", "the user's own file");
    WriteFileBytes(videos_ / "1700000001.mp4", "another one");
    // An https page on another host: the insert event still names only the host.
    std::size_t i = Finished(".mp4", "https://secure.site.com/v/1");

    BuildOutcome out = BuildVideo(ctx_, i, false);

    ASSERT_TRUE(out.built);
    EXPECT_EQ(out.file, videos_ / "1700000002.mp4");  // never over an existing file
    EXPECT_EQ(ReadFileBytes(out.file), bytes);
    EXPECT_EQ(ReadFileBytes(videos_ / "1700000000.mp4"), "the user's own file");
    EXPECT_EQ(ReadFileBytes(videos_ / "1700000001.mp4"), "another one");
    EXPECT_TRUE(events_.Logged("insert 1700000002.mp4 secure.site.com"));
    EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(VideoBuilderTest, WhichPartFilesAreJoined) {
    const std::string whole = PatternBody(70000);
    const std::string ranged = PatternBody(90000);
    struct Case {
        const char* what;
        bool whole_part;
        std::vector<int> range_parts;
        bool stopped;
        bool built_from_whole;
        bool built_from_ranges;
    };
    // A whole part (the ID plus a trailing underscore) is taken over range parts; range parts are
    // joined only when all four are present and the build was not stopped.
    const Case cases[] = {
        {"four range parts", false, {1, 2, 3, 4}, false, false, true},
        {"three of four", false, {1, 2, 4}, false, false, false},
        {"whole part wins over range parts", true, {1, 2, 3, 4}, false, true, false},
        {"stopped: range parts never joined", false, {1, 2, 3, 4}, true, false, false},
        {"stopped: the whole part is built", true, {}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from empty folders, its own queue and its own event log, so no case
        // sees another case's files or events.
        fs::remove_all(temp_);
        fs::remove_all(videos_);
        fs::create_directories(temp_);
        fs::create_directories(videos_);
        VideoQueue queue;
        ctx_.queue = &queue;
        FakeEvents events;
        ctx_.events = &events;
        VideoFile r = Record("/v", kId);
        r.Extension = ".flv";
        std::size_t i = queue.Append(r);
        if (c.whole_part) WriteFileBytes(temp_ / "1700000000_", whole);
        WriteRangeParts(kId, ranged, c.range_parts);

        BuildOutcome out = BuildVideo(ctx_, i, c.stopped);

        // Three of four parts, or a stopped build with only range parts, builds nothing and leaves
        // the library folder empty.
        EXPECT_EQ(out.built, c.built_from_whole || c.built_from_ranges);
        if (out.built) {
            EXPECT_EQ(ReadFileBytes(out.file), c.built_from_whole ? whole : ranged);
        } else {
            EXPECT_TRUE(fs::is_empty(videos_));
        }
        // Built or not, no part file serves a later build.
        EXPECT_TRUE(fs::is_empty(temp_)) << ::testing::PrintToString(Names(temp_));
        // A stopped build keeps the row; any other build removes it, whether or not a file was
        // built.
        EXPECT_EQ(events.Logged("row- 1700000000"), !c.stopped);
    }
}

// A finished download that cannot enter the library folder keeps its row, which says why,
// and a balloon names the folder; nothing is left in the temporary folder.
TEST_F(VideoBuilderTest, ALibraryFolderThatTakesNoFileKeepsTheRowWithItsReason) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;  // makes the library folder unusable
        const char* reason;
    };
    const Case cases[] = {
        {"missing folder", [](const fs::path& v) { fs::remove_all(v); },
         "No such file or directory"},
        {"a file in its place",
         [](const fs::path& v) {
             fs::remove_all(v);
             WriteFileBytes(v, "not a folder");
         },
         "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(temp_);
        fs::remove_all(videos_);
        fs::create_directories(temp_);
        fs::create_directories(videos_);
        VideoQueue queue;
        ctx_.queue = &queue;
        FakeEvents events;
        ctx_.events = &events;
        WriteRangeParts(kId, PatternBody(80000));
        std::size_t i = queue.Append([&] {
            VideoFile r = Record("/v", kId);
            r.Status = "Old";
            return r;
        }());
        // Spoiled only after the parts and the row exist, so the failure comes when the built file
        // is moved or written into the library folder.
        c.spoil(videos_);

        BuildOutcome out = BuildVideo(ctx_, i, false);

        EXPECT_FALSE(out.built);
        // write_error is nonzero and write_folder names the folder where writing failed.
        EXPECT_NE(out.write_error, 0);
        EXPECT_EQ(out.write_folder, videos_);
        // Given up, so the progress timer leaves the row's text alone.
        EXPECT_EQ(queue.At(i)->Status, "Canceled");
        EXPECT_FALSE(RowProgress(queue, kId));
        EXPECT_FALSE(events.Logged("row- 1700000000"));
        // The state event carries the system's text for the error, as in the case's reason.
        EXPECT_TRUE(events.Logged(std::string("state 1700000000 ") + c.reason))
            << ::testing::PrintToString(events.Log());
        ASSERT_EQ(events.Balloons().size(), 1u);
        EXPECT_EQ(events.Balloons()[0], videos_.string() + ": " + c.reason);
        EXPECT_TRUE(events.Inserted().empty());
        EXPECT_TRUE(fs::is_empty(temp_)) << ::testing::PrintToString(Names(temp_));
    }
}

// For audio the title comes from the file's own tag when it has one, and from the row's title
// otherwise.
TEST_F(VideoBuilderTest, AudioTakesTheTitleTagInsideTheFile) {
    const std::string tagged = MakeMedia({"-f", "lavfi", "-i", "sine=duration=1", "-c:a",
                                          "libmp3lame", "-metadata", "title=Song Title"},
                                         "t.mp3");
    const std::string untagged =
        MakeMedia({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame"}, "u.mp3");
    struct Case {
        const std::string* bytes;
        const char* title;
    };
    int n = 0;
    for (const Case& c : {Case{&tagged, "Song Title"}, Case{&untagged, "Clip title"}}) {
        SCOPED_TRACE(c.title);
        // A fresh ID per case, since both rows share queue_ and the library folder.
        VideoFile r = Record("/a", std::to_string(1700000300 + n++));
        r.Extension = ".mp3";
        r.Title = "Clip title";
        std::size_t i = queue_.Append(r);
        // The bytes go in as the single part that PartFileName names with part number 0.
        WriteFileBytes(temp_ / PartFileName(r.ID, 0), *c.bytes);
        BuildOutcome out = BuildVideo(ctx_, i, false);
        ASSERT_TRUE(out.built);
        EXPECT_EQ(ReadSummaryProperty(out.file, "title"), c.title);
        // An audio file is inserted with DefaultAudio where a video gets its page's host.
        EXPECT_TRUE(events_.Logged("insert " + r.ID + ".mp3 DefaultAudio"));
    }
}

TEST_F(VideoBuilderTest, JoinThatHitsAFullDiskKeepsEveryPart) {
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with it
    // ignored, the write fails with EFBIG instead.
    IgnoreFileSizeSignal();
    const std::string bytes = PatternBody(400000);
    WriteRangeParts(kId, bytes);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 250000;
    // Lowered only after the parts are written, so only the join's output hits the 250000-byte
    // limit, short of the 400000 joined bytes.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int error = 0;
    // The old limit is put back right after the call and before any check, so a failing check does
    // not leave later tests limited.
    bool joined = JoinPartFiles(temp_, kId, false, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(joined);
    EXPECT_EQ(error, EFBIG);
    std::string again;
    // Reading the four parts back in order gives the original bytes: a failed join deletes none of
    // them.
    for (int part = 1; part <= 4; ++part) again += ReadFileBytes(temp_ / PartFileName(kId, part));
    EXPECT_EQ(again, bytes);
    // Nor does it leave a half-joined file under the bare ID.
    EXPECT_FALSE(fs::exists(temp_ / kId));
}

// No room to join the parts: the row stays and says so, a balloon names the temporary folder,
// and the parts go.
TEST_F(VideoBuilderTest, AJoinWithNoRoomKeepsTheRowAsDiskFull) {
    IgnoreFileSizeSignal();
    WriteRangeParts(kId, PatternBody(400000));
    std::size_t i = Finished(".mp4");
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 250000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    BuildOutcome out = BuildVideo(ctx_, i, false);
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(out.built);
    EXPECT_EQ(out.write_error, EFBIG);
    // The failure is reported against the temporary folder, where the join writes.
    EXPECT_EQ(out.write_folder, temp_);
    EXPECT_EQ(At(i).Status, "Canceled");
    EXPECT_FALSE(RowProgress(queue_, kId));
    EXPECT_TRUE(events_.Logged("state 1700000000 Disk full"))
        << ::testing::PrintToString(events_.Log());
    EXPECT_FALSE(events_.Logged("row- 1700000000"));
    ASSERT_EQ(events_.Balloons().size(), 1u);
    // Only the folder's prefix is checked, since the rest is the system's text for EFBIG.
    EXPECT_TRUE(events_.Balloons()[0].starts_with(temp_.string() + ": "));
    EXPECT_TRUE(fs::is_empty(temp_)) << ::testing::PrintToString(Names(temp_));
    // Unlike a failed join alone, a failed build clears the parts and puts nothing in the library.
    EXPECT_TRUE(fs::is_empty(videos_));
}

TEST_F(VideoBuilderTest, UnknownIndexBuildsNothing) {
    // Index 7 is past the end of the empty queue: no build and no events.
    EXPECT_FALSE(BuildVideo(ctx_, 7, false).built);
    EXPECT_TRUE(events_.Log().empty());
}

}  // namespace
}  // namespace vz::test
