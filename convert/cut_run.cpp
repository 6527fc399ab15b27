#include "convert/cut_run.h"

#include <csignal>

#include "common/texts/ui_texts.h"
#include "platform/process.h"

namespace vz {

CutResult CutRun::RunCutterCommand(const ToolArgs& argv, const std::filesystem::path& output,
                                   long long total_seconds) {
    CutResult result;
    // Whatever stands at the output is the user's: a cut never writes over it nor removes it.
    std::error_code exists_error;
    if (std::filesystem::symlink_status(output, exists_error).type() !=
        std::filesystem::file_type::not_found) {
        return result;
    }
    std::unique_ptr<ChildProcess> child;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
            result.stopped = true;
            return result;
        }
        child = ChildProcess::Start({argv, {}, {}}, &result.output);
        if (!child) return result;
        child_ = child.get();
    }
    result.started = true;

    ProgressReader progress;
    child->ReadOutput([&](std::string_view chunk) {
        result.output.append(chunk);
        const auto position = progress.Feed(chunk);
        if (!position || total_seconds <= 0) return;
        const auto elapsed = static_cast<long long>(*position);
        if (elapsed <= total_seconds) percent_ = static_cast<int>(elapsed * 100 / total_seconds);
    });
    result.exit_status = child->Wait();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        child_ = nullptr;
        result.stopped = stop_;
    }
    child.reset();

    std::error_code ec;
    const bool has_data = std::filesystem::is_regular_file(output, ec) &&
                          std::filesystem::file_size(output, ec) > 0 && !ec;
    result.ok = !result.stopped && result.exit_status == 0 && has_data;
    // The name was free when the cut began, so whatever stands there now is this cut's remains.
    if (!result.ok) std::filesystem::remove(output, ec);
    return result;
}

void CutRun::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    if (child_) child_->Stop(SIGINT, std::chrono::milliseconds(3000));
}

std::string CutCaption(int percent, const std::string& label) {
    return std::to_string(percent) + "%" + Texts().m_strCuttingSuffix + label;
}

}  // namespace vz
