/*
 * Runs a converter snapshot's rows one at a time on a detached thread, with one run per process
 * through a global flag. Each row matches its source parameters, turns the chosen box entries into
 * ConvertSettings, asks before overwriting, then runs ffmpeg while reporting progress through
 * ConvertEvents. Skip and Halt reach the row's ffmpeg through a pointer guarded by the mutex;
 * RunRow sets that pointer before ffmpeg starts and clears it once ffmpeg has finished.
 */
#include "convert/convert_run.h"

#include <thread>

#include "common/ffmpeg_runner.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_runActive{false};

}  // namespace

bool ConvertRun::Active() { return g_runActive; }

std::shared_ptr<ConvertRun> ConvertRun::Start(ConvertSnapshot snapshot,
                                              std::shared_ptr<ConvertEvents> events) {
    bool expected = false;
    // Compare-exchange makes the check and the claim one step, so two simultaneous Starts cannot
    // both begin a run.
    if (!g_runActive.compare_exchange_strong(expected, true)) return nullptr;
    std::shared_ptr<ConvertRun> run(new ConvertRun(std::move(snapshot), std::move(events)));
    // The thread holds its own shared_ptr, so the run outlives the window's pointer; the flag
    // clears only after Run returns.
    std::thread([run] {
        run->Run();
        g_runActive = false;
    }).detach();
    return run;
}

ConvertRun::ConvertRun(ConvertSnapshot snapshot, std::shared_ptr<ConvertEvents> events)
    : snapshot_(std::move(snapshot)), events_(std::move(events)) {
    // A default ConvertEvents ignores every report and answers every overwrite question with
    // false.
    if (!events_) events_ = std::make_shared<ConvertEvents>();
}

void ConvertRun::Skip() {
    std::lock_guard<std::mutex> lock(mutex_);
    skip_ = true;
    if (ffmpeg_) ffmpeg_->Stop();
}

void ConvertRun::Halt() {
    // Set before taking the lock so that RunRow's unlocked checks see the halt even while Skip or
    // RunRow holds the mutex.
    halted_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (ffmpeg_) ffmpeg_->Stop();
}

void ConvertRun::Run() {
    for (size_t i = 0; i < snapshot_.rows.size() && !halted_; ++i) {
        std::string error_line;
        const RowOutcome outcome = RunRow(i, error_line);
        // A halted run reports nothing further, not even the row that was interrupted.
        if (halted_) return;
        events_->RowFinished(i, outcome, error_line);
        if (outcome == RowOutcome::Converted && snapshot_.open_folder)
            events_->ShowFile(snapshot_.rows[i].output);
    }
    if (!halted_) events_->RunFinished();
}

RowOutcome ConvertRun::RunRow(size_t index, std::string& error_line) {
    const ConvertRow& row = snapshot_.rows[index];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared at the start of each row so that a Skip of the previous row does not skip this
        // one.
        skip_ = false;
    }
    const MatchResult match = MatchSourceParameters(
        snapshot_.params, snapshot_.selection, &row.source, snapshot_.auto_params,
        snapshot_.effect.has_value(), snapshot_.range.has_value());
    events_->RowMatched(index, match);

    ConvertSettings settings;
    for (int p = 0; p < kParamCount; ++p) {
        const auto& entries = snapshot_.params[p].entries;
        const int pos = match.selection[p];
        // A selection outside the box's entries leaves the text empty, which ConvertOptions treats
        // as not set.
        if (pos >= 0 && pos < static_cast<int>(entries.size())) settings.texts[p] = entries[pos];
    }
    settings.video_turbo = match.video_turbo;
    settings.audio_turbo = match.audio_turbo;
    // The output is audio-only when every parameter from kVideoCodec up to, but not including,
    // kAudioCodec has no entries.
    settings.audio_only = true;
    for (int p = kVideoCodec; p < kAudioCodec; ++p)
        if (!snapshot_.params[p].entries.empty()) settings.audio_only = false;
    settings.effect = snapshot_.effect;
    settings.range = snapshot_.range;

    const fs::path output(row.output);
    const std::string label = output.filename().string();
    std::error_code ec;
    // symlink_status also counts a dangling link as an existing output; declining leaves the
    // existing file as it was.
    if (fs::exists(fs::symlink_status(output, ec)) && !events_->AskOverwrite(label))
        return RowOutcome::NotOverwritten;
    if (halted_) return RowOutcome::Halted;

    // The default folder under the documents folder does not exist on a new system.
    fs::create_directories(output.parent_path(), ec);
    // With a range the total is its length; otherwise it comes from the row's duration text, e.g.
    // "00:01:30" gives 90. A total of 0 turns progress reports off.
    const long long total =
        settings.range ? settings.range->Length() : DurationSeconds(row.duration);

    FfmpegJob job;
    // The output argument is left empty; the job carries the output path separately.
    job.argv = ConvertCommand(settings, row.input, {});
    job.output = output;
    FfmpegRun ffmpeg;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ffmpeg_ = &ffmpeg;
        // A Skip or Halt that arrived before ffmpeg_ was set is applied here, so ffmpeg is stopped
        // as soon as it is registered.
        if (skip_ || halted_) ffmpeg.Stop();
    }
    FfmpegResult result;
    if (ffmpeg.Start(job)) {
        events_->RowStarted(index, label);
        int last_percent = -1;
        result = ffmpeg.Finish({[&](double position) {
                                    if (total <= 0 || halted_) return;
                                    const int percent = ProgressPercent(position, total);
                                    // Reports only when the whole percent changes, so a row sends
                                    // at most one report for each percent value.
                                    if (percent == last_percent) return;
                                    last_percent = percent;
                                    events_->Progress(percent, label);
                                },
                                {}});
    } else {
        result = ffmpeg.Finish();
    }
    bool skipped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared under the lock before ffmpeg goes out of scope, so Skip and Halt never call Stop
        // on a destroyed run.
        ffmpeg_ = nullptr;
        skipped = skip_;
    }
    // Halt takes precedence over Skip, and both take precedence over ffmpeg's own result.
    if (halted_) return RowOutcome::Halted;
    if (skipped) return RowOutcome::Skipped;
    if (!result.ok) {
        error_line = result.error;
        return RowOutcome::Failed;
    }
    return RowOutcome::Converted;
}

}  // namespace vz
