// Renaming and deleting a library file: what is stored, and what the file's row shows afterwards.
// Display-free; the main window calls these on its main thread and shows their outcome.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vz {

struct RenameResult {
    enum class Outcome {
        Unchanged,  // a blank text: nothing was stored
        Renamed,    // the new title is the file's own now
        Failed,     // the file refused the title (read-only file or file system)
    };
    Outcome outcome = Outcome::Unchanged;
    std::string shown;  // the row's title afterwards: always what the file stores
};

// Stores typed (the deletion mark taken out of it) as the file's "title". A blank text keeps
// current_title. When the title cannot be stored, the row is to show the title the file still
// stores, so that it never shows a title that the next start would not show.
RenameResult RenameLibraryFile(const std::filesystem::path& file, std::string_view typed,
                               std::string_view current_title);

// The delete: marks the file so that the next start removes it, but only when that removal can
// happen (its folder lets the file be removed). False, with nothing marked, when the folder or
// the file cannot be changed: a mark that the next start could not act on would hide the file
// for good.
bool MarkLibraryFileForDeletion(const std::filesystem::path& file);

}  // namespace vz
