/*
 * Uses the same hold, release and linger scheme as the connection table, keyed only by local port.
 * It keeps a vector with one slot for every possible port, indexed directly, so no slot is ever
 * added or removed.
 */
#include "net/own_ports.h"

namespace vz {

OwnPorts::OwnPorts(std::chrono::milliseconds linger) : linger_(linger), ports_(65536) {}

void OwnPorts::Hold(std::uint16_t port) {
    std::lock_guard lock(mutex_);
    ++ports_[port].open;
}

void OwnPorts::Release(std::uint16_t port) {
    std::lock_guard lock(mutex_);
    PortState& s = ports_[port];
    if (s.open > 0) --s.open;
    s.ended = Clock::now();
}

bool OwnPorts::Contains(std::uint16_t port) const {
    std::lock_guard lock(mutex_);
    const PortState& s = ports_[port];
    if (s.open > 0) return true;
    // A port that was never released keeps the default time and counts only while it is held.
    return s.ended != Clock::time_point() && Clock::now() - s.ended < linger_;
}

OwnPorts& OwnPorts::Program() {
    // Never destroyed: capture and request threads may still ask while the process ends.
    static OwnPorts* ports = new OwnPorts();
    return *ports;
}

}  // namespace vz
