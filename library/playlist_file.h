// The playlist file "videos.xml" that the playlist strip shows: a root "slideshow" holding "photo"
// elements, newest first, each with the attributes "image" (the thumbnail, relative to the
// program folder) and "video" (the media file's name) and the duration (hh:mm:ss or "n/a") as text.
//
// Every read-change-write of the file, and every read, runs under one process-wide lock, so two
// threads never lose each other's change. The file is written as UTF-8 to a temporary file in the
// same folder and renamed over the old one: a reader never sees half a file, and a failed write
// leaves the old file as it was. Callable from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

inline constexpr int kMaxPlaylistEntries = 100;

struct PlaylistEntry {
    std::string image;     // "160x90/<base>.jpg"
    std::string video;     // "<base>.<ext>"
    std::string duration;  // the element's text
    bool operator==(const PlaylistEntry&) const = default;
};

// Puts the entry in front of the others, first removing the oldest "photo" elements so that at
// most kMaxPlaylistEntries remain. The duration is cut to its first 8 characters ("n/a" when
// empty). A file that does not load or has no "slideshow" root is started afresh, holding
// fresh_entries() (without the entry's own video) behind the new one. The file is written
// holding only the root and its "photo" elements. False, with the file untouched, when it cannot
// be written.
bool PlaylistAddFront(const std::filesystem::path& xml_file, const PlaylistEntry& entry,
                      const std::function<std::vector<PlaylistEntry>()>& fresh_entries = {});

// Removes every "photo" whose image names one of these base names exactly (the image's file name
// up to its last "."), in one rewrite; the file is not written when none is there. An empty name
// removes nothing. Returns how many went; nullopt when the file does not load, has no root or
// cannot be written (it is then left untouched).
std::optional<int> PlaylistRemoveImages(const std::filesystem::path& xml_file,
                                        const std::vector<std::string>& base_names);
// The same for one base name.
std::optional<int> PlaylistRemoveImage(const std::filesystem::path& xml_file,
                                       std::string_view base_name);

// The "photo" entries in file order; empty when the file does not load or has no root.
std::vector<PlaylistEntry> ReadPlaylist(const std::filesystem::path& xml_file);

// Whether a file name is that of a temporary file written for xml_file ("videos.xml." and six
// letters or digits), which a run killed while it wrote leaves beside the file.
bool IsPlaylistTemporary(const std::filesystem::path& xml_file, std::string_view file_name);

}  // namespace vz
