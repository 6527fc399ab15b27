#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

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

}  // namespace
}  // namespace vz
