// Running one cut through the ffmpeg runner: ffmpeg writes a hidden temporary beside the output,
// which becomes the output only when the cut succeeded; a failed or stopped cut leaves nothing.
//
// Threads: RunCutterCommand() blocks the calling thread (a worker of the cutter window, or the
// benchmark); Stop() and Percent() may be called from any thread while it runs.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "common/media_tools.h"

namespace vz {

class FfmpegRun;

struct CutResult {
    bool ok = false;       // ffmpeg ended with 0 and the output file holds data
    bool stopped = false;  // Stop() ended it
    bool started = false;  // ffmpeg could be started at all
    int exit_status = -1;  // exit code, or 128+signal
    std::string output;    // what ffmpeg printed (the end of it), or why it could not start
};

class CutRun {
  public:
    // Runs argv (the cut without its output: CutCommand with an empty output) to its end. output
    // is the file the cut makes; it must not exist beforehand (FreeOutputPath; when it does,
    // nothing is started and the file is left alone), and a file that appears there meanwhile is
    // never replaced. total_seconds is the span in whole seconds; the percent is
    // ProgressPercent of it (nothing with a total of 0).
    CutResult RunCutterCommand(const ToolArgs& argv, const std::filesystem::path& output,
                               long long total_seconds);

    // Ends ffmpeg with SIGINT (SIGKILL when it does not end in time); RunCutterCommand() then
    // returns, leaving no file. A Stop() before the run makes it start nothing.
    void Stop();

    // The last percent shown, -1 before the first.
    int Percent() const { return percent_.load(); }

  private:
    std::mutex mutex_;
    FfmpegRun* ffmpeg_ = nullptr;  // guarded by mutex_; valid while a run holds it
    bool stop_ = false;            // guarded by mutex_
    std::atomic<int> percent_{-1};
};

// The caption during a cut: "37%..Cutting: Fragment of clip.mp4".
std::string CutCaption(int percent, const std::string& label);

}  // namespace vz
