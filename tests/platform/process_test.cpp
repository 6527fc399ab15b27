#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/stand_in.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vz {
namespace {

class ProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vz_process_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path WriteScript(const std::string& name, const std::string& body) {
        fs::path p = dir_ / name;
        std::ofstream(p) << "#!/bin/sh\n" << body;
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    fs::path dir_;
};

TEST_F(ProcessTest, OutputAndErrorArriveInWriteOrderWithExitCode) {
    auto r = RunProcess({{"sh", "-c", "echo one; echo two >&2; printf '\\303\\251'; exit 3"}});
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.output, "one\ntwo\n\xc3\xa9");  // UTF-8 bytes pass through untouched
}

TEST_F(ProcessTest, ProgramThatCannotStartGivesEmptyResult) {
    std::string error;
    EXPECT_EQ(ChildProcess::Start({{"vz-no-such-program-here"}}, &error), nullptr);
    EXPECT_NE(error.find("not found"), std::string::npos);
    auto r = RunProcess({{"vz-no-such-program-here", "x"}});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(RunProcessAndCapture({"/nonexistent/tool"}), "");
}

TEST_F(ProcessTest, HostileArgumentsArriveAsOneArgumentEach) {
    fs::path marker = dir_ / "pwned";
    fs::path log = dir_ / "argv.txt";
    auto tool = WriteScript(
        "recorder", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\n");
    const std::vector<std::string> hostile = {
        "\"; touch " + marker.string() + "; \"",
        "$(touch " + marker.string() + ")",
        "`touch " + marker.string() + "`",
        "a; touch " + marker.string(),
        "x & touch " + marker.string(),
        "-rf",
        "--",
        "with space",
    };
    std::vector<std::string> argv = {tool.string()};
    argv.insert(argv.end(), hostile.begin(), hostile.end());
    auto r = RunProcess({argv});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_status, 0);
    std::string expected;
    for (const auto& h : hostile) expected += h + "\n";
    EXPECT_EQ(Slurp(log), expected);
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessTest, PreferredFolderIsSearchedBeforePath) {
    WriteScript("ffprobe", "echo ours\n");
    auto r = RunProcess({{"ffprobe"}, {}, {dir_}});
    EXPECT_EQ(r.output, "ours\n");
}

TEST_F(ProcessTest, WaitsForBackgroundChildHoldingTheOutput) {
    auto start = std::chrono::steady_clock::now();
    auto r = RunProcess({{"sh", "-c", "(sleep 0.3; echo late) & echo early"}});
    EXPECT_EQ(r.output, "early\nlate\n");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
}

TEST_F(ProcessTest, TimeLimitStopsTheProgram) {
    auto start = std::chrono::steady_clock::now();
    auto r = RunProcess({{"sh", "-c", "echo started; exec sleep 30"}}, 300ms);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.output, "started\n");
    EXPECT_EQ(r.exit_status, 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(ProcessTest, ChildInheritsNoDescriptorButItsOwnPipe) {
    // A descriptor some library left without close-on-exec must not reach the child, or a reader
    // on its other end (another run's pipe) would wait for this child too.
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);
    auto child = ChildProcess::Start({{"sleep", "60"}});
    ASSERT_NE(child, nullptr);
    ::close(leaked[1]);
    char c;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(::read(leaked[0], &c, 1), 0);  // EOF at once: the child holds no write end
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // not when the child ends
    ::close(leaked[0]);
    child->Stop(SIGTERM, 1s);
}

TEST_F(ProcessTest, RunsOnTwoThreadsDoNotWaitForEachOther) {
    auto slow = std::async(std::launch::async, [] { return RunProcess({{"sleep", "20"}}); });
    std::this_thread::sleep_for(100ms);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunProcessAndCapture({"echo", "quick"}), "quick\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // not after the other's 20 s
    slow.get();
}

TEST_F(ProcessTest, ShutdownEndsOnlyStartedProgramsGracefully) {
    fs::path got_int = dir_ / "got_int";
    // Named ffmpeg: it must get SIGINT first, so it can finish its file.
    auto ffmpeg = WriteScript("ffmpeg", "trap 'echo int > \"" + got_int.string() +
                                            "\"; exit 0' INT\nwhile :; do sleep 0.05; done\n");
    auto stubborn = WriteScript("stubborn", "trap '' TERM\nwhile :; do sleep 0.05; done\n");
    auto first = std::async(std::launch::async, [&] { return RunProcess({{ffmpeg.string()}}); });
    auto second = std::async(std::launch::async, [&] { return RunProcess({{stubborn.string()}}); });
    for (int i = 0; i < 100 && RunningStartedProcesses().size() < 2; ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(RunningStartedProcesses().size(), 2u);
    std::this_thread::sleep_for(200ms);  // let the scripts install their traps

    StopAllStartedProcesses(500ms);
    auto a = first.get();
    auto b = second.get();
    EXPECT_EQ(a.exit_status, 0);
    EXPECT_EQ(Slurp(got_int), "int\n");
    EXPECT_EQ(b.exit_status, 128 + SIGKILL);  // ignored SIGTERM, killed after the grace period
    EXPECT_TRUE(RunningStartedProcesses().empty());
}

TEST_F(ProcessTest, StopByNameEndsTheFirstMatchOnly) {
    auto other = ChildProcess::Start({{"sleep", "30"}});
    auto yt = WriteScript("yt-dlp", "exec sleep 30\n");
    auto target = ChildProcess::Start({{yt.string()}});
    ASSERT_TRUE(other && target);
    EXPECT_TRUE(StopStartedProcessNamed({"youtube-dl", "yt-dlp"}, 1s));
    EXPECT_EQ(target->Wait(), 128 + SIGTERM);
    auto names = RunningStartedProcesses();
    EXPECT_EQ(names, std::vector<std::string>{"sleep"});
    EXPECT_FALSE(StopStartedProcessNamed({"nothing-like-this"}, 1s));
    other->Stop(SIGTERM, 1s);
}

TEST_F(ProcessTest, StopFromAnotherThreadReleasesTheReader) {
    auto child = ChildProcess::Start({{"sh", "-c", "echo hi; exec sleep 30"}});
    ASSERT_NE(child, nullptr);
    std::string seen;
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        child->Stop(SIGTERM, 1s);
    });
    EXPECT_TRUE(child->ReadOutput([&](std::string_view s) { seen += s; }));
    stopper.join();
    EXPECT_EQ(seen, "hi\n");
    EXPECT_EQ(child->Wait(), 128 + SIGTERM);
}

TEST_F(ProcessTest, StopsFromSeveralThreadsSignalOnce) {
    // ffmpeg ends at once, without finishing its file, on a second signal. The window's
    // recorder stop, the close and a stop by name may meet on one process: it sees one signal.
    // The script counts the signals it gets for half a second after the first.
    auto child = ChildProcess::Start(
        {{"sh", "-c",
          "echo ready; n=0; trap 'n=$((n+1))' TERM; while [ $n -eq 0 ]; do sleep 0.05; done; "
          "i=0; while [ $i -lt 10 ]; do sleep 0.05; i=$((i+1)); done; exit $n"}});
    ASSERT_NE(child, nullptr);
    std::string seen;
    ASSERT_FALSE(child->ReadOutput([&](std::string_view s) { seen += s; }, 500ms));
    ASSERT_EQ(seen, "ready\n");  // the trap is set
    // Signals close together merge while pending; these come 100 ms apart.
    std::vector<std::thread> stoppers;
    stoppers.emplace_back([&] { child->Stop(SIGTERM, 10s); });
    std::this_thread::sleep_for(100ms);
    stoppers.emplace_back([&] { child->Stop(SIGTERM, 10s); });
    std::this_thread::sleep_for(100ms);
    stoppers.emplace_back([] { StopStartedProcessNamed({"sh"}, 10s); });
    for (auto& t : stoppers) t.join();
    EXPECT_EQ(child->Wait(), 1);
}

TEST_F(ProcessTest, StartedProgramsEndWithTheProgramHoweverItEnds) {
    // The stand-in program starts a real ffmpeg recording and two scripts that note the signal
    // they get, then dies by kill -9. ffmpeg gets SIGINT and finishes its file although its
    // output pipes are gone; the Recorder gets SIGINT too, any other program SIGTERM.
    const fs::path recording = dir_ / "recording.mkv";
    struct Script {
        std::string name;
        std::string expected;
    };
    const Script scripts[] = {{"Recorder", "INT"}, {"helper", "TERM"}};
    for (const Script& script : scripts)
        WriteScript(script.name,
                    "trap 'echo INT > \"$0.signal\"; exit 0' INT\n"
                    "trap 'echo TERM > \"$0.signal\"; exit 0' TERM\n"
                    "echo ready\nexec >/dev/null 2>&1\n"
                    "while :; do sleep 0.05; done\n");
    vz::testing::StandIn program([&](int report) {
        // Threads that end one by one when the program is killed: a child that changed parent
        // at each would get a signal each time, and ffmpeg leaves at once on the second.
        for (int i = 0; i < 8; ++i)
            std::thread([] {
                for (;;) ::pause();
            }).detach();
        std::vector<std::unique_ptr<ChildProcess>> children;
        // Started from a worker that ends at once, as the program's jobs do.
        std::thread([&] {
            children.push_back(ChildProcess::Start(
                {{"ffmpeg", "-nostdin", "-re", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
                  "-c:v", "mpeg4", "-progress", "pipe:3", "-y", recording.string()},
                 {},
                 {},
                 true}));
            for (const Script& script : scripts)
                children.push_back(ChildProcess::Start({{(dir_ / script.name).string()}}));
        }).join();
        for (size_t i = 1; i < children.size(); ++i) {
            std::string seen;
            while (children[i] && seen.find("ready") == std::string::npos &&
                   !children[i]->ReadOutput([&](std::string_view s) { seen += s; }, 100ms)) {
            }
        }
        // A second recorded first; nobody reads ffmpeg's pipes from here on.
        std::string progress;
        while (children[0] && progress.find("out_time=00:00:01") == std::string::npos &&
               !children[0]->ReadOutputs([](std::string_view) {},
                                         [&](std::string_view s) { progress += s; }, 100ms)) {
        }
        vz::testing::StandIn::Report(report, "ready");
        for (;;) ::pause();  // holds its children until it is killed
    });
    ASSERT_EQ(program.ReadLine(), "ready");
    const std::vector<pid_t> started = program.Children();
    ASSERT_EQ(started.size(), 3u);
    program.Kill();
    for (pid_t pid : started) EXPECT_TRUE(vz::testing::WaitForOrphan(pid, 60s)) << pid;
    for (const Script& script : scripts)
        EXPECT_EQ(Slurp(dir_ / (script.name + ".signal")), script.expected + "\n") << script.name;
    const ProcessResult probe =
        RunProcess({{"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                     recording.string()}});
    EXPECT_EQ(probe.exit_status, 0) << probe.output;
    EXPECT_GT(std::atof(probe.output.c_str()), 0.5) << probe.output;
}

TEST_F(ProcessTest, AProgramStartedFromAWorkerOutlivesTheWorker) {
    std::unique_ptr<ChildProcess> child;
    std::thread([&] { child = ChildProcess::Start({{"sleep", "30"}}); }).join();
    ASSERT_NE(child, nullptr);
    // Running a second after its starter ended: the read runs into its deadline.
    EXPECT_FALSE(child->ReadOutput([](std::string_view) {}, 1s));
    child->Stop(SIGTERM, 5s);
    EXPECT_EQ(child->Wait(), 128 + SIGTERM);
}

TEST_F(ProcessTest, SidePipeIsReadApartFromTheOutput) {
    std::string output, side;
    auto child = ChildProcess::Start(
        {{"sh", "-c", "echo out; echo err >&2; echo side >&3; exec 3>&-; echo more"},
         {},
         {},
         true});
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->ReadOutputs([&](std::string_view s) { output += s; },
                                   [&](std::string_view s) { side += s; }));
    EXPECT_EQ(output, "out\nerr\nmore\n");
    EXPECT_EQ(side, "side\n");
    EXPECT_EQ(child->Wait(), 0);
    // Without it the child has no descriptor 3.
    EXPECT_EQ(RunProcess({{"sh", "-c", "echo x >&3"}}).exit_status, 2);
}

TEST_F(ProcessTest, ProgramStartsWithDefaultSignalsAndNoneBlocked) {
    // What this program ignores or blocks (SIGPIPE, its own signal thread's set) is not the
    // tool's: a tool that ignored SIGINT would never finish its file on a stop. Nor are the
    // signals the C library keeps for itself left ignored.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &before), 0);
    sigset_t blocked, mask_before;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &mask_before);
    const auto r = RunProcess({{"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}});
    ::pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
    ::sigaction(SIGINT, &before, nullptr);
    EXPECT_EQ(r.output, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// The process id and resident size (kB) of a started program's guardian, from /proc.
std::pair<pid_t, long> GuardianOf(pid_t program) {
    std::ifstream status("/proc/" + std::to_string(program) + "/status");
    pid_t parent = -1;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("PPid:", 0) == 0) parent = std::atoi(line.c_str() + 5);
    std::ifstream guardian_status("/proc/" + std::to_string(parent) + "/status");
    long rss_kb = -1;
    for (std::string line; std::getline(guardian_status, line);)
        if (line.rfind("VmRSS:", 0) == 0) rss_kb = std::atol(line.c_str() + 6);
    return {parent, rss_kb};
}

TEST_F(ProcessTest, TheGuardianIsASmallProgramOfItsOwnNotACopyOfThisOne) {
    // A copy of this program under each started tool would copy its page tables at each start,
    // and then every page this program writes while the tool runs.
    std::vector<char> held(256 << 20, 1);
    auto child = ChildProcess::Start({{"sleep", "30"}});
    ASSERT_NE(child, nullptr);
    const auto [guardian, rss_kb] = GuardianOf(child->Pid());
    ASSERT_GT(guardian, 1);
    EXPECT_NE(guardian, ::getpid());
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(guardian) + "/exe").filename(),
              "vz_guard");
    EXPECT_GT(rss_kb, 0);
    EXPECT_LT(rss_kb, 32 * 1024) << "while this process holds " << held.size() / 1024 << " kB";
    child->Stop(SIGTERM, 5s);
    EXPECT_EQ(child->Wait(), 128 + SIGTERM);
}

TEST_F(ProcessTest, TheGuardianIsFoundBesideTheProgramFileFirst) {
    const fs::path program = dir_ / "prog" / "Vezudidirez";
    const fs::path beside = dir_ / "prog" / "vz_guard";
    const fs::path fallback = dir_ / "build" / "vz_guard";
    fs::create_directories(program.parent_path());
    fs::create_directories(fallback.parent_path());
    auto make = [](const fs::path& p, fs::perms mode) {
        std::ofstream(p) << "#!/bin/sh\n";
        fs::permissions(p, mode);
    };
    struct Case {
        const char* what;
        bool beside, beside_executable, fallback;
        fs::path expected;
    };
    const Case cases[] = {
        {"both", true, true, true, beside},
        {"only beside", true, true, false, beside},
        {"beside, not executable", true, false, true, fallback},
        {"only the fallback", false, false, true, fallback},
        {"neither", false, false, false, {}},
    };
    for (const Case& c : cases) {
        fs::remove(beside);
        fs::remove(fallback);
        if (c.beside)
            make(beside, c.beside_executable ? fs::perms::owner_all : fs::perms::owner_read);
        if (c.fallback) make(fallback, fs::perms::owner_all);
        EXPECT_EQ(FindGuardian(program, fallback), c.expected) << c.what;
    }
    EXPECT_EQ(FindGuardian({}, fallback), fs::path()) << "no program file, no fallback file";
}

TEST(FirstSignalFor, FfmpegAndTheRecorderFinishTheirFile) {
    const std::pair<const char*, int> cases[] = {
        {"ffmpeg", SIGINT},     {"/usr/bin/ffmpeg", SIGINT}, {"/opt/vz/Recorder", SIGINT},
        {"Recorder2", SIGTERM}, {"ffprobe", SIGTERM},        {"yt-dlp", SIGTERM}};
    for (const auto& [name, signal] : cases) EXPECT_EQ(FirstSignalFor(name), signal) << name;
}

}  // namespace
}  // namespace vz
