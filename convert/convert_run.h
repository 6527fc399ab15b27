// The conversion run: the converter's rows, one after the other, through ffmpeg.
//
// The window takes a snapshot at Convert (rows, each box's entries and selection, the ticks)
// and hands it to ConvertRun::Start, which works on a thread of its own and reports through
// ConvertEvents (called on that thread; the window posts to the main thread from there). Per
// row: the stream-copy check, the argument vector, the overwrite question, ffmpeg writing to a
// temporary name in the output folder, and a rename over the output once ffmpeg ended with
// status 0 and left a non-empty file. A failed, skipped or halted row leaves no file behind and
// an existing file untouched.
//
// One run at a time in the process: Start refuses while another run is still going (including
// one that is ending after its window closed).
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert_args.h"
#include "convert/source_match.h"

namespace vz {

class FfmpegRun;

struct ConvertRow {
    std::string output;    // full path of the output file
    std::string input;     // full path of the input file
    std::string duration;  // "HH:MM:SS"
    SourceParams source;
};

struct ConvertSnapshot {
    std::vector<ConvertRow> rows;
    ProfileParams params;
    std::array<int, kParamCount> selection{};
    bool auto_params = false;
    std::optional<int> effect;
    std::optional<TimeRange> range;
    bool open_folder = false;  // "autoopenfolder": show each finished file's folder
};

enum class RowOutcome { Converted, Failed, Skipped, NotOverwritten, Halted };

// Reports of a run; every call comes from the run's thread.
class ConvertEvents {
  public:
    virtual ~ConvertEvents() = default;
    // The stream-copy decision for the row, before the overwrite question.
    virtual void RowMatched(size_t row, const MatchResult& match) {}
    // A file exists at the output path: true to replace it. May block (the window asks the user
    // on the main thread); the run waits.
    virtual bool AskOverwrite(const std::string& file_name) { return false; }
    // ffmpeg starts for the row; label is the output's file name.
    virtual void RowStarted(size_t row, const std::string& label) {}
    // Progress of the row in percent (0..100), when the total is known.
    virtual void Progress(int percent, const std::string& label) {}
    // The row ended. error_line is ffmpeg's last error text for a failed row.
    virtual void RowFinished(size_t row, RowOutcome outcome, const std::string& error_line) {}
    // The folder of a finished file, when "autoopenfolder" is set.
    virtual void ShowFile(const std::string& path) {}
    // After the last row (not after a halt).
    virtual void RunFinished() {}
};

class ConvertRun : public std::enable_shared_from_this<ConvertRun> {
  public:
    // Starts the run on its own thread; nullptr when a run is still going.
    static std::shared_ptr<ConvertRun> Start(ConvertSnapshot snapshot,
                                             std::shared_ptr<ConvertEvents> events);
    // True while a run's thread works.
    static bool Active();

    // Ends the current row's ffmpeg (SIGINT to the process this run started); the run goes on
    // with the next row.
    void Skip();
    // Ends the current ffmpeg and the run: no further row, no further report.
    void Halt();
    bool Halted() const { return halted_; }

  private:
    ConvertRun(ConvertSnapshot snapshot, std::shared_ptr<ConvertEvents> events);
    void Run();
    RowOutcome RunRow(size_t index, std::string& error_line);

    ConvertSnapshot snapshot_;
    std::shared_ptr<ConvertEvents> events_;
    std::atomic<bool> halted_{false};
    std::mutex mutex_;
    FfmpegRun* ffmpeg_ = nullptr;  // the current row's run, guarded by mutex_
    bool skip_ = false;            // Skip() for the current row, guarded by mutex_
};

}  // namespace vz
