// The program's own TCP connections, known by both ends (address and port), so that packet
// capture can tell the program's own requests and replies from the user's traffic. A browser
// connection that reuses a local port the program used a moment ago goes elsewhere, so it is
// still the browser's.
//
// PerformHttp notes each connection as soon as it stands (before the request is sent) and lets it
// go when the request ends. A connection stays known for `linger` after that: captured packets
// reach the parser a little after they cross the wire.
//
// Threads: any thread; one process-wide table under its own lock.
#pragma once

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace vz {

// An IPv4 or IPv6 address. IPv4 is held as an IPv4-mapped IPv6 address (::ffff:a.b.c.d), so an
// address reads the same whichever way it was written.
using IpAddress = std::array<std::uint8_t, 16>;
IpAddress Ipv4Address(const std::uint8_t* bytes);  // four bytes, network order
IpAddress Ipv6Address(const std::uint8_t* bytes);  // sixteen bytes, network order
// "127.0.0.1", "::1", "::ffff:10.0.0.1"; nullopt for anything else.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

struct TcpEndpoint {
    IpAddress address{};
    std::uint16_t port = 0;  // host byte order
    auto operator<=>(const TcpEndpoint&) const = default;
};

struct TcpConnection {
    TcpEndpoint local;   // this machine's end
    TcpEndpoint remote;  // the server's
    auto operator<=>(const TcpConnection&) const = default;
};

class OwnConnections {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLinger{60};

    explicit OwnConnections(std::chrono::milliseconds linger = kLinger);

    // The connection is ours from now on.
    void Hold(const TcpConnection& connection);
    // One hold of the connection has ended; it stays known for the linger time.
    void Release(const TcpConnection& connection);
    // True while the connection is ours, or stopped being ours less than the linger time ago.
    bool Contains(const TcpConnection& connection) const;
    // The same for a packet whose addresses cannot be read: any connection of ours with this
    // local port (host byte order).
    bool ContainsLocalPort(std::uint16_t port) const;

    // The process-wide table that PerformHttp fills.
    static OwnConnections& Program();

  private:
    struct State {
        int open = 0;             // holds of the connection right now
        Clock::time_point ended;  // when the last of them ended
    };
    bool KnownLocked(const State& state, Clock::time_point now) const;
    // Drops the connections whose linger time has passed.
    void ForgetLocked(Clock::time_point now);

    std::chrono::milliseconds linger_;
    mutable std::mutex mutex_;
    std::map<TcpConnection, State> connections_;
};

}  // namespace vz
