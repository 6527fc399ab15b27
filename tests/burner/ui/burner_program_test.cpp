// The Burner program itself under Xvfb: one copy per user, and SIGTERM ends it cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../burner_test_support.h"

// Declared so that Start passes the test's own environment to the spawned program, including the
// XDG_RUNTIME_DIR and BURNER_STDIO_DRIVES values set by setenv just before.
extern char** environ;

namespace vz {
namespace {

using testing::TempDir;

std::filesystem::path BurnerProgram() { return VZ_BURNER_PATH; }

// Spawns the program with no arguments and its standard error sent to /dev/null; returns -1 when
// posix_spawn fails, which the callers' ASSERT_GT catches.
pid_t Start(const std::filesystem::path& program) {
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

// The exit status once the process has ended within the limit; -1 while it still runs.
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG the call returns at once, and a status comes back only once this pid has
        // ended and been reaped; otherwise the loop polls every 20 ms until the deadline.
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Lists every window under the X root and looks for the burner's title in quotes, so a title that
// only contains those words elsewhere does not count.
bool WindowShown() {
    return testing::RunTool({"xwininfo", "-root", "-tree"}).find("\"Vezudidirez DVD Burner\"") !=
           std::string::npos;
}

TEST(BurnerProgram, SecondCopyEndsAndSigtermClosesTheFirst) {
    const auto program = BurnerProgram();
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    TempDir dir;
    // A fresh temporary runtime folder keeps this test's guard socket apart from any copy the user
    // already runs, and setenv changes environ before either Start.
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    setenv("BURNER_STDIO_DRIVES", (dir / "disc.iso").c_str(), 1);

    const pid_t first = Start(program);
    ASSERT_GT(first, 0);
    // Up and listening: its guard's socket is there and its window is on the screen.
    const auto socket = dir / "RivovudevurAZ.sock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls every 50 ms for up to 15 s until both the socket and the window exist; the asserts
    // after the loop turn a timeout into a failure.
    while (!(std::filesystem::exists(socket) && WindowShown()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(socket));
    ASSERT_TRUE(WindowShown());

    const pid_t second = Start(program);
    ASSERT_GT(second, 0);
    // The second copy must end by itself with status 0 within 10 s, leaving the first one running.
    const int second_status = WaitForExit(second, std::chrono::seconds(10));
    ASSERT_NE(second_status, -1) << "the second copy keeps running";
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
    EXPECT_EQ(WaitForExit(first, std::chrono::seconds(0)), -1) << "the first copy goes on";

    kill(first, SIGTERM);
    const int first_status = WaitForExit(first, std::chrono::seconds(10));
    // When SIGTERM did not work, the first copy is killed and reaped here, before the assert below
    // returns from the test, so no copy outlives it.
    if (first_status == -1) kill(first, SIGKILL), waitpid(first, nullptr, 0);
    ASSERT_NE(first_status, -1) << "SIGTERM did not end the program";
    EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0) << first_status;
    unsetenv("BURNER_STDIO_DRIVES");
}

}  // namespace
}  // namespace vz
