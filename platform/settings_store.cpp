#include "platform/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/temp_files.h"

namespace vz {
namespace fs = std::filesystem;
namespace {

// Guards the path override and every rewrite of the file, so concurrent writes never drop
// each other's values.
std::mutex g_mutex;
fs::path g_path_override;

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

fs::path CurrentPath() {
    std::lock_guard lock(g_mutex);
    return g_path_override.empty() ? DefaultSettingsFilePath() : g_path_override;
}

// Rewrites go to the file a symbolic link points at, so a linked settings file stays linked.
fs::path RealTarget(const fs::path& path) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::path target = fs::canonical(path, ec);
        if (!ec) return target;
    }
    return path;
}

// The whole file, or nullopt when it cannot be read (a missing file included).
std::optional<std::string> ReadWholeFile(const fs::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The name of a "name=value" line; nullopt for a line that holds no value.
std::optional<std::string_view> LineName(std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    return line.substr(0, eq);
}

// A line break inside a name or value would split its line, so such text is refused.
bool StorableName(std::string_view name) {
    return !name.empty() && name.find_first_of("=\r\n") == std::string_view::npos;
}
bool StorableValue(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void SyncFolder(const fs::path& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes text to a new file beside path, flushes it to disk and moves it onto path. With
// replace false an existing file at path is left alone and the call fails.
bool ReplaceFileContent(const fs::path& path, std::string_view text, mode_t mode, bool replace) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string tmp = (folder / TemporaryNamePattern(kSettingsTemporaryStart)).string();
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok) {
        ok = replace
                 ? rename(tmp.c_str(), path.c_str()) == 0
                 : renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    }
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace

fs::path DefaultSettingsFilePath() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path config = (xdg && *xdg == '/') ? fs::path(xdg) : HomeFolder() / ".config";
    return config / "Vezudidirez" / "settings";
}

void SetSettingsFilePath(const fs::path& path) {
    std::lock_guard lock(g_mutex);
    g_path_override = path;
}

fs::path SettingsFilePath() { return CurrentPath(); }

bool IsSettingsTemporary(std::string_view file_name) {
    return IsTemporaryName(file_name, kSettingsTemporaryStart);
}

bool SettingsKeyExists() {
    std::error_code ec;
    return fs::is_regular_file(CurrentPath(), ec);
}

std::string ReadSetting(std::string_view name) {
    // Writers replace the file in one rename, so a read without the lock sees a whole file.
    std::optional<std::string> text = ReadWholeFile(CurrentPath());
    if (!text) return {};
    for (std::string_view line : SplitLines(*text)) {
        std::optional<std::string_view> line_name = LineName(line);
        if (line_name && *line_name == name) return std::string(line.substr(line_name->size() + 1));
    }
    return {};
}

bool WriteSetting(std::string_view name, std::string_view value) {
    return WriteSettings({{std::string(name), std::string(value)}});
}

bool WriteSettings(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values)
        if (!StorableName(name) || !StorableValue(value)) return false;
    std::lock_guard lock(g_mutex);
    fs::path path =
        RealTarget(g_path_override.empty() ? DefaultSettingsFilePath() : g_path_override);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A file that cannot be read is not rewritten: that would lose the values it holds.
    std::optional<std::string> old_text = ReadWholeFile(path);
    if (!old_text) return false;

    // Every other line stays as it was, unreadable ones included; the first line of a name takes
    // its new value and later duplicates go. Names not in the file yet are appended in order.
    std::vector<std::string_view> lines = SplitLines(*old_text);
    std::vector<bool> placed(values.size(), false);
    auto value_index = [&values](std::string_view name) -> std::optional<size_t> {
        // The last of several values given for one name wins, as separate writes would.
        for (size_t i = values.size(); i-- > 0;)
            if (values[i].first == name) return i;
        return std::nullopt;
    };
    std::string text;
    for (std::string_view line : lines) {
        std::optional<std::string_view> line_name = LineName(line);
        std::optional<size_t> i = line_name ? value_index(*line_name) : std::nullopt;
        if (!i) {
            text.append(line).append("\n");
            continue;
        }
        if (placed[*i]) continue;
        placed[*i] = true;
        text.append(values[*i].first).append("=").append(values[*i].second).append("\n");
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (placed[i] || value_index(values[i].first) != i) continue;
        placed[i] = true;
        text.append(values[i].first).append("=").append(values[i].second).append("\n");
    }
    return ReplaceFileContent(path, text, st.st_mode & 07777, true);
}

bool CreateSettingsKey(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string text;
    for (const auto& [name, value] : values) {
        if (!StorableName(name) || !StorableValue(value)) return false;
        text.append(name).append("=").append(value).append("\n");
    }
    std::lock_guard lock(g_mutex);
    fs::path path =
        RealTarget(g_path_override.empty() ? DefaultSettingsFilePath() : g_path_override);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return fs::is_regular_file(path, ec);
    fs::path folder = path.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) return false;
        // New configuration folders are private to their user.
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    // Without replacing: a key made meanwhile by someone else wins.
    if (ReplaceFileContent(path, text, 0600, false)) return true;
    return fs::is_regular_file(path, ec);
}

}  // namespace vz
