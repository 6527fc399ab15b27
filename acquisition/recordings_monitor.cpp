#include "acquisition/recordings_monitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "acquisition/video_builder.h"
#include "common/ffmpeg_runner.h"
#include "common/media_tools.h"
#include "common/summary_properties.h"
#include "common/texts/ui_texts.h"

namespace fs = std::filesystem;

namespace vz {
namespace {

void RemoveQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

constexpr std::size_t kDurationMarkLength = 10;  // "Duration: "
// ffmpeg describes its input in its first lines; a description without a duration ends here.
constexpr std::size_t kDescriptionLimit = 65536;

// "YYYY-MM-DD HH:MM" in local time.
std::string DateText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[100];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, n);
}

// A new empty file in `folder` that reserves the name of the copy, after the stem and ending in
// the extension (ffmpeg picks the format from it); the copy takes its place once it succeeded.
// "" when none can be made.
fs::path ReserveOutput(const fs::path& folder, const std::string& stem,
                       const std::string& extension) {
    for (int n = 0; n < 1000; ++n) {
        fs::path candidate = folder / ("record_" + stem + "_" + std::to_string(n) + extension);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace

RecordKind RecordKindOf(const std::string& file_name) {
    const UiTextTable& texts = Texts();
    RecordKind kind;
    const std::string_view name(file_name);
    kind.video = name.size() >= 4 && name.substr(name.size() - 4) == ".avi";
    if (kind.video) {
        kind.title_prefix = texts.m_strVideoRecordPrefix;
        kind.extension = ".mp4";
        kind.copy_option = "-vcodec";
        kind.balloon = texts.m_strImportingVideoRecord;
        kind.icon = "DefaultVideo";
    } else {
        kind.title_prefix = texts.m_strAudioRecordPrefix;
        kind.extension = fs::path(file_name).extension().string();
        kind.copy_option = "-acodec";
        kind.balloon = texts.m_strImportingAudioRecord;
        kind.icon = "DefaultAudio";
    }
    return kind;
}

long long DurationSeconds(const std::string& duration) {
    // Hours, minutes and whole seconds, each a checked number; the fraction is dropped.
    const std::string_view text = std::string_view(duration).substr(0, duration.find('.'));
    long long fields[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t end = i < 2 ? text.find(':', start) : text.size();
        if (end == std::string_view::npos) return 0;
        const char* first = text.data() + start;
        const char* last = text.data() + end;
        const auto [stop, ec] = std::from_chars(first, last, fields[i]);
        if (ec != std::errc() || stop != last || first == last || fields[i] < 0) return 0;
        start = end + 1;
    }
    // ffmpeg prints hours as they come; beyond a century is no recording.
    if (fields[0] > 876000 || fields[1] > 59 || fields[2] > 59) return 0;
    return fields[0] * 3600 + fields[1] * 60 + fields[2];
}

RecordingsMonitor::RecordingsMonitor(RecordingsSetup setup) : setup_(std::move(setup)) {}

RecordingsMonitor::~RecordingsMonitor() { Stop(); }

void RecordingsMonitor::Start(std::chrono::milliseconds period) {
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this, period] {
        while (!Stopping()) {
            ScanRecordingsFolder();
            std::unique_lock lock(wake_mutex_);
            wake_.wait_for(lock, period, [this] { return Stopping(); });
        }
    });
}

void RecordingsMonitor::Stop() {
    {
        std::lock_guard lock(wake_mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::vector<TempRecordsFiles> RecordingsMonitor::Files() const {
    std::lock_guard lock(mutex_);
    return files_;
}

std::vector<std::string> RecordingsMonitor::ListFiles(const fs::path& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Recordings are regular files; a pipe or device would hold ffmpeg up.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        names.push_back(it->path().filename().string());
    }
    // Listing order is the file system's; in name order (the recorders name their files by
    // time) the earlier recording comes first.
    std::sort(names.begin(), names.end());
    return names;
}

void RecordingsMonitor::ScanRecordingsFolder() {
    std::lock_guard pass(pass_mutex_);
    const RecordingsFolders folders = setup_.folders();
    for (const std::string& name : ListFiles(folders.records)) {
        if (Stopping()) return;
        TempRecordsFiles entry;
        {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(files_.begin(), files_.end(),
                                   [&](const TempRecordsFiles& f) { return f.FileName == name; });
            if (it == files_.end()) {
                files_.push_back({kRecordUnknown, name, 0});
                continue;
            }
            entry = *it;
        }
        if (entry.State == kRecordUnknown || entry.State == kRecordRecordingNow) {
            entry.State = setup_.in_use(folders.records / name) ? kRecordRecordingNow
                                                                : kRecordHasBeenRecorded;
        } else if (entry.State == kRecordHasBeenRecorded) {
            Import(entry, folders, true);
        } else {
            continue;
        }
        std::lock_guard lock(mutex_);
        for (TempRecordsFiles& f : files_)
            if (f.FileName == name) f = entry;
    }
}

int RecordingsMonitor::ImportPendingAtClose() {
    std::lock_guard pass(pass_mutex_);
    const RecordingsFolders folders = setup_.folders();
    int imported = 0;
    for (const std::string& name : ListFiles(folders.records)) {
        TempRecordsFiles entry{kRecordUnknown, name, 0};
        {
            std::lock_guard lock(mutex_);
            for (const TempRecordsFiles& f : files_)
                if (f.FileName == name) entry = f;
        }
        if (entry.State == kRecordHasBeenImported || entry.State == kRecordImportFailed) continue;
        if (setup_.in_use(folders.records / name)) continue;
        if (Import(entry, folders, false) == ImportOutcome::Imported) ++imported;
        std::lock_guard lock(mutex_);
        auto it = std::find_if(files_.begin(), files_.end(),
                               [&](const TempRecordsFiles& f) { return f.FileName == name; });
        if (it == files_.end())
            files_.push_back(entry);
        else
            *it = entry;
    }
    return imported;
}

ImportOutcome RecordingsMonitor::Import(TempRecordsFiles& entry, const RecordingsFolders& folders,
                                        bool insert_row) {
    const UiTextTable& texts = Texts();
    RecordingEvents& events = *setup_.events;
    const fs::path source = folders.records / entry.FileName;
    auto give_up = [&] {
        entry.State = kRecordImportFailed;
        events.ShowTrayBalloon(texts.m_strRecordImportFailed + source.string());
        return ImportOutcome::Failed;
    };

    const RecordKind kind = RecordKindOf(entry.FileName);
    const std::time_t now = setup_.now();
    const std::string title = kind.title_prefix + DateText(now);
    const std::string stem = std::to_string(static_cast<long long>(now));

    // ffmpeg writes into the temporary folder; the library sees only a finished file.
    const fs::path output = ReserveOutput(folders.temp, stem, kind.extension);
    if (output.empty()) return give_up();
    // The copy's own description of its input is the probe: "Duration: " comes before any
    // progress, and a file that ffmpeg cannot read yet has none. One run instead of two halves
    // the time an import takes.
    FfmpegJob copy;
    copy.argv = FfmpegCommand({"-y", "-i", ToolPathArgument(source), kind.copy_option, "copy"});
    copy.output = output;
    copy.search_first = setup_.tool_folders;
    copy.time_limit = setup_.copy_limit;
    std::string head;
    bool described = false;
    ProbeInfo info;
    long long total = 0;
    FfmpegRun ffmpeg;
    const FfmpegResult run = ffmpeg.Run(
        copy, {[&](double position) {
                   if (total > 0)
                       events.SetCaption(std::to_string(ProgressPercent(position, total)) + "%" +
                                         texts.m_strProcessingSuffix + title);
               },
               [&](std::string_view chunk) {
                   if (described) return;
                   head.append(chunk);
                   const std::size_t at = head.find("Duration: ");
                   if (at != std::string::npos && head.size() >= at + kDurationMarkLength + 11) {
                       described = true;
                       info = ParseProbeOutput(head);
                       if (info.duration != "n/a") {
                           total = DurationSeconds(info.duration);
                           events.ShowTrayBalloon(kind.balloon);
                       }
                   } else if (head.size() > kDescriptionLimit) {
                       described = true;  // no duration in what describes the input
                   }
               }});
    events.SetCaption(texts.m_strAppTitle);
    if (!described) info = ParseProbeOutput(head);
    if (info.duration == "n/a") {
        // Not readable (yet): tried again on the next passes, a few times only.
        RemoveQuietly(output);
        if (++entry.Probes < setup_.probe_attempts) return ImportOutcome::NoDuration;
        return give_up();
    }
    if (!run.ok) {
        RemoveQuietly(output);
        return give_up();
    }

    // The title goes on before the file enters the library folder.
    WriteSummaryProperty(output, title, "title");
    int error = 0;
    const fs::path dest = MoveIntoLibrary([&](const std::string& text) { events.SetCaption(text); },
                                          output, folders.videos, stem, kind.extension, &error);
    if (dest.empty()) {
        RemoveQuietly(output);
        return give_up();
    }
    entry.State = kRecordHasBeenImported;
    // The recording is in the library now; left here, the next start would import it again.
    RemoveQuietly(source);
    if (insert_row) events.InsertVideoToTable(dest, kind.icon);
    return ImportOutcome::Imported;
}

}  // namespace vz
