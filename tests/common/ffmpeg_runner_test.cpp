// The ffmpeg runner: its progress stream against ffmpeg 5.1's own "-progress" text and hostile
// values, the percent, the explaining line, and real runs on lavfi sources that make, replace,
// keep or remove their output.
#include "common/ffmpeg_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "platform/process.h"
#include "platform/temp_files.h"
#include "tests/support/temp_dir.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads a whole captured file from the test data folder in binary, so \r stays; a missing file
// fails the test and gives an empty string.
std::string Captured(const std::string& name) {
    std::ifstream in(std::string(VZ_TEST_SOURCE_DIR) + "/tests/common/data/" + name,
                     std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only the file names of the folder's top level, sorted in a set; the runs' checks compare against
// it to show no temporary or stray file is left behind.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

TEST(ProgressStream, CapturedStreamInPiecesOfEverySize) {
    const std::string stream = Captured("ffmpeg5/progress_stream.txt");
    // Pieces of 1, 7 and 256 bytes, and one larger than the whole stream, check that a line split
    // across Feed calls is still read once it ends; only the times 0.04 and 3.0 may come out.
    for (size_t piece : {1u, 7u, 256u, 100000u}) {
        ProgressStream reader;
        std::vector<double> seen;
        for (size_t i = 0; i < stream.size(); i += piece)
            if (auto t = reader.Feed(std::string_view(stream).substr(i, piece))) seen.push_back(*t);
        ASSERT_FALSE(seen.empty()) << piece;
        EXPECT_EQ(seen.back(), 3.0) << piece;
        for (double t : seen) EXPECT_TRUE(t == 0.04 || t == 3.0) << t;
    }
}

TEST(ProgressStream, OnlyWholeMicrosecondsInRangeCount) {
    // A value counts only as whole microseconds on an ended line, e.g. 12500000 gives 12.5 s; a
    // sign, a space, letters, an overflow, an empty value, other keys or a missing line end give
    // nothing.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"out_time_us=12500000\n", 12.5},
        {"out_time_us=12500000\r\n", 12.5},
        {"out_time_us=0\n", 0.0},
        {"out_time_us=N/A\n", std::nullopt},
        {"out_time_us=-40000\n", std::nullopt},
        {"out_time_us=99999999999999999999999\n", std::nullopt},
        {"out_time_us=12abc\n", std::nullopt},
        {"out_time_us= 5\n", std::nullopt},
        {"out_time_us=\n", std::nullopt},
        {"out_time=00:00:09.000000\n", std::nullopt},
        {"time=999999999999999999:00:00\n", std::nullopt},
        {"out_time_us=5", std::nullopt},  // the line has not ended yet
    };
    for (const auto& [text, seconds] : cases) {
        ProgressStream reader;
        EXPECT_EQ(reader.Feed(text), seconds) << text;
    }
    // A line far longer than any of ffmpeg's is dropped whole, the next one read again.
    ProgressStream reader;
    // The first line, 10000 x's followed by out_time_us=1, is too long and yields nothing; the
    // next line gives 2000000 µs, that is 2.0 s.
    EXPECT_EQ(reader.Feed(std::string(10000, 'x') + "out_time_us=1\nout_time_us=2000000\n"), 2.0);
}

TEST(ProgressPercent, Table) {
    // Each case is position in seconds, total in seconds and the expected percent; 30.5 of 60 is
    // 50.8 and gives 50, 1e18 of 9e18 is 11.1 and gives 11, positions past the total or infinite
    // give 100, and NaN, negative positions or a total of 0 or less give 0.
    const std::tuple<double, long long, int> cases[] = {
        {0, 60, 0},       {30.5, 60, 50},      {59.99, 60, 98},    {60.01, 60, 100},
        {65.32, 60, 100}, {10, 0, 0},          {-1, 60, 0},        {NAN, 60, 0},
        {1e300, 60, 100}, {INFINITY, 60, 100}, {-INFINITY, 60, 0}, {9e18, 10, 100},
        {1e18, 9e18, 11}, {30, -5, 0},
    };
    for (const auto& [pos, total, percent] : cases)
        EXPECT_EQ(ProgressPercent(pos, total), percent) << pos << " of " << total;
}

TEST(FfmpegErrorLine, Table) {
    // The explaining line is kept, while a trailing "Conversion failed!" and a progress line ended
    // by a bare \r are passed over and \r\n endings are cut; empty output gives an empty line.
    const std::pair<const char*, const char*> cases[] = {
        {"Input #0...\nUnknown encoder 'libvo_aacenc'\n", "Unknown encoder 'libvo_aacenc'"},
        {"x\r\n[libx264 @ 0x1] width not divisible by 2 (641x360)\r\nConversion failed!\r\n",
         "[libx264 @ 0x1] width not divisible by 2 (641x360)"},
        {"a: No such file or directory\nframe=  10 fps=0 q=0 size=0kB time=00:00:01.00\r",
         "a: No such file or directory"},
        {"", ""},
    };
    for (const auto& [output, line] : cases) EXPECT_EQ(FfmpegErrorLine(output), line);
}

TEST(IsPartialOutputName, Table) {
    // A partial name starts with a dot, has a base name, then ".part-" and six letters or digits,
    // then an optional extension; a missing leading dot, four characters, no dot before the
    // extension, an empty base, a dash among the six or another prefix all fail.
    const std::pair<const char*, bool> cases[] = {
        {".clip.part-a1B2c3.mp4", true},     {".clip.part-a1B2c3", true},
        {".a.part-b.part-a1B2c3.mkv", true}, {"clip.part-a1B2c3.mp4", false},
        {".clip.part-a1B2.mp4", false},      {".clip.part-a1B2c3mp4", false},
        {".part-a1B2c3.mp4", false},         {".clip.part-a1-2c3.mp4", false},
        {".vzcopy-a1B2c3", false},
    };
    for (const auto& [name, is] : cases) EXPECT_EQ(IsPartialOutputName(name), is) << name;
}

class FfmpegRunTest : public ::testing::Test {
  protected:
    // ffmpeg writing seconds of a test picture (real time when live), without its output.
    static FfmpegJob Picture(double seconds, const fs::path& output, bool live = false) {
        ToolArgs args;
        if (live) args.push_back("-re");
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "testsrc=size=64x48:rate=25:duration=" + std::to_string(seconds),
                                 "-c:v", "mpeg4"});
        FfmpegJob job;
        job.argv = FfmpegCommand(args);
        job.output = output;
        return job;
    }
    vz::testing::TempDir dir_;
};

TEST_F(FfmpegRunTest, AFinishedRunReplacesTheOutputAndReportsItsPosition) {
    // A file already at the output path must be replaced by the finished run.
    vz::testing::WriteFile(dir_ / "out.mkv", "the user's file");
    FfmpegRun run;
    std::vector<double> positions;
    const FfmpegResult r =
        run.Run(Picture(2, dir_ / "out.mkv"), {[&](double s) { positions.push_back(s); }, {}});
    ASSERT_TRUE(r.ok) << r.error << r.messages;
    EXPECT_EQ(r.exit_status, 0);
    // Only out.mkv is left, so the run's temporary is gone after the replace.
    EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"out.mkv"});
    EXPECT_NE(vz::testing::ReadFile(dir_ / "out.mkv"), "the user's file");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "out.mkv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_FALSE(positions.empty());
    EXPECT_NEAR(positions.back(), 2.0, 0.2);
    // Pid is -1 once the run has ended.
    EXPECT_EQ(run.Pid(), -1);
}

TEST_F(FfmpegRunTest, FailedRunsLeaveTheFolderAsItWas) {
    vz::testing::WriteFile(dir_ / "keep.mkv", "the user's file");
    struct Case {
        const char* what;
        FfmpegJob job;
        const char* error_part;
    };
    FfmpegJob unknown = Picture(1, dir_ / "keep.mkv");
    // An encoder name ffmpeg does not know makes the run fail before any output is written.
    unknown.argv = FfmpegCommand({"-f", "lavfi", "-i", "testsrc=duration=1", "-c:v", "vz_none"});
    FfmpegJob no_replace = Picture(1, dir_ / "keep.mkv");
    no_replace.replace_output = false;
    FfmpegJob missing_folder = Picture(1, dir_ / "no folder" / "a.mkv");
    Case cases[] = {{"unknown encoder", unknown, "Unknown encoder"},
                    {"a file that is there stays", no_replace, "File exists"},
                    {"missing folder", missing_folder, "cannot write in"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FfmpegRun run;
        const FfmpegResult r = run.Run(c.job);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << r.error;
        // After each failed case the folder still holds only keep.mkv, with its content unchanged.
        EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"keep.mkv"});
        EXPECT_EQ(vz::testing::ReadFile(dir_ / "keep.mkv"), "the user's file");
    }
}

TEST_F(FfmpegRunTest, StopEndsOnlyItsOwnFfmpegAndRemovesTheTemporary) {
    FfmpegRun other;
    ASSERT_TRUE(other.Start(Picture(60, dir_ / "other.mkv", true)));
    // The other run is started first and finished on its own thread, so both ffmpeg processes
    // write into the same folder at the same time.
    auto other_done = std::async(std::launch::async, [&] { return other.Finish(); });

    FfmpegRun run;
    std::promise<void> moving;
    std::once_flag once;
    auto done = std::async(std::launch::async, [&] {
        return run.Run(Picture(60, dir_ / "out.mkv", true),
                       {[&](double s) {
                            // call_once is needed because the callback fires on every progress
                            // report, and a second set_value on the promise would throw.
                            if (s > 0.5) std::call_once(once, [&] { moving.set_value(); });
                        },
                        {}});
    });
    // Waiting until more than half a second has been written makes sure ffmpeg is running and its
    // temporary exists before Stop.
    ASSERT_EQ(moving.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_GT(run.Pid(), 0);
    run.Stop();
    ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
    const FfmpegResult r = done.get();
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(dir_ / "out.mkv"));
    // The other run goes on: its temporary is the only file.
    ASSERT_EQ(Names(dir_.path()).size(), 1u);
    EXPECT_TRUE(IsPartialOutputName(*Names(dir_.path()).begin()));
    other.Stop();
    EXPECT_TRUE(other_done.get().stopped);
    EXPECT_TRUE(Names(dir_.path()).empty());

    FfmpegRun early;
    // Stop before Run keeps the run from starting: the result says not started but stopped, and no
    // file appears.
    early.Stop();  // before the start: nothing starts
    const FfmpegResult never = early.Run(Picture(1, dir_ / "never.mkv"));
    EXPECT_FALSE(never.started);
    EXPECT_TRUE(never.stopped);
    EXPECT_TRUE(Names(dir_.path()).empty());
}

TEST_F(FfmpegRunTest, AStartRemovesStaleTemporariesButNotLiveOnes) {
    // A partial-named file nobody holds counts as stale and is removed when a run starts;
    // .notes.txt does not match the partial pattern and stays.
    vz::testing::WriteFile(dir_ / ".out.part-AbC123.mkv", "left by a killed run");
    vz::testing::WriteFile(dir_ / ".notes.txt", "not ours");
    std::string live = (dir_ / ".other.part-XXXXXX.mkv").string();
    // The descriptor stays open until the end of the test, so the file is held while the run
    // starts and must survive it.
    const int held = CreateLockedTemporary(live, 4);  // another job is writing it
    ASSERT_GE(held, 0);
    FfmpegRun run;
    const FfmpegResult r = run.Run(Picture(1, dir_ / "out.mkv"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Names(dir_.path()),
              (std::set<std::string>{".notes.txt", fs::path(live).filename(), "out.mkv"}));
    ::close(held);
}

TEST_F(FfmpegRunTest, ARunWithoutOutputWritesWhereItsArgumentsSay) {
    // A job without an output path makes no temporary; ffmpeg writes straight to the path appended
    // to its arguments.
    FfmpegJob job = Picture(1, {});
    job.argv.push_back((dir_ / "direct.mkv").string());
    FfmpegRun run;
    const FfmpegResult r = run.Run(job);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"direct.mkv"});
}

TEST_F(FfmpegRunTest, TimeLimitStopsARunThatTakesTooLong) {
    FfmpegJob job = Picture(60, dir_ / "long.mkv", true);
    // A live 60 s picture with a 500 ms limit is sure to pass the limit.
    job.time_limit = 500ms;
    FfmpegRun run;
    const FfmpegResult r = run.Run(job);
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(Names(dir_.path()).empty());
    // After the timeout the temporary is removed, and no process started by the run is left
    // running.
    EXPECT_TRUE(RunningStartedProcesses().empty());
}

}  // namespace
}  // namespace vz
