// Copies into and out of the library: import and drop-in (files copied into Videos under fresh
// numbers, titled with their old names), export (files copied out under their titles, never over
// an existing file) and the drag-out copies in TempExport. Display-free; the copies run on the
// caller's thread, which is meant to be a worker (StartLibraryCopyJob).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_items.h"
#include "platform/file_copy.h"

namespace vz {

// The 28 extensions a file may have to come into the library, upper case.
const std::vector<std::string>& ImportExtensions();
// Whether the file's extension (any case) is one of them.
bool IsImportableFile(const std::filesystem::path& file);
// The open-file dialog's pattern: every extension in upper and in lower case
// ("*.FLV;*.flv;*.MP4;*.mp4;..."), since the dialog compares them case by case.
std::string ImportFilterPattern();

// Copies each importable file into videos_folder as "<number>.<extension in lower case>", the
// numbers counted up from first_number (NextImportName) past every name that appears while the
// copy runs, and writes the source's name without extension as the copy's title. Files
// of other types, and files whose copy fails, are skipped. Progress goes to progress after each
// block. Returns the new files, in the order given.
std::vector<std::filesystem::path> ImportIntoLibrary(
    const std::vector<std::filesystem::path>& files, const std::filesystem::path& videos_folder,
    std::int64_t first_number, const NumberIsFree& is_free, const CopyProgress& progress);

// One library file going out, and the title it goes out under.
struct OutgoingFile {
    std::filesystem::path path;
    std::string title;
};

// "<folder>/<MakeSafeFileName(title)>.<EXTENSION>", or with " (2)", " (3)" ... before the
// extension when that name is taken (by a file or by one of the names in taken).
std::filesystem::path FreeOutgoingName(const std::filesystem::path& folder,
                                       const OutgoingFile& file,
                                       const std::vector<std::filesystem::path>& taken = {});

// Copies each file into folder under its free outgoing name; an existing file is never replaced.
// Returns the copies made; failed copies are skipped. First removes the temporaries of copies
// that a killed export left in folder (RemoveStaleCopies).
std::vector<std::filesystem::path> ExportFiles(const std::vector<OutgoingFile>& files,
                                               const std::filesystem::path& folder,
                                               const CopyProgress& progress);

// The drag-out copies: each file under its free outgoing name in temp_export, as a hard link (no
// time, no room), or as a copy where the folder is on another file system. Returns the paths to
// hand to the drop target, in the order given; a file that could not be placed is left out.
std::vector<std::filesystem::path> PrepareDragOut(const std::vector<OutgoingFile>& files,
                                                  const std::filesystem::path& temp_export);

// Runs a copy job on a worker thread of its own and returns at once. Jobs run one at a time.
void StartLibraryCopyJob(std::function<void()> job);
// Waits until every job started so far has finished (tests).
void WaitForLibraryCopyJobs();

}  // namespace vz
