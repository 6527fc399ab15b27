// Real cuts with ffmpeg on a small lavfi clip with a keyframe every 2 s.
#include "convert/cut_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "convert/cut_rules.h"
#include "platform/process.h"
#include "tests/support/stand_in.h"

namespace vz {
namespace {

using namespace std::chrono_literals;

// One clip, made in SetUpTestSuite, serves every test through the static members. Tests that
// compare folder listings take their own snapshot first, because earlier tests leave outputs in
// dir_.
class CutRunTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char dir_template[] = "/tmp/vz_cut_run_XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
        clip_ = dir_ / "1700000000.mp4";
        // 10 s, 25 fps, a keyframe every 50 frames (2 s), with a tone.
        const ProcessResult r = RunProcess({{"ffmpeg",
                                             "-nostdin",
                                             "-loglevel",
                                             "error",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "testsrc=size=320x240:rate=25:duration=10",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "sine=frequency=440:duration=10",
                                             "-c:v",
                                             "libx264",
                                             "-g",
                                             "50",
                                             "-keyint_min",
                                             "50",
                                             "-sc_threshold",
                                             "0",
                                             "-pix_fmt",
                                             "yuv420p",
                                             "-c:a",
                                             "aac",
                                             "-shortest",
                                             clip_.string()},
                                            {},
                                            {}},
                                           120s);
        ASSERT_EQ(r.exit_status, 0) << r.output;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    // Each stream's start time and duration by ffprobe, keyed by codec type.
    static std::map<std::string, std::pair<double, double>> Streams(
        const std::filesystem::path& file) {
        // With csv=p=0, ffprobe prints one "type,start,duration" line per stream. A second stream
        // of the same type overwrites the first in the map.
        const ProcessResult r =
            RunProcess({{"ffprobe", "-v", "error", "-show_entries",
                         "stream=codec_type,start_time,duration", "-of", "csv=p=0", file.string()},
                        {},
                        {}},
                       60s);
        std::map<std::string, std::pair<double, double>> streams;
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string type, start, duration;
            std::getline(fields, type, ',');
            std::getline(fields, start, ',');
            std::getline(fields, duration, ',');
            if (!type.empty()) streams[type] = {std::stod(start), std::stod(duration)};
        }
        return streams;
    }

    // Only the folder's own entries are listed, by file name, so a hidden temporary shows up as
    // one extra name.
    static std::set<std::string> Names(const std::filesystem::path& folder) {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }

    static inline std::filesystem::path dir_;
    static inline std::filesystem::path clip_;
};

// Both streams must start near zero and last at least the 3 s asked. The upper bound allows one
// further keyframe interval, 2 s.
TEST_F(CutRunTest, CopyStartsPictureAndSoundTogether) {
    struct Case {
        CutSpan span;
        const char* name;
    };
    // From the start of the file and from the middle of a keyframe interval.
    for (const Case& c :
         {Case{{"0.0", "3.0", "3.0"}, "from0.mp4"}, Case{{"2.5", "5.5", "3.0"}, "mid.mp4"}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path out = dir_ / c.name;
        CutRun run;
        // The argument vector carries no output, so the run adds the path given. The last argument
        // matches the span's whole seconds in each test here.
        const CutResult result = run.RunCutterCommand(CutCommand(clip_, c.span, {}), out, 3);
        ASSERT_TRUE(result.ok) << result.output;
        const auto streams = Streams(out);
        ASSERT_EQ(streams.count("video"), 1u);
        ASSERT_EQ(streams.count("audio"), 1u);
        for (const auto& [type, times] : streams) {
            SCOPED_TRACE(type);
            EXPECT_NEAR(times.first, 0.0, 0.1);
            EXPECT_GE(times.second, 2.9);
            EXPECT_LE(times.second, 3.0 + 2.0 + 0.1);  // within one keyframe interval
        }
    }
}

// started tells whether ffmpeg was launched. An unknown extension or a missing source fails inside
// ffmpeg, while a missing folder is caught before it. In every case dir_ keeps exactly its earlier
// names.
TEST_F(CutRunTest, FailedCutsLeaveNoFile) {
    struct Case {
        const char* what;
        std::filesystem::path source, output;
        bool started;  // a missing folder fails before ffmpeg starts
    };
    const Case cases[] = {
        {"unknown format", clip_, dir_ / "Fragment of clip.unkn", true},
        {"missing source", dir_ / "missing.mp4", dir_ / "Fragment of missing.mp4", true},
        {"missing folder", clip_, dir_ / "no such folder" / "Fragment of clip.mp4", false},
    };
    const auto before = Names(dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CutRun run;
        const CutResult result =
            run.RunCutterCommand(CutCommand(c.source, {"1.0", "2.0", "1.0"}, {}), c.output, 1);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.started, c.started);
        EXPECT_NE(result.exit_status, 0);
        EXPECT_FALSE(std::filesystem::exists(c.output));
        EXPECT_EQ(Names(dir_), before);
    }
}

// Because the output name already exists, the run refuses before starting ffmpeg and the file's
// text is unchanged.
TEST_F(CutRunTest, AnExistingFileIsNeverTouched) {
    const std::filesystem::path out = dir_ / "Fragment of keep.mp4";
    std::ofstream(out) << "the user's file";
    CutRun run;
    const CutResult result =
        run.RunCutterCommand(CutCommand(clip_, {"0.0", "1.0", "1.0"}, {}), out, 1);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.started);
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "the user's file");
}

// A cut that writes slowly (real time), so that it can be stopped or killed midway.
ToolArgs SlowCut() {
    // -re reads the lavfi input at its own rate, so 60 s of frames take about 60 s to write,
    // leaving time to stop the cut. No output is given, so the run adds one.
    return FfmpegCommand(
        {"-re", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=60", "-c:v", "mpeg4"});
}

// While the cut runs, the final name is absent but the folder holds one more entry. Stop must end
// ffmpeg, delete that entry, and give a result that is stopped and not ok.
TEST_F(CutRunTest, StopEndsFfmpegAndRemovesThePartialFile) {
    const std::filesystem::path out = dir_ / "slow.mkv";
    const auto before = Names(dir_);
    CutRun run;
    auto done =
        std::async(std::launch::async, [&] { return run.RunCutterCommand(SlowCut(), out, 60); });
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (run.Percent() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_GE(run.Percent(), 1) << "no progress read";
    EXPECT_FALSE(std::filesystem::exists(out));  // written under a hidden name meanwhile
    EXPECT_EQ(Names(dir_).size(), before.size() + 1);
    run.Stop();
    ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
    const CutResult result = done.get();
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(Names(dir_), before);
    for (const std::string& name : RunningStartedProcesses()) EXPECT_NE(name, "ffmpeg");
}

// The cut runs inside program, and a watcher reports "cutting" once progress starts. The test then
// kills program and waits for the ffmpeg it left behind to end. Only the hidden temporary may
// remain. A later cut in the same folder must remove it, leaving just its own output.
TEST_F(CutRunTest, ACutKilledMidwayLeavesNoFragmentAndTheNextCutCleansUp) {
    const std::filesystem::path folder = dir_ / "Vezudidirez";
    std::filesystem::create_directories(folder);
    vz::testing::StandIn program([&](int report) {
        CutRun run;
        std::thread watch([&] {
            while (run.Percent() < 1) std::this_thread::sleep_for(20ms);
            vz::testing::StandIn::Report(report, "cutting");
        });
        run.RunCutterCommand(SlowCut(), folder / "Fragment of clip.mkv", 60);
        watch.join();
    });
    ASSERT_EQ(program.ReadLine(), "cutting");
    // The children are read before Kill so that ffmpeg's pid is still known once its parent is
    // gone.
    const std::vector<pid_t> ffmpeg = program.Children();
    ASSERT_EQ(ffmpeg.size(), 1u);
    program.Kill();
    EXPECT_TRUE(vz::testing::WaitForOrphan(ffmpeg[0], 60s));
    EXPECT_FALSE(std::filesystem::exists(folder / "Fragment of clip.mkv"));
    ASSERT_EQ(Names(folder).size(), 1u);  // the hidden temporary

    CutRun again;
    // The killed cut never took the plain name, so FreeOutputPath returns it unchanged.
    const std::filesystem::path out = FreeOutputPath(folder, "Fragment of clip.mp4");
    ASSERT_TRUE(again.RunCutterCommand(CutCommand(clip_, {"0.0", "1.0", "1.0"}, {}), out, 1).ok);
    EXPECT_EQ(Names(folder), std::set<std::string>{"Fragment of clip.mp4"});
}

TEST(CutCaption, PercentSuffixAndName) {
    // The caption is the percent, then "%..Cutting: ", then the file name.
    EXPECT_EQ(CutCaption(12, "Fragment of clip.mp4"), "12%..Cutting: Fragment of clip.mp4");
}

}  // namespace
}  // namespace vz
