/*
 * Copies media files into the library, out to a folder, and into the drag-out folder, and runs
 * such copies on worker threads. One extension list decides which files may come in and also
 * builds the open-file dialog's filter. Import and export both pick a target name, try the copy,
 * and try again under the next name only when the failed target now exists, so a name taken
 * meanwhile is skipped while a real copy failure ends the file's attempts. Drag-out links first
 * and copies only where linking cannot work. Copy jobs each get a detached thread, share one lock
 * so that they run one at a time, and count down a pending number that WaitForLibraryCopyJobs
 * waits on.
 */
#include "library/library_transfer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/file_helpers.h"
#include "common/summary_properties.h"
#include "common/texts/ui_texts.h"
#include "library/library_files.h"
#include "library/library_items.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Uses symlink_status, so a dangling link still counts as taken; an error other than a missing
// path also reports a type other than not_found, and such a path counts as taken too.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// A copy that lost its name to a file that appeared meanwhile may try the next name; any other
// failure (an unreadable source, a full disk) is final.
constexpr int kNameAttempts = 1000;

}  // namespace

const std::vector<std::string>& ImportExtensions() {
    static const std::vector<std::string> extensions = {
        "FLV", "MP4", "WEBM", "M4V",  "MOV", "OGV", "MPG", "MKV", "WMV", "3GP",
        "AVI", "VOB", "M2TS", "ASF",  "SWF", "3G2", "MP2", "MP3", "M4A", "M4R",
        "AAC", "AC3", "AIFF", "FLAC", "OGG", "WAV", "WMA", "MID"};
    return extensions;
}

// The upper-case extension of the file's name, also for a bare name without a folder.
static std::string ExtensionOf(const fs::path& file) {
    return GetExtensionUpper("/" + file.filename().string());
}

bool IsImportableFile(const fs::path& file) {
    const std::string ext = ExtensionOf(file);
    const auto& all = ImportExtensions();
    // A file without an extension gives an empty text and never matches.
    return !ext.empty() && std::find(all.begin(), all.end(), ext) != all.end();
}

std::string ImportFilterPattern() {
    std::string pattern;
    for (const std::string& ext : ImportExtensions()) {
        if (!pattern.empty()) pattern += ';';
        // Each extension adds both cases, so "FLV" becomes "*.FLV;*.flv".
        pattern += "*." + ext + ";*." + Lower(ext);
    }
    return pattern;
}

std::vector<fs::path> ImportIntoLibrary(const std::vector<fs::path>& files,
                                        const fs::path& videos_folder, std::int64_t first_number,
                                        const NumberIsFree& is_free, const CopyProgress& progress) {
    std::vector<fs::path> added;
    std::int64_t number = first_number;
    for (const fs::path& source : files) {
        if (!IsImportableFile(source)) continue;
        const std::string extension = Lower(ExtensionOf(source));
        const std::string base = BaseNameOf(source);
        // NextImportName writes the number it used back into number, and the loop's increment
        // moves past it after a lost name. For example, with first_number 7, if 7.mp4 appears
        // during the copy, the copy fails, the target exists, and the next try starts at 8.
        for (int attempt = 0; attempt < kNameAttempts; ++attempt, ++number) {
            const fs::path target =
                NextImportName(videos_folder, number, extension, is_free, &number);
            if (CopyFileWithProgress(source, target, progress)) {
                WriteSummaryProperty(target, base, "title");
                added.push_back(target);
                // The next file starts after the number just used.
                ++number;
                break;
            }
            // The copy failed and left no file at the target, so the failure did not come from a
            // name clash, and another name would not help.
            if (!Exists(target)) break;  // not a lost name: the file cannot be copied
        }
    }
    return added;
}

fs::path FreeOutgoingName(const fs::path& folder, const OutgoingFile& file,
                          const std::vector<fs::path>& taken) {
    std::string name = MakeSafeFileName(file.title);
    if (name.empty()) name = Texts().m_strUnnamedMedia;
    const std::string ext = ExtensionOf(file.path);
    const std::string suffix = ext.empty() ? std::string() : "." + ext;
    for (int n = 1;; ++n) {
        const std::string numbered = n == 1 ? name : name + " (" + std::to_string(n) + ")";
        const fs::path candidate = folder / (numbered + suffix);
        if (!Exists(candidate) && std::find(taken.begin(), taken.end(), candidate) == taken.end())
            return candidate;
    }
}

std::vector<fs::path> ExportFiles(const std::vector<OutgoingFile>& files, const fs::path& folder,
                                  const CopyProgress& progress) {
    std::vector<fs::path> made;
    // Copies that a killed export left in the folder; those being written now stay.
    RemoveStaleCopies(folder);
    for (const OutgoingFile& file : files) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            // Each try checks the disk again, so a name that a file took during the last try is
            // passed over.
            const fs::path target = FreeOutgoingName(folder, file);
            if (CopyFileWithProgress(file.path, target, progress)) {
                made.push_back(target);
                break;
            }
            if (!Exists(target)) break;
        }
    }
    return made;
}

std::vector<fs::path> PrepareDragOut(const std::vector<OutgoingFile>& files,
                                     const fs::path& temp_export) {
    std::error_code ec;
    fs::create_directories(temp_export, ec);
    std::vector<fs::path> made;
    for (const OutgoingFile& file : files) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            // Names already placed by this call are excluded along with the files on disk.
            const fs::path target = FreeOutgoingName(temp_export, file, made);
            if (::link(file.path.c_str(), target.c_str()) == 0) {
                made.push_back(target);
                break;
            }
            // The name appeared after it was checked, so the next try picks another name.
            if (errno == EEXIST) continue;
            // Another file system, or one without hard links: a real copy.
            if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == ENOTSUP) {
                if (CopyFileWithProgress(file.path, target, CopyProgressRoutine)) {
                    made.push_back(target);
                    break;
                }
                // Only a failure left behind by a file at the target is tried again under a new
                // name; any other failure ends this file's attempts.
                if (Exists(target)) continue;
            }
            break;
        }
    }
    return made;
}

namespace {

struct CopyJobs {
    std::mutex mutex;
    std::condition_variable idle;
    int pending = 0;
    std::mutex run;  // one job at a time
};

CopyJobs& Jobs() {
    static CopyJobs* jobs = new CopyJobs;  // outlives detached workers at exit
    return *jobs;
}

}  // namespace

void StartLibraryCopyJob(std::function<void()> job) {
    CopyJobs& jobs = Jobs();
    {
        std::lock_guard lock(jobs.mutex);
        // The count goes up before the thread starts, so a WaitForLibraryCopyJobs called right
        // after this returns still waits for the job.
        ++jobs.pending;
    }
    std::thread([&jobs, job = std::move(job)] {
        {
            std::lock_guard run(jobs.run);
            job();
        }
        // The count goes down only after the run lock is released, so the next job can start while
        // this one reports.
        std::lock_guard lock(jobs.mutex);
        if (--jobs.pending == 0) jobs.idle.notify_all();
    }).detach();
}

void WaitForLibraryCopyJobs() {
    CopyJobs& jobs = Jobs();
    std::unique_lock lock(jobs.mutex);
    // The predicate returns at once when no job is pending and ignores spurious wakeups.
    jobs.idle.wait(lock, [&] { return jobs.pending == 0; });
}

}  // namespace vz
