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

// The guardian program: vz_guard beside the running program file, else the build folder's.
const std::filesystem::path& GuardianPath() {
    static const std::filesystem::path path = [] {
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        return FindGuardian(ec ? std::filesystem::path() : self, VZ_GUARD_FALLBACK);
    }();
    return path;
}

struct Spawned {
    pid_t guardian = -1;
    pid_t program = -1;
    int error = 0;
    bool guardian_failed = false;  // the guardian itself could not be started
};

// Starts the guardian with its argument vector and the descriptors that become 0.. of the
// program; descriptor fds.size() of the guardian is the report pipe. Returns once the program
// runs or has failed to start.
Spawned Spawn(const std::string& guardian_path, char* const* guardian_argv, std::vector<int> fds) {
    Spawned result;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    fds.push_back(report[1]);
    // Every descriptor handed on is first lifted above the places they go to, so placing one
    // never overwrites another that is still to be placed.
    const int count = static_cast<int>(fds.size());
    std::vector<int> lifted;
    bool ok = true;
    for (int& fd : fds) {
        if (fd >= count) continue;
        const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, count);
        if (high < 0) {
            result.error = errno;
            ok = false;
            break;
        }
        lifted.push_back(high);
        fd = high;
    }
    pid_t guardian = -1;
    if (ok) {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
        for (int i = 0; i < count; ++i) ::posix_spawn_file_actions_adddup2(&actions, fds[i], i);
        // Its own process group, shared with the program, so a stop reaches both and a terminal's
        // Ctrl+C neither; every signal blocked (no handler of ours exists there, and the guardian
        // waits for its signals); default dispositions.
        sigset_t all;
        ::sigfillset(&all);
        ::posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        ::posix_spawnattr_setsigmask(&attributes, &all);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        result.error = ::posix_spawn(&guardian, guardian_path.c_str(), &actions, &attributes,
                                     guardian_argv, environ);
        result.guardian_failed = result.error != 0;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    for (int fd : lifted) ::close(fd);
    ::close(report[1]);
    if (result.error != 0) {
        ::close(report[0]);
        return result;
    }
    int got = 0;
    ssize_t n;
    for (;;) {
        do {
            n = ::read(report[0], &got, sizeof got);
        } while (n < 0 && errno == EINTR);
        if (n != sizeof got) break;
        if (got > 0) result.program = got;
        if (got < 0) result.error = -got;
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

std::filesystem::path FindGuardian(const std::filesystem::path& program_file,
                                   const std::filesystem::path& fallback) {
    if (!program_file.empty()) {
        auto beside = program_file.parent_path() / "vz_guard";
        if (IsExecutableFile(beside)) return beside;
    }
    if (!fallback.empty() && IsExecutableFile(fallback)) return fallback;
    return {};
}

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
    const std::string guardian = GuardianPath().string();
    if (guardian.empty())
        return fail("cannot start " + program +
                    ": vz_guard, which every started program runs under, is neither beside this "
                    "program nor at " VZ_GUARD_FALLBACK);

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

    // The guardian's arguments: owner, stop signal, descriptor count, working folder, program
    // file, then the program's own argument vector (see platform/guard/guard_main.cpp).
    std::vector<int> fds = {null_fd, out[1], out[1]};
    if (spec.side_pipe) fds.push_back(side[1]);
    std::vector<std::string> guardian_args = {"vz_guard",
                                              std::to_string(::getpid()),
                                              std::to_string(FirstSignalFor(program)),
                                              std::to_string(fds.size()),
                                              spec.working_dir.string(),
                                              program};
    guardian_args.insert(guardian_args.end(), spec.argv.begin(), spec.argv.end());
    std::vector<char*> args;
    args.reserve(guardian_args.size() + 1);
    for (auto& a : guardian_args) args.push_back(a.data());
    args.push_back(nullptr);

    const Spawned spawned = Spawn(guardian, args.data(), fds);
    ::close(null_fd);
    ::close(out[1]);
    if (side[1] >= 0) ::close(side[1]);
    null_fd = out[1] = side[1] = -1;
    if (spawned.guardian < 0) {
        close_all();
        if (spawned.guardian_failed)
            return fail("cannot start " + program + ": its guardian " + guardian + ": " +
                        std::strerror(spawned.error));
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
