// Filling the media list from the Videos folder, and adding one newly built file to it.
//
// The reading of files, the probes and the picture making run on worker threads; the list, its
// image lists and ImagesIndexesArr are touched only on the main thread, by the LibraryView that
// the window side installs. Workers hand rows over with PostToMainThread; the view checks for an
// existing row and inserts in the same main-thread step, so two refills, or a refill and an
// insert, never list one file twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "library/library_rows.h"

namespace vz {

// The window side of the library. Every call arrives on the main thread.
class LibraryView {
  public:
    virtual ~LibraryView() = default;
    // Rows of a refill in reading order: each goes to the top of the list, with the file's images
    // added to the image lists when it has none yet, unless a row with its path is listed.
    virtual void AddRefillRows(std::vector<LibraryRow> rows) = 0;
    // The refill has read every file: sort in icon view, then select and preview the top row.
    virtual void RefillFinished() = 0;
    // A newly built file: its images are added, then its row goes to the top (unless listed) and
    // the top row is selected and previewed.
    virtual void AddInsertedRow(LibraryRow row) = 0;
};

// Installs the view (main thread); nullptr removes it, after which rows are dropped.
void SetLibraryView(LibraryView* view);

// Body of the refresh thread: reads every regular file of g_strVideosFolder, makes the pictures
// of files that have none yet and hands the rows to the view in batches, then tells it that the
// refill is finished. Refills run one at a time; a second waits for the first.
void RefreshLibraryThread();
// Starts RefreshLibraryThread on a thread of its own and returns at once.
void StartLibraryRefresh();

// Waits until every refresh that StartLibraryRefresh started has finished (tests, before they
// change the folder globals or end).
void WaitForLibraryRefreshes();

// Adds a file just placed in the Videos folder at the top of the list: probes it (writing its
// "comments"), makes its pictures (the small icon from "FavIcons/<favicon>") and hands the row to
// the view. Runs outside programs and waits for them: call it on a worker thread.
void InsertVideoToTable(const std::filesystem::path& file, std::string_view favicon);

}  // namespace vz
