/*
 * Works out the media list's item commands without any window: which rows a delete or an export
 * takes, when a delete is refused, marking files for removal at the next start and dropping their
 * pictures, storing a typed title, and picking a free import name. PlanDelete builds on
 * RowsForCommand. DeleteLibraryFiles uses MarkLibraryFileForDeletion unless the caller passes its
 * own mark. No state is kept between calls.
 */
#include "library/library_items.h"

#include <unistd.h>

#include <system_error>

#include "common/deletion_mark.h"
#include "common/file_helpers.h"
#include "common/summary_properties.h"
#include "library/thumbnails.h"

namespace vz {

namespace fs = std::filesystem;

ItemRows RowsForCommand(long row_count, const std::vector<long>& checked, long mark) {
    // A single checked row counts for nothing here: with one checked, the command falls back to
    // the mark.
    if (checked.size() >= 2) return {true, checked};
    if (mark >= 0 && mark < row_count) return {false, {mark}};
    return {false, {}};
}

DeletePlan PlanDelete(long row_count, const std::vector<long>& checked, long mark) {
    DeletePlan plan;
    plan.target = RowsForCommand(row_count, checked, mark);
    // Refused when nothing would be left, e.g. 3 of 3 rows checked, or a marked-row delete with
    // only 1 row listed.
    plan.refused =
        plan.target.checked ? static_cast<long>(checked.size()) >= row_count : row_count < 2;
    // A refused plan carries no rows, so a caller that overlooks refused still deletes nothing.
    if (plan.refused) plan.target.rows.clear();
    return plan;
}

bool MarkLibraryFileForDeletion(const fs::path& file) {
    fs::path folder = file.parent_path();
    // A bare file name has an empty parent, and access() needs a real folder to check.
    if (folder.empty()) folder = ".";
    // Removing a name takes writing and searching its folder; a read-only mount refuses both.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
    return MarkFileForDeletion(file);
}

std::size_t DeleteLibraryFiles(const std::vector<fs::path>& files, const MarkForDeletion& mark) {
    std::size_t deleted = 0;
    // Files a, b, c with b refusing give 1, and c is never tried.
    while (deleted < files.size() &&
           (mark ? mark(files[deleted]) : MarkLibraryFileForDeletion(files[deleted])))
        ++deleted;
    // The pictures of the files that went, and their playlist entries in one rewrite.
    DeleteVideoThumbnails(std::vector(files.begin(), files.begin() + deleted));
    return deleted;
}

RenameResult RenameLibraryFile(const fs::path& file, std::string_view typed,
                               std::string_view current_title) {
    const std::string title = RemoveDeletionMark(typed);
    if (IsBlankText(title)) return {RenameResult::Outcome::Unchanged, std::string(current_title)};
    if (WriteSummaryProperty(file, title, "title")) return {RenameResult::Outcome::Renamed, title};
    // The title is read back, so the row shows what the file really stores.
    return {RenameResult::Outcome::Failed, ReadSummaryProperty(file, "title")};
}

fs::path NextImportName(const fs::path& folder, std::int64_t from, std::string_view extension,
                        const NumberIsFree& is_free, std::int64_t* number_out) {
    // The search has no upper bound. It ends at the first number that passes is_free (when given)
    // and names no entry.
    for (std::int64_t number = from;; ++number) {
        if (is_free && !is_free(number)) continue;
        fs::path name = folder / (std::to_string(number) + "." + std::string(extension));
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as taken. Any status
        // other than not_found, an error included, skips the number.
        if (fs::symlink_status(name, ec).type() != fs::file_type::not_found) continue;
        if (number_out) *number_out = number;
        return name;
    }
}

}  // namespace vz
