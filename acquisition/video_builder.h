// Building a finished download into a library file.
//
// BuildVideo joins the record's part files in the temporary folder into one file, remuxes it
// with ffmpeg ("repairvideos") or takes it as it is, labels it with the record's title and
// source page (and, for audio, the title tag inside the file), and moves it into the library
// folder under a name that does not exist yet. Only then does the library hear of it
// (DownloadEvents::InsertVideoToTable). A file ffmpeg cannot remux is built as it arrived, and a
// tray balloon says it was not repaired (Texts().m_strRepairFailed + title). Every other failure
// (a missing part, a full disk) leaves no file in the library folder and reaches no library row;
// the temporary files of the build are removed either way.
//
// Threads: runs on the part thread that completed the record, or on a worker for a stopped
// download; it blocks while ffmpeg runs. Two builds never share a file: every path holds the
// record's ID.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "acquisition/download_context.h"

namespace vz {

struct BuildOutcome {
    bool built = false;
    std::filesystem::path file;  // the new library file when built
    // errno when the download could not be written: joined in the temporary folder (no room
    // only) or moved into the library folder; write_folder is the folder that refused it.
    int write_error = 0;
    std::filesystem::path write_folder;
};

// `stopped`: the user stopped the download (a live stream): only the whole-file part is built,
// four range parts are never joined, and the queue row is the stop handler's to remove.
// Otherwise the record's queue row is removed at the end, built or not, except when the
// download cannot be written (no room to join it, or a library folder that takes no file):
// then the record is given up ("Canceled", as the part downloader leaves it), the row stays with
// the reason (Texts().m_strDiskFull or the system's text) and a tray balloon names the folder.
// Every part file of the record is gone afterwards.
BuildOutcome BuildVideo(const DownloadContext& ctx, std::size_t index, bool stopped);

// Joins the part files of `id` in `folder` into folder/id: the whole-file part when there is
// one; otherwise, unless `stopped`, the four range parts in order, only when all four are there.
// The parts are gone afterwards; on failure (a missing part, a write error) they stay as they
// were and folder/id does not exist (*error, when given, holds the errno of a failed write).
// True when folder/id holds the joined media.
bool JoinPartFiles(const std::filesystem::path& folder, const std::string& id, bool stopped,
                   int* error = nullptr);

// Moves `file` into `folder` as id + extension, or as the next free decimal number after id
// when that name is taken; an existing file is never replaced. Across file systems the file is
// copied with its properties (progress in the caption) and the source removed. The new path,
// or "" when the move failed (then *error, when given, holds its errno).
std::filesystem::path MoveIntoLibrary(const DownloadContext& ctx, const std::filesystem::path& file,
                                      const std::filesystem::path& folder, const std::string& id,
                                      const std::string& extension, int* error = nullptr);
// The same for callers without a download context: set_caption receives the caption to restore
// after a copy across file systems.
std::filesystem::path MoveIntoLibrary(const std::function<void(const std::string&)>& set_caption,
                                      const std::filesystem::path& file,
                                      const std::filesystem::path& folder, const std::string& id,
                                      const std::string& extension, int* error = nullptr);

}  // namespace vz
