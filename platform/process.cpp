#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
    pid_t pid = -1;
    int out_fd = -1;
    int wake_read = -1;  // Stop() writes to wake_write so a blocked reader returns
    int wake_write = -1;
    bool reaped = false;
    bool stopping = false;
    int exit_status = -1;
    std::string name;  // base name of argv[0]

    ~ProcessState() {
        for (int fd : {out_fd, wake_read, wake_write})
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

int FirstSignalFor(const std::string& name) {
    // ffmpeg finishes the file it is writing on SIGINT; the others end on SIGTERM.
    return name.find("ffmpeg") != std::string::npos ? SIGINT : SIGTERM;
}

}  // namespace

ChildProcess::ChildProcess() : state_(std::make_shared<ProcessState>()) {}

std::unique_ptr<ChildProcess> ChildProcess::Start(const ProcessSpec& spec, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<ChildProcess> {
        if (error) *error = why;
        return nullptr;
    };
    if (spec.argv.empty() || spec.argv.front().empty()) return fail("no program given");
    std::string program = ResolveProgram(spec);
    if (program.empty()) return fail("program not found: " + spec.argv.front());

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return fail(std::string("pipe: ") + std::strerror(errno));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // Nothing but the child's own pipe crosses over, whatever other threads have open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!spec.working_dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, spec.working_dir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigfillset(&default_signals);
    posix_spawnattr_setsigmask(&attr, &no_signals);
    posix_spawnattr_setsigdefault(&attr, &default_signals);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_USEVFORK);

    std::vector<char*> args;
    args.reserve(spec.argv.size() + 1);
    for (const auto& a : spec.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(wake[0]);
        ::close(wake[1]);
        return fail("cannot start " + program + ": " + std::strerror(rc));
    }

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = pid;
    child->state_->pid = pid;
    child->state_->out_fd = out[0];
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
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + deadline;
    char buf[16384];
    for (;;) {
        int timeout_ms = -1;
        if (deadline.count() > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return false;
            timeout_ms = static_cast<int>(left.count());
        }
        pollfd fds[2] = {{state_->out_fd, POLLIN, 0}, {state_->wake_read, POLLIN, 0}};
        int n = ::poll(fds, 2, timeout_ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        if (n == 0) return false;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t got = ::read(state_->out_fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return true;  // every writer has closed the pipe
            if (on_chunk) on_chunk(std::string_view(buf, static_cast<size_t>(got)));
            continue;
        }
        if (fds[1].revents & POLLIN) {
            // Stop() was called; drain what is already buffered and return.
            for (;;) {
                pollfd p{state_->out_fd, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
                ssize_t got = ::read(state_->out_fd, buf, sizeof buf);
                if (got <= 0) break;
                if (on_chunk) on_chunk(std::string_view(buf, static_cast<size_t>(got)));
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
