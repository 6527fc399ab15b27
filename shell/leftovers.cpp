#include "shell/leftovers.h"

#include <sys/stat.h>

#include <set>
#include <system_error>
#include <utility>

#include "common/deletion_mark.h"
#include "platform/file_properties.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using FileId = std::pair<dev_t, ino_t>;

// Every file that some process holds open: the targets of /proc/<pid>/fd/*. Processes of other
// users cannot be read and do not count.
std::set<FileId> OpenFileIds() {
    std::set<FileId> ids;
    std::error_code ec;
    for (const fs::directory_entry& proc : fs::directory_iterator("/proc", ec)) {
        const std::string pid = proc.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fd_ec;
        for (const fs::directory_entry& fd : fs::directory_iterator(proc.path() / "fd", fd_ec)) {
            struct stat st;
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
        if (entry.is_directory(type_ec)) continue;
        f(entry.path());
    }
}

void Remove(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

}  // namespace

bool IsFileInUse(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return false;
    return OpenFileIds().count({st.st_dev, st.st_ino}) > 0;
}

void ClearLeftovers(const fs::path& program_folder) {
    const std::set<FileId> open = OpenFileIds();
    ForEachFile(program_folder / "Temp", [&](const fs::path& file) {
        struct stat st;
        if (::stat(file.c_str(), &st) == 0 && open.count({st.st_dev, st.st_ino})) return;
        Remove(file);
    });
    ForEachFile(program_folder / "Screens", Remove);
    // Drag-out links of the last run: their drops are long done.
    ForEachFile(program_folder / "TempExport", Remove);
    ForEachFile(program_folder / "Videos", [](const fs::path& file) {
        if (HasDeletionMark(ReadFileProperty(file, "title"))) Remove(file);
    });
}

}  // namespace vz
