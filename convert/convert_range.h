// The converter's time range: the rules of its two pickers, in whole seconds from the start of
// the file, checked against the duration of the file being cut.
#pragma once

#include <cstdint>
#include <optional>

namespace vz {

struct RangePickers {
    long long duration = 0;  // of the one row being converted
    long long start = 0;
    long long end = 0;
    long long last_start = 0;  // the last accepted values
    long long last_end = 0;

    // A fresh range over the whole file.
    static RangePickers Whole(long long duration);

    // The start picker changed: a start below the duration is accepted, otherwise the picker
    // returns to the last accepted start. An end not after the start moves to start + 1.
    void StartChanged(long long seconds);
    // The end picker changed: an end not past the duration is accepted, otherwise the picker
    // returns to the last accepted end. A start not before the end moves to end - 1; an end of 0
    // gives the range 0 to 1.
    void EndChanged(long long seconds);
};

// Where the player preview goes for a picker time: nullopt when the player knows no length
// (-1); else the time in milliseconds, at most the length.
std::optional<int64_t> PreviewSeekTime(int64_t length_ms, long long seconds);

}  // namespace vz
