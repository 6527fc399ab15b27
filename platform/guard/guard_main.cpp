// vz_guard: runs one outside program for Vezudidirez (or Burner) and stays its parent until it
// ends, so that the program gets its stop signal once when its owner has gone, however the owner
// ended. platform/process starts it; nobody runs it by hand:
//
//   vz_guard OWNER STOP_SIGNAL FD_COUNT WORKING_DIR PROGRAM ARGV0 [ARGS...]
//
// OWNER is the process id of the starter, STOP_SIGNAL the signal the program gets when the owner
// has gone, WORKING_DIR the folder it runs in ("" for the guard's own), PROGRAM the file to run
// and ARGV0... its argument vector. Descriptors 0 to FD_COUNT-1 become the program's; descriptor
// FD_COUNT is the report pipe, on which the guard writes one int: the program's process id once
// it runs, or minus the error that kept it from starting. The guard is started in a process group
// of its own, which the program shares, with every signal blocked; it ends the way the program
// ended, so its wait status is the program's.
//
// The kernel sends a parent-death signal each time a child changes parent: when the thread that
// started it ends (the child moves to another thread of the owner) and again when that thread
// ends. A program killed with many threads would give its child several signals, and ffmpeg takes
// a second SIGINT as "leave at once", without finishing its file. The guard has one thread and
// ends only after the program has, so the program gets its stop signal once: from the guard, when
// the guard learns that its owner has gone.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

extern char** environ;

namespace {

constexpr int kMaxHandedDescriptors = 8;

void Tell(int report_fd, int value) {
    [[maybe_unused]] auto w = ::write(report_fd, &value, sizeof value);
}

[[noreturn]] void Fail(int report_fd, int error) {
    Tell(report_fd, -error);
    ::_exit(127);
}

bool ParseInt(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

void CloseFrom(unsigned first) {
    if (::close_range(first, ~0U, 0) == 0) return;
    // Kernels before 5.9: one by one, up to the descriptor limit.
    struct rlimit limit {};
    unsigned end = 65535;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        end = static_cast<unsigned>(limit.rlim_cur - 1);
    for (unsigned fd = first; fd <= end; ++fd) ::close(static_cast<int>(fd));
}

// Every signal to its default action: an ignored SIGPIPE or SIGINT of the owner must not reach
// the program, and an ignored SIGCHLD would hide the program's end. The kernel call, because the C
// library's sigaction refuses the signals it keeps for itself, which posix_spawn leaves ignored
// and an exec would hand on so.
void DefaultDispositions() {
    // The kernel's struct sigaction, all zero: SIG_DFL, no flags, an empty mask.
    const unsigned long defaults[4] = {};
    constexpr unsigned long kKernelSignalSetSize = 8;  // 64 signals
    for (int sig = 1; sig <= 64; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::syscall(SYS_rt_sigaction, sig, defaults, nullptr, kKernelSignalSetSize);
}

// Ends the guard the way its program ended.
[[noreturn]] void EndAsProgramDid(int status) {
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    const struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);  // a crashed program leaves no core of the guard
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, sig);
    ::kill(::getpid(), sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + sig);
}

}  // namespace

int main(int argc, char** argv) {
    long owner = 0, stop_signal = 0, fd_count = 0;
    if (argc < 7 || !ParseInt(argv[1], 1, INT_MAX, &owner) ||
        !ParseInt(argv[2], 1, NSIG - 1, &stop_signal) ||
        !ParseInt(argv[3], 0, kMaxHandedDescriptors, &fd_count))
        return 127;
    const char* working_dir = argv[4];
    const char* program = argv[5];
    char** program_argv = argv + 6;
    const int n = static_cast<int>(fd_count);
    const int report_fd = n;
    sigset_t all;
    ::sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);  // the starter blocks them already

    // The report pipe closes when the program runs; nothing else the starter had open crosses
    // over, whatever its other threads had open.
    if (::fcntl(report_fd, F_SETFD, FD_CLOEXEC) != 0) return 127;
    CloseFrom(static_cast<unsigned>(report_fd) + 1);
    // SIGHUP comes whenever the guard changes parent, SIGCHLD when the program ends; both stay
    // blocked, as every signal does, and are taken by sigwaitinfo.
    if (::prctl(PR_SET_PDEATHSIG, SIGHUP) != 0) Fail(report_fd, errno);
    if (::getppid() != owner) ::_exit(127);  // the owner ended before the line above
    if (working_dir[0] != '\0' && ::chdir(working_dir) != 0) Fail(report_fd, errno);
    DefaultDispositions();

    const pid_t guard = ::getpid();
    const pid_t child = ::vfork();
    if (child < 0) Fail(report_fd, errno);
    if (child == 0) {
        // Its parent, the guard, has one thread and ends only after it: one signal at most.
        if (::prctl(PR_SET_PDEATHSIG, static_cast<int>(stop_signal)) != 0) Fail(report_fd, errno);
        if (::getppid() != guard) ::_exit(127);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program, program_argv, environ);
        Fail(report_fd, errno);
    }
    Tell(report_fd, child);
    for (int fd = 0; fd < n; ++fd) ::close(fd);  // the program's pipes close with the program
    ::close(report_fd);

    sigset_t waited;
    ::sigemptyset(&waited);
    ::sigaddset(&waited, SIGCHLD);
    ::sigaddset(&waited, SIGHUP);
    bool stopped = false;
    for (;;) {
        const int sig = ::sigwaitinfo(&waited, nullptr);
        if (sig == SIGHUP && !stopped && ::getppid() != owner) {
            // The owner has ended (a thread ending leaves the parent process the same).
            stopped = true;
            ::killpg(guard, static_cast<int>(stop_signal));  // the program and what it started
        }
        int status;
        if (::waitpid(child, &status, WNOHANG) == child) EndAsProgramDid(status);
    }
}
