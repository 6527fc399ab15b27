/*
 * Runs one ffmpeg process per FfmpegRun object and turns its output into progress, a result and an
 * explaining line. Start builds the command: it puts the progress options right after the program
 * name and, when there is an output, creates a locked hidden temporary that becomes the last
 * argument. Finish reads standard error and the progress pipe until ffmpeg ends or the time limit
 * passes. It then renames a good temporary onto the output, and Discard removes whatever is left.
 * Stop may come from another thread, so stop_ and child_ are shared under mutex_ and pid_ is
 * atomic.
 */
#include "common/ffmpeg_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/process.h"
#include "platform/temp_files.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

// What is kept of standard error for the explaining line.
constexpr size_t kKeptMessages = 64 * 1024;
// A progress line longer than this is no line of ffmpeg's.
constexpr size_t kLongestProgressLine = 4096;

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The loop runs to text.size() inclusive so that a last line without a line break is flushed;
    // CR and LF each end a line, so "a\r\nb" gives "a" and "b" with no empty piece.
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
    // On failure the error_code form of file_size returns -1 as an unsigned value, which is > 0,
    // so the final !ec is what rejects it.
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

// Gives the finished temporary its name; without replace, never over a file that is there.
bool MoveIntoPlace(const fs::path& from, const fs::path& to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0;
    // RENAME_NOREPLACE refuses a target that already exists; only EINVAL or ENOSYS fall through to
    // the link, and any other error fails the move.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace rename: a hard link fails as well when the name is
    // taken.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

std::optional<double> ProgressStream::Feed(std::string_view chunk) {
    constexpr std::string_view kKey = "out_time_us=";
    std::optional<double> newest;
    for (char c : chunk) {
        if (c != '\n') {
            // Bytes past kLongestProgressLine + 1 are dropped, so an overlong line's stored length
            // exceeds the limit and the check below discards it whole instead of reading a
            // truncated value.
            if (line_.size() <= kLongestProgressLine) line_.push_back(c);
            continue;
        }
        std::string_view line(line_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line_.size() <= kLongestProgressLine && line.substr(0, kKey.size()) == kKey) {
            const std::string_view value = line.substr(kKey.size());
            long long us = 0;
            // The number must take up the whole value, so "N/A", trailing text or an out-of-range
            // number changes nothing, and a later valid line in the same chunk replaces an earlier
            // one.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), us);
            if (ec == std::errc() && end == value.data() + value.size() && us >= 0)
                newest = static_cast<double>(us) / 1e6;
        }
        line_.clear();
    }
    return newest;
}

int ProgressPercent(double position_seconds, long long total_seconds) {
    // !(position_seconds >= 0) is also true for NaN, so a NaN position gives 0.
    if (total_seconds <= 0 || !(position_seconds >= 0)) return 0;
    if (position_seconds >= static_cast<double>(total_seconds)) return 100;
    // Below the total, so the whole seconds fit; the product is taken wide.
    const auto elapsed = static_cast<long long>(position_seconds);
    // Example: 59.9 s of 120 takes 59 whole seconds, 59 × 100 / 120 = 49.
    return static_cast<int>(static_cast<__int128>(elapsed) * 100 / total_seconds);
}

std::string FfmpegErrorLine(std::string_view output) {
    std::vector<std::string_view> lines;
    for (std::string_view line : Lines(output)) {
        line = Trim(line);
        // Blank lines, the closing line and the frame=/size= status lines are dropped, so they can
        // never be chosen, not even as the last-line fallback.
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
    // Searches backwards for the last explaining line, then walks up to the first line of its
    // unbroken run: for "Unknown encoder 'x'" followed by "Error initializing output stream", the
    // first is returned.
    for (size_t i = lines.size(); i-- > 0;) {
        if (!explains(lines[i])) continue;
        while (i > 0 && explains(lines[i - 1])) --i;
        return std::string(lines[i]);
    }
    return lines.empty() ? "" : std::string(lines.back());
}

bool IsPartialOutputName(std::string_view name) {
    constexpr std::string_view kMark = ".part-";
    // Example: ".clip.part-a1B2c3.mp4" passes (leading dot, last ".part-" not at 0, six letters or
    // digits, then '.'); ".part-a1B2c3" fails because its mark is at 0.
    if (name.empty() || name.front() != '.') return false;
    const size_t mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    const std::string_view rest = name.substr(mark + kMark.size());
    if (rest.size() < 6) return false;
    for (char c : rest.substr(0, 6))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return rest.size() == 6 || rest[6] == '.';
}

FfmpegRun::FfmpegRun() = default;

FfmpegRun::~FfmpegRun() {
    std::unique_ptr<ChildProcess> child;
    {
        std::lock_guard lock(mutex_);
        // The child is taken under mutex_ so a concurrent Stop sees either it or null; it is
        // destroyed after the lock is released, and Discard comes only after that.
        child = std::move(child_);
    }
    child.reset();  // stops ffmpeg if it still runs
    Discard();
}

void FfmpegRun::Discard() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    if (temporary_fd_ >= 0) ::close(temporary_fd_);  // last: it holds the lock
    temporary_fd_ = -1;
}

bool FfmpegRun::Start(const FfmpegJob& job, std::string* error) {
    auto fail = [&](const std::string& why) {
        // Finish returns start_error_ when no child exists, which is how Run, which ignores
        // Start's result, still reports why.
        start_error_ = why;
        if (error) *error = why;
        Discard();
        return false;
    };
    job_ = job;
    if (job.argv.empty()) return fail("no ffmpeg command");
    ToolArgs argv = job.argv;
    // Progress on a pipe of its own; none mixed into the messages.
    std::vector<std::string> options = {"-progress", "pipe:3", "-nostats"};
    if (!job.output.empty()) {
        fs::path folder = job.output.parent_path();
        if (folder.empty()) folder = ".";
        RemoveStaleTemporaries(folder, IsPartialOutputName);
        const std::string ext = job.output.extension().string();
        // The stem is cut to 180 bytes to leave room for the dot, the marker, the random part and
        // the extension; the extension stays last so ffmpeg picks the format from it.
        std::string pattern =
            (folder /
             (TemporaryNamePattern("." + CutStem(job.output.stem().string(), 180) + ".part-") +
              ext))
                .string();
        temporary_fd_ = CreateLockedTemporary(pattern, static_cast<int>(ext.size()));
        if (temporary_fd_ < 0) {
            // errno is saved before the message is built, since building it may change errno.
            const int err = errno;
            return fail("cannot write in " + folder.string() + ": " + std::strerror(err));
        }
        temporary_ = pattern;
        options.push_back("-y");  // the temporary exists already
        argv.push_back(ToolPathArgument(temporary_));
    }
    // Example: {"ffmpeg", "-nostdin", "-i", "in.avi", ...} becomes {"ffmpeg", "-progress",
    // "pipe:3", "-nostats", "-y", "-nostdin", "-i", "in.avi", ..., temporary}.
    argv.insert(argv.begin() + 1, options.begin(), options.end());

    ProcessSpec spec;
    spec.argv = std::move(argv);
    spec.search_first = job.search_first;
    spec.side_pipe = true;
    // The lock is held through the start, so a Stop from another thread either comes first, and
    // stop_ prevents the start, or comes later and finds child_ to stop.
    std::lock_guard lock(mutex_);
    if (stop_) return fail("stopped");
    std::string why;
    child_ = ChildProcess::Start(spec, &why);
    if (!child_) return fail(why.empty() ? "ffmpeg could not be started" : why);
    pid_ = child_->Pid();
    return true;
}

FfmpegResult FfmpegRun::Finish(const Events& events) {
    FfmpegResult result;
    ChildProcess* child;
    {
        std::lock_guard lock(mutex_);
        // Only Finish and the destructor replace child_, so this pointer stays valid outside the
        // lock until it is moved out below.
        child = child_.get();
        result.stopped = stop_;
    }
    if (!child) {
        result.error = start_error_;
        return result;
    }
    result.started = true;

    ProgressStream progress;
    std::string& kept = result.messages;
    const bool ended = child->ReadOutputs(
        [&](std::string_view chunk) {
            kept.append(chunk);
            // The front is erased only once the text passes twice the limit, which keeps erases
            // rare; the cut after Wait brings it down to the newest 64 KiB.
            if (kept.size() > 2 * kKeptMessages) kept.erase(0, kept.size() - kKeptMessages);
            if (events.messages) events.messages(chunk);
        },
        [&](std::string_view chunk) {
            const std::optional<double> position = progress.Feed(chunk);
            if (position && events.position) events.position(*position);
        },
        job_.time_limit);
    // ReadOutputs returns false when time_limit runs out; SIGINT lets ffmpeg finish its file, and
    // Wait then collects the status.
    if (!ended) {
        result.timed_out = true;
        child->Stop(SIGINT);
    }
    result.exit_status = child->Wait();
    std::unique_ptr<ChildProcess> done;
    {
        std::lock_guard lock(mutex_);
        // Read again after Wait so that a Stop arriving during the run counts.
        result.stopped = stop_;
        done = std::move(child_);
        pid_ = -1;
    }
    done.reset();
    if (kept.size() > kKeptMessages) kept.erase(0, kept.size() - kKeptMessages);

    // With an output, a missing or empty temporary fails the run even at status 0.
    result.ok = !result.stopped && !result.timed_out && result.exit_status == 0 &&
                (job_.output.empty() || NonEmptyFile(temporary_));
    if (result.ok && !job_.output.empty()) {
        // mkstemps made the file private; the result is an ordinary user file.
        ::fchmod(temporary_fd_, 0644);
        if (MoveIntoPlace(temporary_, job_.output, job_.replace_output)) {
            // Cleared so that Discard does not unlink the path, which is now the output or, after
            // the link fallback, already gone.
            temporary_.clear();
        } else {
            result.ok = false;
            result.error = job_.output.string() + ": " + std::strerror(errno);
        }
    }
    Discard();
    // A stopped run gets no error text; otherwise the explaining line is used, else a timeout or
    // exit-status message.
    if (!result.ok && !result.stopped && result.error.empty()) {
        result.error = FfmpegErrorLine(kept);
        if (result.error.empty())
            result.error = result.timed_out
                               ? std::string("ffmpeg took too long")
                               : "ffmpeg exit status " + std::to_string(result.exit_status);
    }
    return result;
}

FfmpegResult FfmpegRun::Run(const FfmpegJob& job, const Events& events) {
    Start(job);
    return Finish(events);
}

void FfmpegRun::Stop(std::chrono::milliseconds grace) {
    std::lock_guard lock(mutex_);
    stop_ = true;
    // Holding mutex_ while the child stops keeps Finish from moving it out and destroying it in
    // the meantime.
    if (child_) child_->Stop(SIGINT, grace);
}

pid_t FfmpegRun::Pid() const { return pid_; }

}  // namespace vz
