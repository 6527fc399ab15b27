/*
 * Removes files that an earlier run left in the program's folders. OpenFileIds takes a snapshot of
 * the device and inode of every file that readable processes hold open. The sweeps skip any file
 * in that snapshot, comparing by identity rather than by name. ClearLeftovers removes the unopened
 * files in Temp, everything in Screens and TempExport, and the files in Videos whose title carries
 * a deletion mark. RemoveStaleTemporaries removes only the unopened files whose names the given
 * predicates accept.
 */
#include "shell/leftovers.h"

#include <sys/stat.h>

#include <set>
#include <system_error>
#include <utility>

#include "common/deletion_mark.h"
#include "library/playlist_file.h"
#include "platform/file_copy.h"
#include "platform/file_properties.h"
#include "platform/settings_store.h"
#include "platform/temp_files.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using FileId = std::pair<dev_t, ino_t>;

// Every file that some process holds open: the targets of /proc/<pid>/fd/*. Processes of other
// users cannot be read and do not count.
std::set<FileId> OpenFileIds() {
    std::set<FileId> ids;
    std::error_code ec;
    // If /proc cannot be listed, ec is set and the loop is empty, so every file then counts as
    // unopened.
    for (const fs::directory_entry& proc : fs::directory_iterator("/proc", ec)) {
        const std::string pid = proc.path().filename().string();
        // Only names made entirely of digits are processes; entries such as "self" are skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fd_ec;
        for (const fs::directory_entry& fd : fs::directory_iterator(proc.path() / "fd", fd_ec)) {
            struct stat st;
            // stat follows the fd link to the open file itself; a descriptor closed since the
            // listing fails and is skipped.
            if (::stat(fd.path().c_str(), &st) == 0) ids.emplace(st.st_dev, st.st_ino);
        }
    }
    return ids;
}

// Calls f for every entry of the folder that is not a folder.
template <typename F>
void ForEachFile(const fs::path& folder, F&& f) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::error_code type_ec;
        // A type query that fails reads as "not a folder", so that entry is still passed to f.
        if (entry.is_directory(type_ec)) continue;
        f(entry.path());
    }
}

void Remove(const fs::path& file) {
    std::error_code ec;
    // Errors are swallowed, and a file that cannot be removed simply stays.
    fs::remove(file, ec);
}

bool IsOpen(const std::set<FileId>& open, const fs::path& file) {
    struct stat st;
    // A file that vanished or cannot be stat'ed counts as not open.
    return ::stat(file.c_str(), &st) == 0 && open.count({st.st_dev, st.st_ino}) > 0;
}

}  // namespace

bool IsFileInUse(const fs::path& file) {
    struct stat st;
    // A missing file counts as not in use, and each call rescans all of /proc.
    if (::stat(file.c_str(), &st) != 0) return false;
    return OpenFileIds().count({st.st_dev, st.st_ino}) > 0;
}

void ClearLeftovers(const fs::path& program_folder) {
    const std::set<FileId> open = OpenFileIds();
    ForEachFile(program_folder / "Temp", [&](const fs::path& file) {
        if (!IsOpen(open, file)) Remove(file);
    });
    // Files in Screens and TempExport are removed whether or not they are open.
    ForEachFile(program_folder / "Screens", Remove);
    // Drag-out links of the last run: their drops are long done.
    ForEachFile(program_folder / "TempExport", Remove);
    ForEachFile(program_folder / "Videos", [](const fs::path& file) {
        if (HasDeletionMark(ReadFileProperty(file, "title"))) Remove(file);
    });
}

void RemoveStaleTemporaries(const fs::path& program_folder, const fs::path& settings_folder) {
    // Staleness here is judged by the /proc snapshot, not by flock, and the predicates see only
    // the bare file name.
    const std::set<FileId> open = OpenFileIds();
    auto remove_in = [&](const fs::path& folder, auto&& is_temporary) {
        ForEachFile(folder, [&](const fs::path& file) {
            if (is_temporary(file.filename().string()) && !IsOpen(open, file)) Remove(file);
        });
    };
    remove_in(settings_folder, IsSettingsTemporary);
    const fs::path playlist = program_folder / "videos.xml";
    // The playlist's and the converter profiles' rewrites.
    remove_in(program_folder, [&](const std::string& name) {
        // This accepts "profiles.xml." followed by six letters or digits, the names that
        // TemporaryNamePattern("profiles.xml.") produces.
        return IsPlaylistTemporary(playlist, name) || IsTemporaryName(name, "profiles.xml.");
    });
    remove_in(program_folder / "Videos", IsCopyTemporary);
}

}  // namespace vz
