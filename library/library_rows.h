// The texts of one media-list row, read from the file's own properties and, the first time, from
// a probe with ffprobe; and the making of the file's icons. Runs outside programs: call these on
// worker threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "library/library_files.h"

namespace vz {

// Duration, codec and frame size of a file as the library shows them.
struct MediaDescription {
    std::string duration = "n/a";  // "00:02:10.44", or "n/a"
    std::string codec = "n/a";
    std::string resolution = "n/a";
};

// Splits a "comments" text ("00:02:10.44, h264, 1280x720") at "," into pieces up to the first
// empty one, each trimmed; missing pieces stay empty.
MediaDescription ParseComments(std::string_view comments);

// Probes the file with ffprobe and stores the description as its "comments" (duration, codec and
// frame size joined by ", ").
MediaDescription ProbeAndDescribe(const std::filesystem::path& file);

// One row of the media list. Column texts are ready to show.
struct LibraryRow {
    std::filesystem::path path;         // column 7, the key of the row
    std::string base;                   // base name: the key of the file's images
    std::string title;                  // column 0
    std::string date;                   // column 1
    std::string size;                   // column 2
    std::string format;                 // column 3
    std::string duration;               // column 4 (hh:mm:ss or "n/a")
    std::string resolution;             // column 5
    std::string author;                 // column 6, the source page
    std::string full_duration;          // as probed or stored, for the pictures
    bool waiting_for_deletion = false;  // titled exactly "InOrderToDelete": gets no row
};

// The media list's columns, in order. Resolution, address and ID are zero wide: there for the
// program, hidden from the user until widened.
enum : int {
    kColumnTitle = 0,
    kColumnDate,
    kColumnSize,
    kColumnFormat,
    kColumnDuration,
    kColumnResolution,
    kColumnUrl,
    kColumnPath,
};

// A refill's reading of one file: title (the tutorial files get their fixed title and
// description once), description from "comments" or from a probe that writes it, source page,
// size and date from the name.
LibraryRow ReadRefillRow(const LibraryFile& file);

// A refill's pictures for a file that has no images yet: nothing for audio files or when the
// thumbnail exists; otherwise the thumbnail, the cropped frame and both icons from it
// (MakeFilePictures). True when a new thumbnail came into being: its playlist entry is due
// (PutInPlaylist), in the refill's reading order.
bool MakeRefillPictures(const LibraryRow& row);

// Whether MakeRefillPictures makes pictures for the file: not an audio file, and no thumbnail.
bool NeedsRefillPictures(const LibraryRow& row);

// MakeRefillPictures, then the playlist entry when one is due.
void MakeRefillImages(const LibraryRow& row);

// A newly built file: title, source page, date (its name as a time, else now), size, format, a
// probe that writes "comments", then all of its pictures (the small icon from the favicon
// "FavIcons/<favicon>", which falls back to "DefaultVideo" when the name is no plain file name).
LibraryRow PrepareInsertedFile(const std::filesystem::path& file, std::string_view favicon,
                               std::int64_t now_seconds);

}  // namespace vz
