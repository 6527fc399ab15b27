/*
 * Turns the writer's polled status into one progress record per known action and hands it to the
 * sink, and estimates the time left from the rate so far.
 */
#include "burner/disc_progress.h"

#include <cmath>

namespace vz {

bool CDiscFormatDataEvent::Update(const WriterStatus& status) {
    if (!status.action || !sink_) return true;
    const int action = *status.action;
    BurnProgressRecord record;
    // Fields not copied here keep the values a new BurnProgressRecord starts with, so a
    // finalisation report carries times but no sector positions.
    if (action == kActionWritingData || action == kActionFinalization) {
        record.elapsed_time = status.elapsed_time;
        record.remaining_time = status.remaining_time;
        record.total_time = status.total_time;
    }
    if (action == kActionWritingData) {
        record.start_lba = status.start_lba;
        record.sector_count = status.sector_count;
        record.last_read_lba = status.last_read_lba;
        record.last_written_lba = status.last_written_lba;
        record.total_system_buffer = status.total_system_buffer;
        record.used_system_buffer = status.used_system_buffer;
        record.free_system_buffer = status.free_system_buffer;
    }
    return sink_(action, record);
}

int EstimateRemainingSeconds(double elapsed, long long done, long long total) {
    // Assumes a constant rate: 100 of 400 sectors in 30 seconds gives 30 * 300 / 100 = 90 seconds
    // left.
    if (done <= 0 || total <= done || elapsed <= 0) return 0;
    return static_cast<int>(
        std::lround(elapsed * static_cast<double>(total - done) / static_cast<double>(done)));
}

}  // namespace vz
