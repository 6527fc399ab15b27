/*
 * Keeps a process-wide map from each TCP connection, known by both endpoints, to how many holds
 * are open on it and when the last one ended. Hold and Release change that state, and Contains and
 * ContainsLocalPort ask whether a connection is still open or ended within the linger time. All
 * four take one mutex. Addresses from raw bytes or text end up in one 16-byte form, so IPv4 and
 * IPv6 spellings of the same address compare equal.
 */
#include "net/own_connections.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vz {

IpAddress Ipv4Address(const std::uint8_t* bytes) {
    IpAddress a{};
    a[10] = a[11] = 0xFF;
    std::memcpy(a.data() + 12, bytes, 4);
    return a;
}

IpAddress Ipv6Address(const std::uint8_t* bytes) {
    IpAddress a{};
    std::memcpy(a.data(), bytes, a.size());
    return a;
}

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
    // Text longer than the longest IPv6 form is refused before it is copied.
    if (text.size() > INET6_ADDRSTRLEN) return std::nullopt;
    const std::string s(text);
    std::uint8_t v4[4];
    if (::inet_pton(AF_INET, s.c_str(), v4) == 1) return Ipv4Address(v4);
    std::uint8_t v6[16];
    if (::inet_pton(AF_INET6, s.c_str(), v6) == 1) return Ipv6Address(v6);
    return std::nullopt;
}

OwnConnections::OwnConnections(std::chrono::milliseconds linger) : linger_(linger) {}

bool OwnConnections::KnownLocked(const State& state, Clock::time_point now) const {
    // A held entry counts whatever its ended time is; a released one counts until linger_ has
    // passed since its last release.
    return state.open > 0 || now - state.ended < linger_;
}

void OwnConnections::ForgetLocked(Clock::time_point now) {
    // Runs only from Hold, so expired entries linger in the map until the next hold; lookups skip
    // them through KnownLocked.
    std::erase_if(connections_, [&](const auto& entry) { return !KnownLocked(entry.second, now); });
}

void OwnConnections::Hold(const TcpConnection& connection) {
    std::lock_guard lock(mutex_);
    ForgetLocked(Clock::now());
    // A new connection gets an entry with open 0 first; holding it twice needs two Releases.
    ++connections_[connection].open;
}

void OwnConnections::Release(const TcpConnection& connection) {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(connection);
    // A connection never held, or already forgotten, is left alone. Each release restarts the
    // linger window, even while other holds stay open.
    if (it == connections_.end()) return;
    if (it->second.open > 0) --it->second.open;
    it->second.ended = Clock::now();
}

bool OwnConnections::Contains(const TcpConnection& connection) const {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(connection);
    return it != connections_.end() && KnownLocked(it->second, Clock::now());
}

bool OwnConnections::ContainsLocalPort(std::uint16_t port) const {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    // Scans every entry, matching only the local port.
    return std::any_of(connections_.begin(), connections_.end(), [&](const auto& entry) {
        return entry.first.local.port == port && KnownLocked(entry.second, now);
    });
}

OwnConnections& OwnConnections::Program() {
    // Never destroyed: capture and request threads may still ask while the process ends.
    static OwnConnections* connections = new OwnConnections();
    return *connections;
}

}  // namespace vz
