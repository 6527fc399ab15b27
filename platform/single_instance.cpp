#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace vz {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kShowRequest[] = "show\n";
constexpr char kShowReply[] = "ok\n";
// How long a second copy keeps trying to reach the first (which may still be starting up),
// and how long the first waits for a connected copy to say what it wants.
constexpr std::chrono::milliseconds kAskTimeLimit(2000);
constexpr int kRequestWaitMs = 1000;

std::mutex g_dir_mutex;
std::string g_dir_override;

struct RuntimePlace {
    std::string dir;
    bool shared_tmp = false;  // the fallback under /tmp, which other users can write into
};

RuntimePlace RuntimeDir() {
    {
        std::lock_guard lock(g_dir_mutex);
        if (!g_dir_override.empty()) return {g_dir_override};
    }
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') return {xdg};
    return {"/tmp/" + std::to_string(getuid()), true};
}

// A folder of this user's own, private (0700), made when missing; "" when it is fine, else why
// it cannot be used. It must be a real folder, not a link another user could have placed.
std::string PrivateFolderProblem(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != getuid()) return "it belongs to another user";
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return "it cannot be made private";
    return {};
}

// The folder under the home folder used when the one under /tmp cannot be:
// ~/.cache/Vezudidirez/run.
std::string HomeRuntimeDir() {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return {};
    std::string dir = home;
    for (const char* part : {"/.cache", "/Vezudidirez", "/run"}) {
        dir += part;
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    }
    return PrivateFolderProblem(dir).empty() ? dir : std::string();
}

// The folder of the lock and socket, ready to use; "" when there is none. The fallback under
// /tmp is only used when it is a private folder of this user (another user may have made it
// first); otherwise the folder under the home folder takes its place, and standard error says
// why, once per process.
std::string UsableRuntimeDir() {
    const RuntimePlace place = RuntimeDir();
    if (!place.shared_tmp) {
        struct stat st;
        if (mkdir(place.dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
        return stat(place.dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? place.dir : "";
    }
    const std::string problem = PrivateFolderProblem(place.dir);
    if (problem.empty()) return place.dir;
    const std::string home = HomeRuntimeDir();
    static std::once_flag told;
    std::call_once(told, [&] {
        std::fprintf(stderr, "%s cannot be used for the single-copy lock (%s); %s\n",
                     place.dir.c_str(), problem.c_str(),
                     home.empty() ? "no folder under the home folder can be used either"
                                  : ("using " + home + " instead").c_str());
    });
    return home;
}

// The name becomes part of two file names, which must stay inside the runtime folder.
bool UsableEventName(const std::string& name) {
    return !name.empty() && name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

bool MakeAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.data(), path.size());
    return true;
}

int MillisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for events on fd until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, MillisLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (p.revents & events) != 0;
    }
}

enum class Delivery { kDone, kNoListener, kFailed };

// One attempt to deliver the request. kNoListener: nobody accepted the connection (yet).
Delivery SendShowRequest(const std::string& path, Clock::time_point deadline) {
    sockaddr_un addr;
    if (!MakeAddress(path, &addr)) return Delivery::kFailed;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Delivery::kFailed;
    // A Unix socket connects at once or refuses; EAGAIN means the first copy's queue is full.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int err = errno;
        close(fd);
        bool retry = err == ENOENT || err == ECONNREFUSED || err == EAGAIN || err == EINTR;
        return retry ? Delivery::kNoListener : Delivery::kFailed;
    }
    std::string_view out = kShowRequest;
    while (!out.empty() && WaitFor(fd, POLLOUT, deadline)) {
        ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        out.remove_prefix(static_cast<size_t>(n));
    }
    std::string reply;
    while (out.empty() && reply.size() < sizeof kShowReply - 1 && WaitFor(fd, POLLIN, deadline)) {
        char buf[8];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return reply == kShowReply ? Delivery::kDone : Delivery::kFailed;
}

}  // namespace

struct SingleInstanceGuard::Impl {
    std::string event_name;
    int lock_fd = -1;
    bool held_by_another = false;
    int listen_fd = -1;
    int wake_read = -1;
    int wake_write = -1;
    std::string socket_path;
    std::function<void()> on_show_request;
    std::thread listener;

    ~Impl() {
        if (listener.joinable()) {
            char stop = 's';
            while (write(wake_write, &stop, 1) < 0 && errno == EINTR) {
            }
            listener.join();
        }
        // The socket file is ours while we hold the lock; remove it before letting go.
        if (listen_fd >= 0) {
            unlink(socket_path.c_str());
            close(listen_fd);
        }
        if (wake_read >= 0) close(wake_read);
        if (wake_write >= 0) close(wake_write);
        if (lock_fd >= 0) close(lock_fd);
    }

    bool StartListening(const std::string& dir) {
        socket_path = dir + "/" + event_name + ".sock";
        sockaddr_un addr;
        if (!MakeAddress(socket_path, &addr)) return false;
        // Whatever is there was left by a copy that no longer holds the lock.
        unlink(socket_path.c_str());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
            close(fd);
            return false;
        }
        int wake[2];
        if (pipe2(wake, O_CLOEXEC) != 0) {
            unlink(socket_path.c_str());
            close(fd);
            return false;
        }
        listen_fd = fd;
        wake_read = wake[0];
        wake_write = wake[1];
        listener = std::thread([this] { Listen(); });
        return true;
    }

    void Listen() {
        for (;;) {
            pollfd fds[2] = {{wake_read, POLLIN, 0}, {listen_fd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents != 0) return;
            if (fds[1].revents & POLLIN) {
                int client = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client >= 0) {
                    Serve(client);
                    close(client);
                }
            }
        }
    }

    // Reads one request line; a copy that connects and says nothing is dropped after a while.
    void Serve(int client) {
        auto deadline = Clock::now() + std::chrono::milliseconds(kRequestWaitMs);
        std::string request;
        while (request.size() < sizeof kShowRequest - 1 && WaitFor(client, POLLIN, deadline)) {
            char buf[16];
            ssize_t n = recv(client, buf, sizeof kShowRequest - 1 - request.size(), 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        if (request != kShowRequest) return;
        if (on_show_request) on_show_request();
        send(client, kShowReply, sizeof kShowReply - 1, MSG_NOSIGNAL);
    }
};

SingleInstanceGuard::SingleInstanceGuard(std::string event_name) : impl_(std::make_unique<Impl>()) {
    impl_->event_name = std::move(event_name);
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::Acquire(std::function<void()> on_show_request) {
    if (impl_->lock_fd >= 0) return true;
    if (!UsableEventName(impl_->event_name)) return false;
    impl_->held_by_another = false;
    const std::string dir = UsableRuntimeDir();
    if (dir.empty()) return false;
    std::string lock_path = dir + "/" + impl_->event_name + ".lock";
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The kernel drops the lock when the holder ends in any way, so a crash never blocks.
    int rc;
    while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        impl_->held_by_another = errno == EWOULDBLOCK;
        close(fd);
        return false;
    }
    impl_->lock_fd = fd;
    impl_->on_show_request = std::move(on_show_request);
    // Being first is decided by the lock alone; without a listener later copies still end,
    // they just cannot bring this one forward.
    impl_->StartListening(dir);
    return true;
}

bool SingleInstanceGuard::AskFirstToShow() {
    if (!UsableEventName(impl_->event_name)) return false;
    const std::string dir = UsableRuntimeDir();
    if (dir.empty()) return false;
    std::string path = dir + "/" + impl_->event_name + ".sock";
    auto deadline = Clock::now() + kAskTimeLimit;
    // The first copy takes the lock before it listens, so a copy started at the same moment
    // may find no socket yet; keep trying briefly. A request that reached a listener is never
    // sent twice.
    for (;;) {
        Delivery result = SendShowRequest(path, deadline);
        if (result != Delivery::kNoListener) return result == Delivery::kDone;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SingleInstanceGuard::HeldByAnother() const { return impl_->held_by_another; }

void SingleInstanceGuard::SetRuntimeDirForTesting(const std::string& dir) {
    std::lock_guard lock(g_dir_mutex);
    g_dir_override = dir;
}

}  // namespace vz
