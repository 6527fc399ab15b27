// The media list IDC_MEDIA_LIST as the library shows it: the two image lists, the rows with their
// texts, the view mode, the watermark and the selection of the top row (timer 1).
//
// The view keeps every row's texts itself, keyed by the item's data: in icon view the list keeps
// only an item's first column, so Cell() is the way to read a row's path (column 7) in any view.
// Switching the view rebuilds the rows in the same order with their check marks and selection.
// The zero-wide columns (resolution, address, ID) hold their texts in the list as soon as the user
// widens them: a drag just right of the last visible border takes hold of the first hidden column
// there, as in the list views of Windows (library/list_columns.h).
// Main thread only. One view per list: Attach() makes it, and it goes with the list.
#pragma once

#include <wx/listctrl.h>
#include <wx/weakref.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "library/library_refresh.h"
#include "library/ui/library_image_list.h"

namespace vz {

class MediaLibraryView : public LibraryView {
  public:
    // What the view asks of its main window.
    struct Hooks {
        std::function<void(int milliseconds)> start_top_row_timer;  // timer 1
        std::function<int()> get_selection_mark;
        std::function<void(int row)> set_selection_mark;
        std::function<void(int row)> preview_row;    // the player's preview, without autoplay
        std::function<void()> sort_by_viewing_time;  // icon view keeps this order
    };

    // The view of this list, made on first use with its image lists; installed as the library's
    // LibraryView. Destroyed with the list.
    static MediaLibraryView* Attach(wxListCtrl* list);
    static MediaLibraryView* Of(const wxListCtrl* list);
    ~MediaLibraryView() override;

    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // "report" shows the details, "icon" the large icons; any other text changes nothing.
    void ApplyViewMode(const std::string& mode);
    bool InIconView() const;
    // Shows the watermark bitmap 251 in the list's lower right corner.
    void SetListBackground();
    // Timer 1: select and focus the top row, make it the selection mark, focus the list, keep the
    // icon view's order, then preview that row.
    void OnTopRowTimer();

    // Text of a cell (columns 0-7); "" for a row or column that does not exist.
    std::string Cell(long row, int column) const;
    // The row listing this path, or -1.
    long FindRowByPath(const std::string& path) const;
    // The row whose item data is id, or -1.
    long FindRowById(wxUIntPtr id) const;

    // Sorts the rows by a column's texts with a sort parameter (library/library_sort.h). The
    // selected row stays selected and focused, and the selection mark follows its row; check
    // marks stay with their rows. No selection event is sent.
    void SortRows(int column, int sort_parameter);
    // The header's sort arrow on one column (ascending draws it pointing up). Kept through view
    // switches: the report view shows it again.
    void ShowSortArrow(int column, bool ascending);

    // Check marks, in either view (icon view keeps those of the report view).
    bool IsRowChecked(long row) const;
    void SetRowChecked(long row, bool checked);
    // The checked rows in row order.
    std::vector<long> CheckedRows() const;

    // A rename: the row's title (column 0) in the view and in the list.
    void SetRowTitle(long row, const std::string& title);

    // LibraryView
    void AddRefillRows(std::vector<LibraryRow> rows) override;
    void RefillFinished() override;
    void AddInsertedRow(LibraryRow row) override;

    LibraryImageList* LargeImages() { return &large_; }
    LibraryImageList* SmallImages() { return &small_; }

  private:
    explicit MediaLibraryView(wxListCtrl* list);
    // Adds the file's icons to both lists (read when drawn, exactly 32x32 and 16x16) and records
    // the index.
    void AddImages(const std::string& base);
    // Inserts the row at position `at`; false when the list refused it.
    bool InsertRow(long at, wxUIntPtr id);
    void SetColumns(long item, const LibraryRow& row);
    void ShiftSelectionMark(int inserted);
    void OnPaintWatermark(wxPaintEvent& e);
    // Before the list paints its rows: the pictures of the rows on screen are read.
    void OnPaintRows(wxPaintEvent& e);
    void OnItemDeleted(wxListEvent& e);
    // Puts a column's texts into the list's rows while it is wide enough to show them, and takes
    // them out when it is not (the list would draw bits of them into the column on its left).
    void SyncColumnTexts(int column);
    // The header's presses that reveal a hidden column, and the drag that widens it.
    void BindHeader();
    int HeaderX(const wxMouseEvent& e) const;
    void OnHeaderLeftDown(wxMouseEvent& e);
    void OnHeaderMotion(wxMouseEvent& e);
    void OnHeaderLeftUp(wxMouseEvent& e);
    void OnHeaderCaptureLost(wxMouseCaptureLostEvent& e);

    wxListCtrl* list_;
    LibraryImageList large_;  // 32x32, default picture 303
    LibraryImageList small_;  // 16x16, default picture 302
    Hooks hooks_;
    std::unordered_map<wxUIntPtr, LibraryRow> rows_;  // by item data
    std::unordered_set<wxUIntPtr> checked_;           // check marks kept through icon view
    wxUIntPtr next_id_ = 1;
    bool rebuilding_ = false;
    int arrow_column_ = -1;
    bool arrow_ascending_ = true;
    bool watermark_on_ = false;
    wxBitmap watermark_;
    wxEvtHandler before_paint_;    // pushed on the row area: OnPaintRows
    wxWeakRef<wxWindow> header_;   // the header window the reveal handlers are bound to
    int reveal_column_ = -1;       // the hidden column being widened by a drag, or -1
    int reveal_start_ = 0;         // where it begins, in unscrolled header coordinates
    std::map<int, bool> holding_;  // per column: whether the list holds its texts now
};

}  // namespace vz
