/*
 * Keeps the converter's start and end pickers inside the file: each change is either accepted or
 * rolled back to the last accepted value, and the other picker is then pushed so that start stays
 * below end.
 */
#include "convert/convert_range.h"

#include <algorithm>

namespace vz {

RangePickers RangePickers::Whole(long long duration) {
    RangePickers r;
    r.duration = duration;
    r.end = r.last_end = duration;
    return r;
}

void RangePickers::StartChanged(long long seconds) {
    if (seconds >= 0 && seconds < duration) {
        start = last_start = seconds;
    } else {
        start = last_start;
    }
    // E.g. duration 60, end 20: a start of 30 moves end to 31; since start is below the duration,
    // start + 1 never passes it.
    if (start >= end) end = last_end = start + 1;
}

void RangePickers::EndChanged(long long seconds) {
    if (seconds >= 0 && seconds <= duration) {
        end = last_end = seconds;
    } else {
        end = last_end;
    }
    if (start >= end) {
        start = last_start = end - 1;
        if (start < 0) {
            start = last_start = 0;
            end = last_end = 1;
        }
    }
}

std::optional<int64_t> PreviewSeekTime(int64_t length_ms, long long seconds) {
    if (length_ms == -1) return std::nullopt;
    // E.g. a length of 5000 ms and 7 seconds gives 5000, not 7000.
    return std::min<int64_t>(length_ms, static_cast<int64_t>(seconds) * 1000);
}

}  // namespace vz
