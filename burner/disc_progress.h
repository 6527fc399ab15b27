// The writer's event sink: turns what the writer knows of its own state into progress reports
// for whoever started the write.
#pragma once

#include <optional>

#include "burner/disc_layer.h"

namespace vz {

// The writer's state as it polls it. The action is empty when the writer cannot tell it.
struct WriterStatus {
    std::optional<int> action;
    int elapsed_time = 0;
    int remaining_time = 0;
    int total_time = 0;
    int start_lba = 0;
    int sector_count = 0;
    int last_read_lba = 0;
    int last_written_lba = 0;
    int total_system_buffer = 0;
    int used_system_buffer = 0;
    int free_system_buffer = 0;
};

class CDiscFormatDataEvent {
  public:
    explicit CDiscFormatDataEvent(ProgressSink sink) : sink_(std::move(sink)) {}

    // Sends one report: times for writing data and finalisation, positions and buffer state for
    // writing data, zeros otherwise. No report when the action is unknown. Returns false when
    // the sink asked to cancel the write.
    bool Update(const WriterStatus& status);

  private:
    ProgressSink sink_;
};

// Seconds still to go when `done` of `total` sectors took `elapsed` seconds (0 before any
// progress).
int EstimateRemainingSeconds(double elapsed, long long done, long long total);

}  // namespace vz
