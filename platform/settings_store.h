// The settings file that stands for the program's per-user key: one "name=value" line per value,
// UTF-8. "The key exists" means the file exists; the program never creates it (the installer
// does). Reads of a missing file or value give "". Writes go to a temporary file then rename,
// under one process-wide mutex, so readers never see half a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz {

// $XDG_CONFIG_HOME/Vezudidirez/settings, default ~/.config/Vezudidirez/settings.
std::filesystem::path DefaultSettingsFilePath();
// Tests and the installer point the store elsewhere; an empty path returns to the default.
void SetSettingsFilePath(const std::filesystem::path& path);
std::filesystem::path SettingsFilePath();

// Every write goes through a temporary file beside the settings file, named this and six letters
// or digits; a run killed in between leaves it behind.
inline constexpr std::string_view kSettingsTemporaryStart = ".settings.";
bool IsSettingsTemporary(std::string_view file_name);

bool SettingsKeyExists();
std::string ReadSetting(std::string_view name);
// Stores one value; false (and nothing written) when the key does not exist or the write failed.
// A value may hold any text but a line break (CR or LF), and a name no '=' either: such text is
// refused (false), never stored. Any thread may call it.
bool WriteSetting(std::string_view name, std::string_view value);
// Stores several values in one rewrite of the file: either all of them are stored or, when the
// key does not exist, a name or value is refused or the write fails (a full disk), none is.
bool WriteSettings(const std::vector<std::pair<std::string, std::string>>& values);
// The installer's step: creates the key (and its folders) holding these values unless it exists
// already, in which case it is left untouched. True when the key exists afterwards.
bool CreateSettingsKey(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace vz
