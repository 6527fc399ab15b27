/*
 * Runs one cut through FfmpegRun while other threads may stop it or read its percent.
 * RunCutterCommand refuses an existing output. Then, under mutex_, it checks stop_ and lends its
 * local runner to Stop through ffmpeg_, taking it back after the run.
 */
#include "convert/cut_run.h"

#include "common/ffmpeg_runner.h"
#include "common/texts/ui_texts.h"

namespace vz {

CutResult CutRun::RunCutterCommand(const ToolArgs& argv, const std::filesystem::path& output,
                                   long long total_seconds) {
    CutResult result;
    // Whatever stands at the output is the user's: a cut never writes over it.
    std::error_code exists_error;
    // symlink_status also sees a dangling link. A status error gives a type other than not_found,
    // so that too starts nothing.
    if (std::filesystem::symlink_status(output, exists_error).type() !=
        std::filesystem::file_type::not_found) {
        return result;
    }
    FfmpegJob job;
    job.argv = argv;
    job.output = output;
    job.replace_output = false;
    FfmpegRun ffmpeg;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checking stop_ and setting ffmpeg_ under one lock means a Stop() either comes first and
        // nothing starts, or finds the runner and ends it.
        if (stop_) {
            result.stopped = true;
            return result;
        }
        ffmpeg_ = &ffmpeg;
    }
    const FfmpegResult run = ffmpeg.Run(job, {[&](double position) {
                                                  if (total_seconds > 0)
                                                      percent_ =
                                                          ProgressPercent(position, total_seconds);
                                              },
                                              {}});
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ffmpeg_ = nullptr;
        result.stopped = stop_ || run.stopped;
    }
    result.started = run.started;
    result.exit_status = run.exit_status;
    result.output = run.started ? run.messages : run.error;
    result.ok = run.ok && !result.stopped;
    return result;
}

void CutRun::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    if (ffmpeg_) ffmpeg_->Stop(std::chrono::milliseconds(3000));
}

std::string CutCaption(int percent, const std::string& label) {
    return std::to_string(percent) + "%" + Texts().m_strCuttingSuffix + label;
}

}  // namespace vz
