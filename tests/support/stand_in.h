// A forked child of the test that stands in for the program, so a test can end it with kill -9 in
// the middle of its work and see what becomes of the programs it started. While a StandIn lives,
// the test process is their reaper: orphans come back to it, and WaitForOrphan can reap them.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vz::testing {

class StandIn {
  public:
    // Forks; body runs in the child with a descriptor to report on (Report), and the child waits
    // to be killed after it returns.
    explicit StandIn(const std::function<void(int report_fd)>& body) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        int report[2];
        if (::pipe(report) != 0) return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            body(report[1]);
            for (;;) ::pause();
        }
        ::close(report[1]);
        report_ = report[0];
    }
    ~StandIn() {
        Kill();
        if (report_ >= 0) ::close(report_);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    static void Report(int fd, const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] auto w = ::write(fd, text.data(), text.size());
    }

    // The next line the child reported; "" when none came before the deadline.
    std::string ReadLine(std::chrono::seconds deadline = std::chrono::seconds(120)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || report_ < 0) return {};
            pollfd p{report_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[256];
            const ssize_t got = ::read(report_, buf, sizeof buf);
            if (got <= 0) return {};
            buffer_.append(buf, static_cast<size_t>(got));
        }
    }

    // The processes the child has started (read from /proc).
    std::vector<pid_t> Children() const {
        std::vector<pid_t> children;
        DIR* proc = ::opendir("/proc");
        if (!proc) return children;
        while (dirent* e = ::readdir(proc)) {
            const pid_t pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            const auto close = text.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(text.substr(close + 1));
            char state;
            pid_t ppid = 0;
            rest >> state >> ppid;
            if (ppid == pid_) children.push_back(pid);
        }
        ::closedir(proc);
        return children;
    }

    // kill -9 of the stand-in, reaped at once.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int report_ = -1;
    std::string buffer_;
};

// Waits until an orphan that came back to this process has ended, and reaps it. True when it
// ended within the deadline; *status is its wait status.
inline bool WaitForOrphan(pid_t pid, std::chrono::seconds deadline, int* status = nullptr) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    int s = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t r = ::waitpid(pid, &s, WNOHANG);
        if (r == pid) {
            if (status) *status = s;
            return true;
        }
        if (r < 0 && errno == ECHILD && ::kill(pid, 0) != 0) return true;  // reaped elsewhere
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace vz::testing
