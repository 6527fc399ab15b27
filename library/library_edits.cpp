/*
 * Stores a typed title with its deletion mark removed, and reports the title the file really
 * holds. Marks a file for deletion only when its folder allows removal.
 */
#include "library/library_edits.h"

#include <unistd.h>

#include "common/deletion_mark.h"
#include "common/file_helpers.h"
#include "common/summary_properties.h"

namespace vz {

RenameResult RenameLibraryFile(const std::filesystem::path& file, std::string_view typed,
                               std::string_view current_title) {
    const std::string title = RemoveDeletionMark(typed);
    // Nothing is written for blank text; the row keeps its current title.
    if (IsBlankText(title)) return {RenameResult::Outcome::Unchanged, std::string(current_title)};
    if (WriteSummaryProperty(file, title, "title")) return {RenameResult::Outcome::Renamed, title};
    // The title is read back so the row matches what the file stores.
    return {RenameResult::Outcome::Failed, ReadSummaryProperty(file, "title")};
}

bool MarkLibraryFileForDeletion(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent, so the current directory is checked.
    if (folder.empty()) folder = ".";
    // Removing a name takes writing and searching its folder; a read-only mount refuses both.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
    return MarkFileForDeletion(file);
}

}  // namespace vz
