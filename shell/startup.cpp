/*
 * Start-up steps that need no display: creating the empty playlist file and the subfolders,
 * detecting the "/min" switch, and building the installer's settings list.
 */
#include "shell/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "common/settings.h"

namespace vz {

bool EnsurePlaylistFile(const std::filesystem::path& file) {
    // O_EXCL: an existing file (or anything else of that name) is left exactly as it is.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::error_code ec;
        // When open fails for another reason, a file that exists anyway still counts as success;
        // otherwise the result is false.
        return errno == EEXIST || std::filesystem::exists(file, ec);
    }
    bool ok = ::write(fd, kEmptyPlaylist.data(), kEmptyPlaylist.size()) ==
              static_cast<ssize_t>(kEmptyPlaylist.size());
    // Close runs even after a short write, so the descriptor is released; a failing close also
    // counts as failure.
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(file.c_str());  // a half-written playlist would only confuse its readers
    return ok;
}

void CreateProgramFolders(const std::filesystem::path& program_folder) {
    for (const char* name : kProgramSubfolders) {
        std::error_code ec;
        // The error code keeps a failure from throwing, so the remaining folders are still tried.
        std::filesystem::create_directory(program_folder / name, ec);
    }
}

bool HasMinimizedSwitch(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == "/min") return true;
    return false;
}

std::vector<std::pair<std::string, std::string>> InstallerSettingsValues() {
    std::vector<std::pair<std::string, std::string>> values = SettingsDefaults();
    values.emplace_back("firstrun", "true");
    values.emplace_back("window", "NotSet");
    values.emplace_back("tableview", "report");
    return values;
}

}  // namespace vz
