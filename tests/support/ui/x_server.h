// An X server (Xvfb) of its own for a test that starts programs on a display, for as long as the
// object lives. Xvfb picks a free display number and reports it (-displayfd).
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/process.h"

namespace vz::testing_support {

class XServer {
  public:
    // size: "<width>x<height>".
    explicit XServer(const std::string& size) {
        using namespace std::chrono_literals;
        ProcessSpec x;
        x.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp"};
        server_ = ChildProcess::Start(x);
        if (!server_) return;
        // The display number comes on a line of its own.
        std::string out;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (name_.empty() && std::chrono::steady_clock::now() < end) {
            server_->ReadOutput([&](std::string_view chunk) { out += chunk; }, 200ms);
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    name_ = ":" + line;
        }
        reader_ = std::thread([s = server_.get()] { s->ReadOutput([](std::string_view) {}); });
    }
    // The server ends, which ends its reader.
    ~XServer() {
        using namespace std::chrono_literals;
        if (server_) server_->Stop(SIGTERM, 5s);
        if (reader_.joinable()) reader_.join();
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":<number>", or empty when the server did not start.
    const std::string& Name() const { return name_; }

  private:
    std::unique_ptr<ChildProcess> server_;
    std::thread reader_;
    std::string name_;
};

}  // namespace vz::testing_support
