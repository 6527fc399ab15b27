// A burn reporter for tests: records what the burn says, and cancels when told to.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "burner/burn_job.h"

namespace vz::testing {

struct RecordingReporter : BurnReporter {
    std::vector<std::string> statuses;
    std::vector<int> actions;
    std::vector<BurnProgressRecord> records;
    std::vector<std::pair<HResult, std::string>> finished;
    // Asked on every cancel check.
    std::function<bool(const RecordingReporter&)> cancel_when;
    bool refuse_writing = false;  // answers the first data progress with "cancel"
    // Runs on each progress report, on the burn's thread, before it is answered.
    std::function<void(int action)> on_progress;

    void Status(const std::string& text) override { statuses.push_back(text); }
    bool Progress(int action, const BurnProgressRecord& record) override {
        if (on_progress) on_progress(action);
        actions.push_back(action);
        records.push_back(record);
        return !(refuse_writing && action == kActionWritingData);
    }
    void Finished(HResult code, const std::string& text) override {
        finished.emplace_back(code, text);
    }
    bool IsCancelRequested() override { return cancel_when && cancel_when(*this); }
};

}  // namespace vz::testing
