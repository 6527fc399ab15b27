#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace vz {

struct detail::ProcessState {
    std::mutex mutex;
    std::condition_variable reaped_cv;
    pid_t pid = -1;  // the guardian: waited for, and the id of the process group
    int out_fd = -1;
    int side_fd = -1;    // descriptor 3 of the child, when asked for
    int wake_read = -1;  // Stop() writes to wake_write so a blocked reader returns
    int wake_write = -1;
    bool reaped = false;
    bool stopping = false;
    int exit_status = -1;
    std::string name;  // base name of argv[0]

    ~ProcessState() {
        for (int fd : {out_fd, side_fd, wake_read, wake_write})
            if (fd >= 0) ::close(fd);
    }
};

using detail::ProcessState;

namespace {

std::mutex g_registry_mutex;
std::set<std::shared_ptr<ProcessState>> g_registry;

int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool IsExecutableFile(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Resolves argv[0]: a name with a '/' is used as given; otherwise the preferred folders are
// searched first and then PATH.
std::string ResolveProgram(const ProcessSpec& spec) {
    const std::string& prog = spec.argv.front();
    if (prog.find('/') != std::string::npos) return prog;
    for (const auto& dir : spec.search_first) {
        auto candidate = dir / prog;
        if (IsExecutableFile(candidate)) return candidate.string();
    }
    const char* path = ::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        std::filesystem::path candidate =
            std::filesystem::path(dir.empty() ? "." : std::string(dir)) / prog;
        if (IsExecutableFile(candidate)) return candidate.string();
    }
    return {};
}

std::string BaseName(const std::string& program) {
    auto slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

// One child to start, prepared before the fork: between fork and exec nothing may allocate or
// take a lock (other threads may hold them), so everything is ready beforehand.
struct SpawnRequest {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* working_dir = nullptr;  // nullptr: the current folder
    int fds[4] = {-1, -1, -1, -1};      // become descriptors 0.. of the child
    int fd_count = 0;
    int stop_signal = SIGTERM;
};

// What the forked processes tell the starting thread on the report pipe (close-on-exec, so it
// reaches end of file once the program runs).
struct SpawnReport {
    enum Kind : int { kProgramPid, kError } kind;
    int value;
};

void Tell(int fd, SpawnReport::Kind kind, int value) {
    const SpawnReport report{kind, value};
    [[maybe_unused]] auto w = ::write(fd, &report, sizeof report);
}

[[noreturn]] void Fail(int report_fd, int error) {
    Tell(report_fd, SpawnReport::kError, error);
    ::_exit(127);
}

void CloseFrom(unsigned first, unsigned last) {
    if (first > last) return;
    if (::close_range(first, last, 0) == 0) return;
    // Kernels before 5.9: one by one, up to the descriptor limit.
    struct rlimit limit {};
    unsigned end = last;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur - 1 < end)
        end = static_cast<unsigned>(limit.rlim_cur - 1);
    for (unsigned fd = first; fd <= end; ++fd) ::close(static_cast<int>(fd));
}

// Ends the guardian the way its program ended, so its wait status is the program's.
[[noreturn]] void EndAsProgramDid(int status) {
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    const struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);  // a crashed tool leaves no core of this program
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(sig, &defaults, nullptr);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, sig);
    ::kill(::getpid(), sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + sig);
}

// The guardian: a forked copy of this program, single-threaded, that starts the program and
// stays its parent until it ends. Everything here is async-signal-safe.
//
// The kernel sends a parent-death signal each time a child changes parent: when the thread
// that forked it ends (the child moves to another thread of this program) and again when that
// thread ends. A program killed with many threads would give its child several signals, and
// ffmpeg takes a second SIGINT as "leave at once", without finishing its file. The guardian's
// only thread ends after the program has, so the program gets its stop signal once: from the
// guardian, when the guardian learns that this program has gone.
[[noreturn]] void RunGuardian(const SpawnRequest& r, int report_pipe, pid_t owner) {
    const int n = r.fd_count;
    // Every descriptor kept is first lifted above the ones handed on, so placing one never
    // overwrites another that is still to be placed.
    const int report_fd = ::fcntl(report_pipe, F_DUPFD_CLOEXEC, n);
    if (report_fd < 0) ::_exit(127);
    if (::setpgid(0, 0) != 0) Fail(report_fd, errno);
    // All signals stay blocked (the starting thread blocked them for the fork); SIGHUP comes
    // whenever the guardian changes parent, SIGCHLD when the program ends.
    if (::prctl(PR_SET_PDEATHSIG, SIGHUP) != 0) Fail(report_fd, errno);
    if (::getppid() != owner) ::_exit(127);  // this program ended before the line above
    int lifted[4];
    for (int i = 0; i < n; ++i) {
        lifted[i] = ::fcntl(r.fds[i], F_DUPFD_CLOEXEC, n);
        if (lifted[i] < 0) Fail(report_fd, errno);
    }
    for (int i = 0; i < n; ++i)
        if (::dup2(lifted[i], i) < 0) Fail(report_fd, errno);
    // Nothing but the child's own descriptors crosses over, whatever other threads have open.
    CloseFrom(static_cast<unsigned>(n), static_cast<unsigned>(report_fd) - 1);
    CloseFrom(static_cast<unsigned>(report_fd) + 1, ~0U);
    if (r.working_dir && ::chdir(r.working_dir) != 0) Fail(report_fd, errno);
    // Default dispositions: an ignored SIGPIPE or SIGINT of this program must not reach the tool,
    // and an ignored SIGCHLD would hide the program's end from the guardian.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &defaults, nullptr);

    const pid_t guardian = ::getpid();
    // vfork: the guardian is a copy of this program, and the child needs none of it until exec.
    const pid_t child = ::vfork();
    if (child < 0) Fail(report_fd, errno);
    if (child == 0) {
        // Its parent, the guardian, has one thread and ends only after it: one signal at most.
        if (::prctl(PR_SET_PDEATHSIG, r.stop_signal) != 0) Fail(report_fd, errno);
        if (::getppid() != guardian) ::_exit(127);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(r.program, r.argv, r.envp);
        Fail(report_fd, errno);
    }
    Tell(report_fd, SpawnReport::kProgramPid, child);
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
            // This program has ended (a thread ending leaves the parent process the same).
            stopped = true;
            ::killpg(guardian, r.stop_signal);  // the group: the program and what it started
        }
        int status;
        if (::waitpid(child, &status, WNOHANG) == child) EndAsProgramDid(status);
    }
}

struct Spawned {
    pid_t guardian = -1;
    pid_t program = -1;
    int error = 0;
};

// Starts the guardian and through it the program; returns once the program runs or has failed
// to start.
Spawned Spawn(const SpawnRequest& r) {
    Spawned result;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    // The guardian starts with every signal blocked: no handler of this program may run in it.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t owner = ::getpid();
    const pid_t guardian = ::fork();
    if (guardian == 0) RunGuardian(r, report[1], owner);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(report[1]);
    if (guardian < 0) {
        ::close(report[0]);
        result.error = fork_error;
        return result;
    }
    SpawnReport got{};
    ssize_t n;
    for (;;) {
        do {
            n = ::read(report[0], &got, sizeof got);
        } while (n < 0 && errno == EINTR);
        if (n != sizeof got) break;
        if (got.kind == SpawnReport::kProgramPid) result.program = got.value;
        if (got.kind == SpawnReport::kError) result.error = got.value;
    }
    ::close(report[0]);
    if (result.program > 0 && result.error == 0) {
        result.guardian = guardian;
        return result;
    }
    if (result.error == 0) result.error = ECHILD;
    int status;
    while (::waitpid(guardian, &status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace

int FirstSignalFor(const std::string& program) {
    // ffmpeg finishes the file it is writing on SIGINT, and so does the Recorder, whose last
    // step is "exec ffmpeg"; the others end on SIGTERM.
    const std::string name = BaseName(program);
    return name.find("ffmpeg") != std::string::npos || name == "Recorder" ? SIGINT : SIGTERM;
}

ChildProcess::ChildProcess() : state_(std::make_shared<ProcessState>()) {}

std::unique_ptr<ChildProcess> ChildProcess::Start(const ProcessSpec& spec, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<ChildProcess> {
        if (error) *error = why;
        return nullptr;
    };
    if (spec.argv.empty() || spec.argv.front().empty()) return fail("no program given");
    std::string program = ResolveProgram(spec);
    if (program.empty()) return fail("program not found: " + spec.argv.front());

    // Every descriptor of ours is close-on-exec: the child gets only those it is given.
    int out[2] = {-1, -1}, side[2] = {-1, -1}, wake[2] = {-1, -1};
    int null_fd = -1;
    auto close_all = [&] {
        for (int fd : {out[0], out[1], side[0], side[1], wake[0], wake[1], null_fd})
            if (fd >= 0) ::close(fd);
    };
    if (::pipe2(out, O_CLOEXEC) != 0 || (spec.side_pipe && ::pipe2(side, O_CLOEXEC) != 0) ||
        ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int err = errno;
        close_all();
        return fail(std::string("pipe: ") + std::strerror(err));
    }
    null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) {
        const int err = errno;
        close_all();
        return fail(std::string("/dev/null: ") + std::strerror(err));
    }

    std::vector<char*> args;
    args.reserve(spec.argv.size() + 1);
    for (const auto& a : spec.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string working_dir = spec.working_dir.string();

    SpawnRequest request;
    request.program = program.c_str();
    request.argv = args.data();
    request.envp = environ;
    request.working_dir = working_dir.empty() ? nullptr : working_dir.c_str();
    request.fds[0] = null_fd;
    request.fds[1] = out[1];
    request.fds[2] = out[1];
    request.fd_count = 3;
    if (spec.side_pipe) request.fds[request.fd_count++] = side[1];
    request.stop_signal = FirstSignalFor(program);
    const Spawned spawned = Spawn(request);
    ::close(null_fd);
    ::close(out[1]);
    if (side[1] >= 0) ::close(side[1]);
    null_fd = out[1] = side[1] = -1;
    if (spawned.guardian < 0) {
        close_all();
        return fail("cannot start " + program + ": " + std::strerror(spawned.error));
    }

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = spawned.program;
    child->state_->pid = spawned.guardian;
    child->state_->out_fd = out[0];
    child->state_->side_fd = side[0];
    child->state_->wake_read = wake[0];
    child->state_->wake_write = wake[1];
    child->state_->name = BaseName(program);
    {
        std::lock_guard lock(g_registry_mutex);
        g_registry.insert(child->state_);
    }
    return child;
}

ChildProcess::~ChildProcess() {
    {
        std::lock_guard lock(g_registry_mutex);
        g_registry.erase(state_);
    }
    bool running;
    {
        std::lock_guard lock(state_->mutex);
        running = !state_->reaped;
    }
    if (running) Stop(FirstSignalFor(state_->name));
    Wait();
}

bool ChildProcess::ReadOutput(const std::function<void(std::string_view)>& on_chunk,
                              std::chrono::milliseconds deadline) {
    return ReadOutputs(on_chunk, {}, deadline);
}

bool ChildProcess::ReadOutputs(const std::function<void(std::string_view)>& on_output,
                               const std::function<void(std::string_view)>& on_side,
                               std::chrono::milliseconds deadline) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + deadline;
    char buf[16384];
    int fds[2] = {state_->out_fd, state_->side_fd};
    const std::function<void(std::string_view)>* sinks[2] = {&on_output, &on_side};
    // Reads what one pipe holds; false once every writer has closed it.
    auto read_one = [&](int i) {
        ssize_t got;
        do {
            got = ::read(fds[i], buf, sizeof buf);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return false;
        if (*sinks[i]) (*sinks[i])(std::string_view(buf, static_cast<size_t>(got)));
        return true;
    };
    for (;;) {
        if (fds[0] < 0 && fds[1] < 0) return true;
        int timeout_ms = -1;
        if (deadline.count() > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return false;
            timeout_ms = static_cast<int>(left.count());
        }
        // A closed pipe's slot gets -1, which poll passes over.
        pollfd p[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {state_->wake_read, POLLIN, 0}};
        int n = ::poll(p, 3, timeout_ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        if (n == 0) return false;
        bool read_any = false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            read_any = true;
            if (!read_one(i)) fds[i] = -1;
        }
        if (read_any) continue;
        if (p[2].revents & POLLIN) {
            // Stop() was called; drain what is already buffered and return.
            for (int i = 0; i < 2; ++i) {
                while (fds[i] >= 0) {
                    pollfd q{fds[i], POLLIN, 0};
                    if (::poll(&q, 1, 0) <= 0 || !(q.revents & POLLIN)) break;
                    if (!read_one(i)) break;
                }
            }
            return true;
        }
    }
}

namespace {

// Reaps the child if it has ended (or waits for it when block is set). Handles another thread
// reaping it first.
void Reap(ProcessState& impl, bool block) {
    {
        std::lock_guard lock(impl.mutex);
        if (impl.reaped) return;
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(impl.pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    std::unique_lock lock(impl.mutex);
    if (r == impl.pid) {
        impl.reaped = true;
        impl.exit_status = DecodeStatus(status);
        impl.reaped_cv.notify_all();
    } else if (r < 0 && errno == ECHILD && block) {
        impl.reaped_cv.wait(lock, [&] { return impl.reaped; });
    }
}

bool IsReaped(ProcessState& impl) {
    std::lock_guard lock(impl.mutex);
    return impl.reaped;
}

}  // namespace

namespace {

void StopState(ProcessState& state, int first_signal, std::chrono::milliseconds grace) {
    {
        std::lock_guard lock(state.mutex);
        const bool signalled = state.stopping;
        state.stopping = true;
        char c = 1;
        [[maybe_unused]] auto w = ::write(state.wake_write, &c, 1);
        if (state.reaped) return;
        // The first signal goes once: ffmpeg takes a second one as "end at once" and leaves its
        // file without the trailer (an AVI without index, an empty MP3). A later Stop only
        // waits, and kills after its own grace period.
        // A zombie keeps its pid until reaped, so the group id cannot belong to anyone else yet.
        if (!signalled) ::killpg(state.pid, first_signal);
    }
    const auto end = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < end) {
        Reap(state, false);
        if (IsReaped(state)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        std::lock_guard lock(state.mutex);
        if (!state.reaped) ::killpg(state.pid, SIGKILL);
    }
    Reap(state, true);
}

}  // namespace

void ChildProcess::Stop(int first_signal, std::chrono::milliseconds grace) {
    StopState(*state_, first_signal, grace);
}

int ChildProcess::Wait() {
    Reap(*state_, true);
    std::lock_guard lock(state_->mutex);
    return state_->exit_status;
}

ProcessResult RunProcess(const ProcessSpec& spec, std::chrono::milliseconds time_limit,
                         const std::function<void(std::string_view)>& on_chunk) {
    ProcessResult result;
    auto child = ChildProcess::Start(spec);
    if (!child) return result;
    result.started = true;
    bool finished = child->ReadOutput(
        [&](std::string_view chunk) {
            result.output.append(chunk);
            if (on_chunk) on_chunk(chunk);
        },
        time_limit);
    if (!finished) {
        result.timed_out = true;
        child->Stop(FirstSignalFor(spec.argv.front()));
    }
    result.exit_status = child->Wait();
    return result;
}

std::string RunProcessAndCapture(const std::vector<std::string>& argv) {
    return RunProcess(ProcessSpec{argv, {}, {}}).output;
}

void StopAllStartedProcesses(std::chrono::milliseconds grace) {
    std::vector<std::shared_ptr<ProcessState>> running;
    {
        std::lock_guard lock(g_registry_mutex);
        running.assign(g_registry.begin(), g_registry.end());
    }
    // Stop them side by side so the grace periods do not add up.
    std::vector<std::thread> stoppers;
    for (auto& state : running) {
        if (IsReaped(*state)) continue;
        stoppers.emplace_back(
            [state, grace] { StopState(*state, FirstSignalFor(state->name), grace); });
    }
    for (auto& t : stoppers) t.join();
}

bool StopStartedProcessNamed(const std::vector<std::string>& names,
                             std::chrono::milliseconds grace) {
    std::shared_ptr<ProcessState> target;
    {
        std::lock_guard lock(g_registry_mutex);
        for (const auto& state : g_registry) {
            if (IsReaped(*state)) continue;
            if (std::any_of(names.begin(), names.end(), [&](const std::string& n) {
                    return state->name.find(n) != std::string::npos;
                })) {
                target = state;
                break;
            }
        }
    }
    if (!target) return false;
    StopState(*target, FirstSignalFor(target->name), grace);
    return true;
}

std::vector<std::string> RunningStartedProcesses() {
    std::vector<std::string> names;
    std::lock_guard lock(g_registry_mutex);
    for (const auto& state : g_registry) {
        Reap(*state, false);
        if (!IsReaped(*state)) names.push_back(state->name);
    }
    return names;
}

}  // namespace vz
