// Display-free steps of the main program's start-up.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz {

// The folders under the program folder, created at start when missing, in this order.
inline constexpr std::array<const char*, 8> kProgramSubfolders = {
    "16x16", "32x32", "FavIcons", "Screens", "Videos", "Temp", "TempExport", "TempRecords"};

// The playlist text of a new "videos.xml": 13 bytes, no line end.
inline constexpr std::string_view kEmptyPlaylist = "<slideshow />";

// Creates the playlist file holding kEmptyPlaylist when nothing of that name exists. An existing
// file is never opened for writing. False when the file is missing and could not be created.
bool EnsurePlaylistFile(const std::filesystem::path& file);

// Creates each missing subfolder; failures are left for later steps to find.
void CreateProgramFolders(const std::filesystem::path& program_folder);

// Whether the command line holds the switch "/min" as one argument of its own (args[0], the
// program path, is not looked at).
bool HasMinimizedSwitch(const std::vector<std::string>& args);

// What the installer stores when it creates the settings key: every default of the settings
// dialog, then "firstrun" "true", "window" "NotSet" and "tableview" "report".
std::vector<std::pair<std::string, std::string>> InstallerSettingsValues();

}  // namespace vz
