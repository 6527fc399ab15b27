// One ffmpeg run with progress: the conversion, the cut, the import of a recording and the audio
// recording all go through it.
//
// ffmpeg reports its position on a pipe of its own ("-progress pipe:3": key=value lines such as
// out_time_us=...), which nothing of the media reaches: tags that ffmpeg prints on standard
// error, line feeds and all, never move the progress. Standard error is kept for the line that
// explains a failure.
//
// A run with an output writes into a hidden temporary beside it ("." + stem + ".part-XXXXXX" +
// extension, so ffmpeg picks the format from the extension) and renames it onto the output only
// when ffmpeg ended with status 0 and left a non-empty file; otherwise the temporary goes and
// the output stays as it was. The temporary is locked while it is written, and each run first
// removes those that killed runs left in its folder. The run's ffmpeg ends with the program.
//
// Threads: Start and Finish (or Run) on one thread; Stop and Pid from any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/media_tools.h"

namespace vz {

class ChildProcess;

struct FfmpegJob {
    // "ffmpeg" and its arguments (FfmpegCommand); without the output file when output is set,
    // since the run adds its temporary in that place.
    ToolArgs argv;
    // The file the run makes; empty when argv names where ffmpeg writes.
    std::filesystem::path output;
    // Whether the finished file may replace a file at output. When not, a file that appeared
    // there meanwhile stays, and the run fails.
    bool replace_output = true;
    std::vector<std::filesystem::path> search_first;  // folders searched for ffmpeg before PATH
    std::chrono::milliseconds time_limit{0};          // stopped after this long; 0: no limit
};

struct FfmpegResult {
    bool started = false;    // ffmpeg could be started
    bool stopped = false;    // Stop() ended it
    bool timed_out = false;  // the time limit ended it
    int exit_status = -1;    // exit code, or 128+signal
    bool ok = false;         // status 0, and with an output, a non-empty file now at the output
    std::string error;       // why a run that was not stopped failed: ffmpeg's explaining line
    std::string messages;    // the end of what ffmpeg printed on standard error
};

class FfmpegRun {
  public:
    // Reports while ffmpeg runs, on the thread in Finish.
    struct Events {
        std::function<void(double seconds)> position;    // each position ffmpeg reports
        std::function<void(std::string_view)> messages;  // standard error, as it comes
    };

    FfmpegRun();
    ~FfmpegRun();  // stops a run still going and removes its temporary
    FfmpegRun(const FfmpegRun&) = delete;
    FfmpegRun& operator=(const FfmpegRun&) = delete;

    // Starts ffmpeg; false (with *error) when it cannot, or when Stop came first. One run per
    // object.
    bool Start(const FfmpegJob& job, std::string* error = nullptr);
    // Reads ffmpeg's reports until it ends, then puts the output in place or removes it.
    FfmpegResult Finish(const Events& events = {});
    // Start and Finish.
    FfmpegResult Run(const FfmpegJob& job, const Events& events = {});

    // Ends ffmpeg with SIGINT (it finishes its file; SIGKILL when it does not end within grace),
    // only this run's own. Returns once it has ended. A Stop before Start makes Start start
    // nothing.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    pid_t Pid() const;  // ffmpeg's process id, -1 when none runs

  private:
    void Discard();

    FfmpegJob job_;
    std::string start_error_;
    std::filesystem::path temporary_;
    int temporary_fd_ = -1;  // holds the temporary's lock
    mutable std::mutex mutex_;
    std::unique_ptr<ChildProcess> child_;  // guarded by mutex_ while it changes
    bool stop_ = false;                    // guarded by mutex_
    std::atomic<pid_t> pid_{-1};
};

// Reads ffmpeg's "-progress" stream as it arrives in pieces: Feed each piece and get the newest
// position (out_time_us, in seconds) that it completed; nullopt when it completed none. Values
// that are not whole numbers of microseconds within range (N/A, negative) are passed over.
class ProgressStream {
  public:
    std::optional<double> Feed(std::string_view chunk);

  private:
    std::string line_;
};

// Percent of a position within a total, always 0..100: whole seconds reached x 100 / total;
// a position at or past the total is 100; 0 for a total of 0 or no position.
int ProgressPercent(double position_seconds, long long total_seconds);

// What ffmpeg printed that explains a failure: the first line of the last run of lines that say
// what went wrong (ffmpeg names the cause first, its consequences after it), else the last line
// that is neither progress nor the closing "Conversion failed!"; "" when there is none.
std::string FfmpegErrorLine(std::string_view output);

// Whether a file name is that of a run's temporary (".<stem>.part-XXXXXX<extension>").
bool IsPartialOutputName(std::string_view name);

}  // namespace vz
