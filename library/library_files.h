// Names, dates and sizes of the files in the Videos folder, and the image files kept for each of
// them under the program folder. Pure functions, callable from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// A file's name without folder and without the part from its last "."; a name without "." is its
// own base name. Library files are named by a number (seconds since 1970), so this is that number.
std::string BaseNameOf(const std::filesystem::path& file);

// The images kept per base name under the program folder.
struct LibraryImagePaths {
    std::filesystem::path small_icon;  // 16x16/<base>.bmp
    std::filesystem::path large_icon;  // 32x32/<base>.bmp
    std::filesystem::path thumbnail;   // 160x90/<base>.jpg, shown by the playlist strip
    std::filesystem::path screen;      // Screens/<base>.bmp, the cropped frame the icons come from
};
LibraryImagePaths ImagePathsFor(const std::filesystem::path& program_folder, std::string_view base);

// The playlist's "image" value for a base name: "160x90/<base>.jpg", relative to the program
// folder.
std::string PlaylistImageName(std::string_view base);

// Leading decimal integer of a text, as C's atoll reads it (spaces, sign, digits); 0 without
// digits or when the number does not fit.
std::int64_t ReadDecimal(std::string_view text);

// Seconds since 1970 as local time "%d.%m.%Y %H:%M"; empty for a time before 1970 or out of range.
std::string FormatVideoDate(std::int64_t seconds);

// Date column of a refill: the number in the first 10 characters of the file name, or
// "Video Ttutorial" for a shorter name.
std::string RefillDateText(std::string_view file_name);
// Date column of a newly inserted file: its base name as the time when above 100000, else now.
std::string InsertDateText(std::string_view base, std::int64_t now_seconds);

// Size column: MiB with one decimal and " Mb" ("12.3 Mb"); exact for files of 4 GiB and more.
std::string FormatSizeMb(std::uint64_t bytes);

// Format column: the upper-case extension or "UNKN".
std::string FormatColumnText(const std::filesystem::path& file);

// Duration column: the first 8 characters (hh:mm:ss) of a duration text, "n/a" for an empty one.
std::string DurationColumnText(std::string_view duration);

// True for the audio extensions that get no images (".MP3", ".FLAC", ... in any case).
bool IsAudioFile(const std::filesystem::path& file);

// One regular file of the Videos folder.
struct LibraryFile {
    std::filesystem::path path;
    std::string name;        // file name with extension
    std::uint64_t size = 0;  // bytes
};
// The regular files of the folder (symbolic links followed), sorted by name, without
// "Thumbs.db" and without the program's own temporary copies (a copy into the folder still
// running, or left by a killed run). FIFOs, devices, sockets and folders are left out without
// being opened. An unreadable or missing folder gives an empty list.
std::vector<LibraryFile> ListLibraryFiles(const std::filesystem::path& videos_folder);

// The fixed title and description of the tutorial files shipped as "000.mp4" ... "008.mp4".
struct TutorialInfo {
    const char* title;
    const char* comments;
};
std::optional<TutorialInfo> TutorialFor(std::string_view file_name);

}  // namespace vz
