// The rules of the media list's item commands, apart from any window: which rows a delete or an
// export takes, when a delete is refused, how a delete goes through the files, a rename, and the
// names of imported files. Display-free; the media list panel (library/ui/media_list_panel.h)
// asks these and shows their outcome on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// Delete and export act on the checked rows when two or more are checked; otherwise (none or
// one checked) on the row at the selection mark. checked: the checked rows in row order; mark:
// the selection mark or -1. The marked row is taken only when it exists.
struct ItemRows {
    bool checked = false;    // the checked rows (else the marked row)
    std::vector<long> rows;  // in row order; empty: nothing to act on
};
ItemRows RowsForCommand(long row_count, const std::vector<long>& checked, long mark);

// A delete of the list's rows, before any question is asked.
struct DeletePlan {
    ItemRows target;
    // The delete would leave no row (one row listed, or every row checked): nothing is deleted.
    bool refused = false;

    // With dialogs on, whether the refusal is shown once the question was answered: the delete
    // of the marked row asks, then refuses whatever the answer; the delete of checked rows ends
    // at a "No".
    bool ShowsRefusal(bool answered_yes) const {
        return refused && (answered_yes || !target.checked);
    }
};
DeletePlan PlanDelete(long row_count, const std::vector<long>& checked, long mark);

// The delete's mark: marks the file so that the next start removes it, but only when that
// removal can happen (its folder lets the file be removed). False, with nothing marked, when the
// folder or the file cannot be changed: a mark that the next start could not act on would hide
// the file for good.
bool MarkLibraryFileForDeletion(const std::filesystem::path& file);

// The delete's mark for one file (MarkLibraryFileForDeletion; tests put their own in its place).
using MarkForDeletion = std::function<bool(const std::filesystem::path& file)>;

// Deletes the files in order: marks each so that the next start removes it, then removes its
// pictures and playlist entries; stops at the first file that refuses its mark, which is left as
// it was with every file after it. Returns how many went (the first ones of files). Does not
// reload the playlist strip.
std::size_t DeleteLibraryFiles(const std::vector<std::filesystem::path>& files,
                               const MarkForDeletion& mark = MarkLibraryFileForDeletion);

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

// Whether a number may name a new library file (no queued download has it as its ID, and no file
// of Videos or Temp begins with it). The main window asks the download queue.
using NumberIsFree = std::function<bool(std::int64_t number)>;

// The name of the next imported file: "<number>.<extension>" in folder, for the first number
// from `from` on that is free and names no existing entry of the folder (a dangling link
// included). number_out receives that number.
std::filesystem::path NextImportName(const std::filesystem::path& folder, std::int64_t from,
                                     std::string_view extension, const NumberIsFree& is_free,
                                     std::int64_t* number_out = nullptr);

}  // namespace vz
