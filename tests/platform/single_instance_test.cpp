/*
 * Tests SingleInstanceGuard, which makes one running copy per event name. The first guard to
 * Acquire holds a lock file and serves a socket named after the event in a runtime folder. Later
 * guards are refused, and AskFirstToShow connects to that socket so the first copy's callback
 * runs. The fixture redirects the runtime folder to a temporary one. Other cases cover asks that
 * must time out, names that must be refused, a killed holder's leftover socket, and fallback
 * folders when XDG_RUNTIME_DIR is unset. They also check that HeldByAnother tells a held lock
 * apart from having no usable folder.
 */
#include "platform/single_instance.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "tests/support/temp_dir.h"

namespace vz {
namespace {

using Clock = std::chrono::steady_clock;
using vz::testing::TempDir;
namespace fs = std::filesystem;

class SingleInstance : public ::testing::Test {
  protected:
    void SetUp() override { SingleInstanceGuard::SetRuntimeDirForTesting(dir_.path().string()); }
    // An empty folder restores the normal lookup for later tests.
    void TearDown() override { SingleInstanceGuard::SetRuntimeDirForTesting(""); }

    // A socket bound at path that nobody serves: it accepts into its queue and never answers.
    static int BindSilentListener(const fs::path& path) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        // With a backlog of 4, a client's connect completes into the queue while nothing ever
        // accepts or answers; -1 on failure lets the caller assert.
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    TempDir dir_;
};

TEST_F(SingleInstance, SecondGuardIsRefusedAndBringsTheFirstForward) {
    std::atomic<int> shown{0};
    // Held by pointer so it can be destroyed mid-test with reset.
    auto first = std::make_unique<SingleInstanceGuard>("MyVeryUniqEvent_762158");
    ASSERT_TRUE(first->Acquire([&] { ++shown; }));
    EXPECT_TRUE(fs::exists(dir_ / "MyVeryUniqEvent_762158.lock"));
    EXPECT_TRUE(fs::is_socket(dir_ / "MyVeryUniqEvent_762158.sock"));

    SingleInstanceGuard second("MyVeryUniqEvent_762158");
    EXPECT_FALSE(second.Acquire([] { ADD_FAILURE() << "second copy asked to show"; }));
    EXPECT_TRUE(second.AskFirstToShow());
    // Each ask runs the first copy's callback once, so two asks make shown 2.
    EXPECT_TRUE(second.AskFirstToShow());
    EXPECT_EQ(shown, 2);

    // Another event name is another program.
    SingleInstanceGuard burner("RivovudevurAZ");
    EXPECT_TRUE(burner.Acquire({}));

    // Once the first copy ends, the next one takes over.
    first.reset();
    // Destroying the holder removes its socket file and frees the lock for the third guard.
    EXPECT_FALSE(fs::exists(dir_ / "MyVeryUniqEvent_762158.sock"));
    SingleInstanceGuard third("MyVeryUniqEvent_762158");
    EXPECT_TRUE(third.Acquire({}));
}

TEST_F(SingleInstance, AskingWithoutAFirstCopyFailsWithinTheTimeLimit) {
    SingleInstanceGuard lone("MyVeryUniqEvent_762158");
    auto start = Clock::now();
    EXPECT_FALSE(lone.AskFirstToShow());
    // The ask must give up within a bounded time rather than wait for an answer.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(SingleInstance, AskingAFirstCopyThatNeverAnswersFailsWithinTheTimeLimit) {
    int fd = BindSilentListener(dir_ / "Ev.sock");
    ASSERT_GE(fd, 0);
    SingleInstanceGuard second("Ev");
    auto start = Clock::now();
    EXPECT_FALSE(second.AskFirstToShow());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    close(fd);
}

TEST_F(SingleInstance, SilentClientDoesNotBlockLaterRequests) {
    std::atomic<int> shown{0};
    SingleInstanceGuard first("Ev");
    ASSERT_TRUE(first.Acquire([&] { ++shown; }));
    int idle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (dir_ / "Ev.sock").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // This client stays connected with a partial request; the next ask must still be answered, so
    // one stalled client cannot hold up the server.
    ASSERT_EQ(send(idle, "sh", 2, 0), 2);  // half a request, then nothing

    SingleInstanceGuard second("Ev");
    EXPECT_TRUE(second.AskFirstToShow());
    EXPECT_EQ(shown, 1);
    close(idle);
}

TEST_F(SingleInstance, UnusableEventNamesAreRefused) {
    // The last name is built with a length of 3 so that it keeps its embedded NUL; every name must
    // be refused and nothing created in the folder.
    const std::string names[] = {"", "../escape", "a/b", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        SingleInstanceGuard guard(name);
        EXPECT_FALSE(guard.Acquire({})) << name;
    }
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

// Ends a forked child whatever happens to the test.
struct Child {
    pid_t pid = -1;
    // Kills and reaps the child even when an assertion returns early; the test sets pid to -1
    // after reaping it itself, so the child is not killed twice.
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Gives nullopt when nothing arrives within the timeout or the read fails, so a stuck child fails
// the comparison instead of hanging the test.
std::optional<char> ReadByte(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    char c;
    if (poll(&p, 1, timeout_ms) == 1 && read(fd, &c, 1) == 1) return c;
    return std::nullopt;
}

TEST_F(SingleInstance, LockExcludesAnotherProcessAndItsCrashLeavesNothingInTheWay) {
    int to_parent[2];
    ASSERT_EQ(pipe(to_parent), 0);
    Child child;
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
        // The first copy: reports "ready", then "shown" for each request, until killed.
        close(to_parent[0]);
        int out = to_parent[1];
        SingleInstanceGuard guard("MyVeryUniqEvent_762158");
        // Reports 'R' when it holds the lock and 'F' otherwise; each show request writes 'S'.
        char state = guard.Acquire([out] { (void)!write(out, "S", 1); }) ? 'R' : 'F';
        (void)!write(out, &state, 1);
        // Keeps holding the lock until the parent's SIGKILL.
        for (;;) pause();
    }
    close(to_parent[1]);
    ASSERT_EQ(ReadByte(to_parent[0], 5000), 'R');

    {
        // Scoped so this guard is gone before the holder is killed.
        SingleInstanceGuard second("MyVeryUniqEvent_762158");
        EXPECT_FALSE(second.Acquire([] {}));
        EXPECT_TRUE(second.AskFirstToShow());
        EXPECT_EQ(ReadByte(to_parent[0], 5000), 'S');
    }

    // The first copy dies without cleaning up: its socket file stays behind.
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    // Already reaped, so the Child destructor must not signal this pid.
    child.pid = -1;
    close(to_parent[0]);
    ASSERT_TRUE(fs::is_socket(dir_ / "MyVeryUniqEvent_762158.sock"));

    std::atomic<int> shown{0};
    SingleInstanceGuard next("MyVeryUniqEvent_762158");
    // The leftover socket from the killed copy must not block taking over, and the new holder must
    // be reachable through it.
    ASSERT_TRUE(next.Acquire([&] { ++shown; }));
    SingleInstanceGuard asker("MyVeryUniqEvent_762158");
    EXPECT_TRUE(asker.AskFirstToShow());
    EXPECT_EQ(shown, 1);
}

TEST(SingleInstanceFallback, UsesAPrivateFolderUnderTmpWithoutXdgRuntimeDir) {
    std::optional<std::string> old;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) old = v;
    unsetenv("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR unset and no override, the guard has to fall back to /tmp/<uid>.
    SingleInstanceGuard::SetRuntimeDirForTesting("");
    const std::string name = "vz-fallback-test-" + std::to_string(getpid());
    const fs::path folder = "/tmp/" + std::to_string(getuid());
    const bool folder_was_there = fs::exists(folder);
    {
        SingleInstanceGuard guard(name);
        EXPECT_TRUE(guard.Acquire({}));
        struct stat st;
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, getuid());
        // No permission bits for group or others.
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_TRUE(fs::exists(folder / (name + ".lock")));
        SingleInstanceGuard second(name);
        EXPECT_FALSE(second.Acquire({}));
        EXPECT_TRUE(second.AskFirstToShow());
    }
    fs::remove(folder / (name + ".lock"));
    std::error_code ec;
    // Removes the folder only if this test made it; a non-empty folder fails quietly into ec
    // instead of throwing.
    if (!folder_was_there) fs::remove(folder, ec);  // only when empty
    if (old) setenv("XDG_RUNTIME_DIR", old->c_str(), 1);
}

// Another local user made /tmp/<uid> first: the copy neither ends as if another ran nor uses
// that folder; it takes a private folder under its home folder and says why.
TEST(SingleInstanceFallback, AnotherUsersTmpFolderGivesWayToAPrivateFolderAtHome) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as two users takes root; CI runs as root";
    // An unused user id whose /tmp folder "another user" (root here) made first.
    uid_t uid = 40000 + static_cast<uid_t>(getpid() % 20000);
    while (fs::exists("/tmp/" + std::to_string(uid))) ++uid;
    const fs::path taken = "/tmp/" + std::to_string(uid);
    // Made by root with mode 0755, so to the child it is a folder owned by someone else.
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    TempDir home;
    // The child, after dropping to uid, must be able to create .cache under this home.
    ASSERT_EQ(chown(home.path().c_str(), uid, uid), 0);
    int err[2];
    ASSERT_EQ(pipe(err), 0);

    Child child;
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
        // The child's stderr goes into the pipe so the parent can check the explanation it prints.
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        unsetenv("XDG_RUNTIME_DIR");
        setenv("HOME", home.path().c_str(), 1);
        SingleInstanceGuard::SetRuntimeDirForTesting("");
        // Groups are changed first, while still root; after setuid they could no longer be
        // dropped. Exit codes 10 and 1 to 5 name the step that failed.
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(10);
        const std::string name = "vz-home-fallback";
        SingleInstanceGuard first(name);
        if (!first.Acquire({})) _exit(1);
        const fs::path run = home.path() / ".cache" / "Vezudidirez" / "run";
        struct stat st;
        // The home fallback must be a real folder owned by uid with no group or other access.
        if (lstat(run.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
            (st.st_mode & 077) != 0)
            _exit(2);
        if (!fs::exists(run / (name + ".lock"))) _exit(3);
        SingleInstanceGuard second(name);
        // The second guard must see the lock as held by a copy, not as an unusable folder.
        if (second.Acquire({}) || !second.HeldByAnother()) _exit(4);  // a copy holds it
        if (!second.AskFirstToShow()) _exit(5);
        _exit(0);
    }
    close(err[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    child.pid = -1;
    std::string said;
    char buf[512];
    // Reads until end of file, which comes once the child has exited, since the parent closed its
    // own write end.
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, n);
    close(err[0]);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child step " << status;
    EXPECT_NE(said.find(taken.string()), std::string::npos) << said;
    EXPECT_NE(said.find("another user"), std::string::npos) << said;
    EXPECT_NE(said.find((home.path() / ".cache/Vezudidirez/run").string()), std::string::npos)
        << said;
    // The other user's folder must stay empty.
    EXPECT_TRUE(fs::is_empty(taken));  // nothing went into the other user's folder
    fs::remove(taken);
}

TEST(SingleInstanceFallback, NoUsableFolderIsNotAnotherCopy) {
    // A folder under /proc/self cannot be created, so Acquire fails without any copy holding the
    // lock.
    SingleInstanceGuard::SetRuntimeDirForTesting("/proc/self/no-such-folder");
    SingleInstanceGuard guard("vz-no-folder");
    EXPECT_FALSE(guard.Acquire({}));
    EXPECT_FALSE(guard.HeldByAnother());
    SingleInstanceGuard::SetRuntimeDirForTesting("");
}

}  // namespace
}  // namespace vz
