// The player's display-free rules: the texts the control bar shows, the volume steps, the audio
// file test and the arguments of the control bar's and the playlist strip's commands. Pure
// functions; any thread may call them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// Milliseconds as "%d:%02d:%02d". Hours wrap at 24; a negative time (no media) shows "0:00:00".
std::string FormatPlayerTime(int64_t ms);

// The control bar's position: the integer part of position x 100.
int PositionPercent(double position);

// The volume after the "-" and "+" buttons. Without the amplifier the volume stops at 100, with
// it at 200; "-" never goes below 1, "+" has no lower bound.
int VolumeDown(int volume, bool amplifier);
int VolumeUp(int volume, bool amplifier);

// True when the path ends in one of the audio extensions (case-sensitive, as files are named).
bool IsAudioPath(std::string_view path);

// The percentage carried by "MoveMySliderBBBBB(" + percent + ")EEEEE"; nullopt when the markers
// are missing. Text that is not a number reads as 0.
std::optional<double> SliderPercent(std::string_view request);

// The time a seek to percent lands on: length x percent / 100, truncated to whole milliseconds.
// The percent is held to 0-100 (not a number reads 0).
int64_t SeekTime(int64_t length_ms, double percent);

// True when the play button restarts a just-ended preview: the player stands between 1001 and
// 1999 ms.
bool RestartsFromZero(int64_t time_ms);

// The playlist index in a "PlayListClick_" request: every "PlayListClick_" removed, the text
// between the first and the second double quote read as a decimal integer (0 when not a number).
int PlaylistClickIndex(std::string_view request);

// The "video" attribute of the index-th "photo" under "slideshow" in the playlist file; nullopt
// when the file does not load or has no such entry.
std::optional<std::string> PlaylistVideoAt(const std::filesystem::path& playlist, int index);

// The first of the paths whose file name is exactly video_name; -1 when none is.
int FindPathByFileName(const std::vector<std::string>& paths, std::string_view video_name);

// The row a "PlayListClick_" plays: the entry at index in the playlist file, found among the rows'
// paths by its exact file name; -1 when the file does not load, the entry or the row is missing.
int FindPlaylistRow(const std::filesystem::path& playlist, int index,
                    const std::vector<std::string>& row_paths);

// Where a still picture goes in the player area, as libvlc places its pictures: as large as fits
// with the display aspect (width / height), in the middle. aspect_ratio is the player's wanted
// ratio ("16:9"); when it is empty or no ratio, the picture's own width and height give it.
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PictureRect&) const = default;
};
PictureRect PlaceStillPicture(int area_width, int area_height, std::string_view aspect_ratio,
                              unsigned picture_width, unsigned picture_height);

}  // namespace vz
