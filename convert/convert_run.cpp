#include "convert/convert_run.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <thread>

#include "common/media_tools.h"
#include "platform/process.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_runActive{false};

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > start) lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A stem cut to at most max bytes, never inside a UTF-8 character.
std::string CutStem(std::string stem, size_t max) {
    if (stem.size() <= max) return stem;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) --end;
    stem.resize(end);
    return stem;
}

bool NonEmptyFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

std::string FfmpegErrorLine(std::string_view output) {
    std::vector<std::string_view> lines;
    for (std::string_view line : Lines(output)) {
        line = Trim(line);
        if (line.empty() || line == "Conversion failed!" || line.rfind("frame=", 0) == 0 ||
            line.rfind("size=", 0) == 0)
            continue;
        lines.push_back(line);
    }
    auto explains = [](std::string_view line) {
        std::string lower(line);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* word : {"error", "unknown", "invalid", "not divisible", "no such",
                                 "not supported", "could not", "cannot", "failed", "denied"})
            if (lower.find(word) != std::string::npos) return true;
        return false;
    };
    // ffmpeg names the cause first and its consequences after it ("width not divisible by 2",
    // then "Error initializing output stream"): the first line of the last run of such lines.
    for (size_t i = lines.size(); i-- > 0;) {
        if (!explains(lines[i])) continue;
        while (i > 0 && explains(lines[i - 1])) --i;
        return std::string(lines[i]);
    }
    return lines.empty() ? "" : std::string(lines.back());
}

int ProgressPercent(double position_seconds, long long total_seconds) {
    if (total_seconds <= 0 || !(position_seconds >= 0)) return 0;
    const long long elapsed = static_cast<long long>(std::floor(position_seconds));
    if (elapsed >= total_seconds) return 100;
    return static_cast<int>(elapsed * 100 / total_seconds);
}

fs::path TemporaryOutputPath(const fs::path& output) {
    const std::string ext = output.extension().string();
    const std::string stem = CutStem(output.stem().string(), 180);
    std::string pattern = (output.parent_path() / ("." + stem + ".part-XXXXXX" + ext)).string();
    const int fd = mkstemps(pattern.data(), static_cast<int>(ext.size()));
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

bool ConvertRun::Active() { return g_runActive; }

std::shared_ptr<ConvertRun> ConvertRun::Start(ConvertSnapshot snapshot,
                                              std::shared_ptr<ConvertEvents> events) {
    bool expected = false;
    if (!g_runActive.compare_exchange_strong(expected, true)) return nullptr;
    std::shared_ptr<ConvertRun> run(new ConvertRun(std::move(snapshot), std::move(events)));
    std::thread([run] {
        run->Run();
        g_runActive = false;
    }).detach();
    return run;
}

ConvertRun::ConvertRun(ConvertSnapshot snapshot, std::shared_ptr<ConvertEvents> events)
    : snapshot_(std::move(snapshot)), events_(std::move(events)) {
    if (!events_) events_ = std::make_shared<ConvertEvents>();
}

void ConvertRun::Skip() {
    std::lock_guard<std::mutex> lock(mutex_);
    skip_ = true;
    if (child_) child_->Stop(SIGINT);
}

void ConvertRun::Halt() {
    halted_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (child_) child_->Stop(SIGINT);
}

void ConvertRun::Run() {
    for (size_t i = 0; i < snapshot_.rows.size() && !halted_; ++i) {
        std::string error_line;
        const RowOutcome outcome = RunRow(i, error_line);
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
        if (pos >= 0 && pos < static_cast<int>(entries.size())) settings.texts[p] = entries[pos];
    }
    settings.video_turbo = match.video_turbo;
    settings.audio_turbo = match.audio_turbo;
    settings.audio_only = true;
    for (int p = kVideoCodec; p < kAudioCodec; ++p)
        if (!snapshot_.params[p].entries.empty()) settings.audio_only = false;
    settings.effect = snapshot_.effect;
    settings.range = snapshot_.range;

    const fs::path output(row.output);
    const std::string label = output.filename().string();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(output, ec)) && !events_->AskOverwrite(label))
        return RowOutcome::NotOverwritten;
    if (halted_) return RowOutcome::Halted;

    // The default folder under the documents folder does not exist on a new system.
    fs::create_directories(output.parent_path(), ec);
    const fs::path temp = TemporaryOutputPath(output);
    if (temp.empty()) {
        error_line =
            ec ? ec.message() : std::string("cannot write in ") + output.parent_path().string();
        return RowOutcome::Failed;
    }

    const long long total =
        settings.range ? settings.range->Length() : DurationSeconds(row.duration);
    events_->RowStarted(index, label);

    ProcessSpec spec;
    spec.argv = ConvertCommand(settings, row.input, temp);
    std::string start_error;
    std::unique_ptr<ChildProcess> child = ChildProcess::Start(spec, &start_error);
    if (!child) {
        RemoveQuietly(temp);
        error_line = start_error.empty() ? "ffmpeg could not be started" : start_error;
        return RowOutcome::Failed;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        child_ = child.get();
        if (skip_ || halted_) child_->Stop(SIGINT);
    }
    std::string output_text;
    ProgressReader progress;
    int last_percent = -1;
    child->ReadOutput([&](std::string_view chunk) {
        output_text.append(chunk);
        // Keep what explains a failure, not hours of progress lines.
        if (output_text.size() > (1 << 20)) output_text.erase(0, output_text.size() - (1 << 19));
        const std::optional<double> position = progress.Feed(chunk);
        if (!position || total <= 0 || halted_) return;
        const int percent = ProgressPercent(*position, total);
        if (percent == last_percent) return;
        last_percent = percent;
        events_->Progress(percent, label);
    });
    const int status = child->Wait();
    bool skipped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        child_ = nullptr;
        skipped = skip_;
    }
    child.reset();

    if (halted_ || skipped) {
        RemoveQuietly(temp);
        return halted_ ? RowOutcome::Halted : RowOutcome::Skipped;
    }
    if (status != 0 || !NonEmptyFile(temp)) {
        RemoveQuietly(temp);
        error_line = FfmpegErrorLine(output_text);
        if (error_line.empty()) error_line = "ffmpeg exit status " + std::to_string(status);
        return RowOutcome::Failed;
    }
    fs::rename(temp, output, ec);
    if (ec) {
        RemoveQuietly(temp);
        error_line = ec.message();
        return RowOutcome::Failed;
    }
    // mkstemps made the file private; the result is an ordinary user file.
    fs::permissions(output,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    fs::perm_options::replace, ec);
    return RowOutcome::Converted;
}

}  // namespace vz
