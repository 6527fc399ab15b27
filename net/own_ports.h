// The local TCP ports of this program's own HTTP connections, so that packet capture can tell
// the program's own requests and replies from the user's traffic.
//
// PerformHttp notes each connection's local port as soon as the connection stands (before the
// request is sent) and lets it go when the request ends. A port stays known for `linger` after
// that: captured packets reach the parser a little after they cross the wire.
//
// Threads: any thread; one process-wide table under its own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vz {

class OwnPorts {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLinger{60};

    explicit OwnPorts(std::chrono::milliseconds linger = kLinger);

    // The port (host byte order) carries a connection of ours from now on.
    void Hold(std::uint16_t port);
    // One connection on the port has ended; it stays known for the linger time.
    void Release(std::uint16_t port);
    // True while a connection of ours uses the port, or one ended less than the linger time ago.
    bool Contains(std::uint16_t port) const;

    // The process-wide table that PerformHttp fills.
    static OwnPorts& Program();

  private:
    struct PortState {
        int open = 0;             // connections of ours on the port right now
        Clock::time_point ended;  // when the last of them ended
    };
    std::chrono::milliseconds linger_;
    mutable std::mutex mutex_;
    std::vector<PortState> ports_;
};

}  // namespace vz
