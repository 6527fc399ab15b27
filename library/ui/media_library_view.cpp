#include "library/ui/media_library_view.h"

#include <wx/dcclient.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

#include "common/globals.h"
#include "common/ui/wx_text.h"
#include "library/images_indexes.h"
#include "library/library_files.h"
#include "library/list_columns.h"
#include "library/ui/library_art.h"
#include "library/ui/sort_class.h"

namespace vz {

namespace {

std::map<const wxListCtrl*, MediaLibraryView*>& Views() {
    static std::map<const wxListCtrl*, MediaLibraryView*> views;
    return views;
}

constexpr long kSelectedFocused = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;

// The window in which the list draws its rows: the list makes it first, before its header.
wxWindow* RowArea(wxListCtrl* list) {
    const wxWindowList& children = list->GetChildren();
    return children.empty() ? list : children.front();
}

// The column header: the list's other window, present in report view only.
wxWindow* HeaderArea(wxListCtrl* list) {
    wxWindow* rows = RowArea(list);
    for (wxWindow* child : list->GetChildren())
        if (child != rows) return child;
    return nullptr;
}

constexpr int kColumnCount = 8;

}  // namespace

MediaLibraryView* MediaLibraryView::Attach(wxListCtrl* list) {
    if (!list) return nullptr;
    if (MediaLibraryView* view = Of(list)) return view;
    auto* view = new MediaLibraryView(list);
    Views()[list] = view;
    SetLibraryView(view);
    list->Bind(wxEVT_DESTROY, [list](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() != list) return;
        if (MediaLibraryView* v = Of(list)) delete v;
    });
    return view;
}

MediaLibraryView* MediaLibraryView::Of(const wxListCtrl* list) {
    const auto it = Views().find(list);
    return it == Views().end() ? nullptr : it->second;
}

MediaLibraryView::MediaLibraryView(wxListCtrl* list)
    : list_(list), large_(32, 32, false, 0), small_(16, 16, false, 0) {
    EnsureImageHandlers();
    // Indexes point into this view's image lists: a new main window starts a new table.
    ImagesIndexesArr().Clear();
    list_->SetImageList(&large_, wxIMAGE_LIST_NORMAL);
    list_->SetImageList(&small_, wxIMAGE_LIST_SMALL);
    list_->Bind(wxEVT_LIST_DELETE_ITEM, &MediaLibraryView::OnItemDeleted, this);
    // A border dragged by the list itself: the column may now be wide enough for its texts, or
    // too narrow for them.
    list_->Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& e) {
        e.Skip();
        SyncColumnTexts(e.GetColumn());
    });
    BindHeader();
}

MediaLibraryView::~MediaLibraryView() {
    // The list outlives its destroy event by a little: nothing of the view may be called then.
    list_->Unbind(wxEVT_LIST_DELETE_ITEM, &MediaLibraryView::OnItemDeleted, this);
    if (watermark_on_)
        RowArea(list_)->Unbind(wxEVT_PAINT, &MediaLibraryView::OnPaintWatermark, this);
    if (wxWindow* header = header_.get()) {
        header->Unbind(wxEVT_LEFT_DOWN, &MediaLibraryView::OnHeaderLeftDown, this);
        header->Unbind(wxEVT_MOTION, &MediaLibraryView::OnHeaderMotion, this);
        header->Unbind(wxEVT_LEFT_UP, &MediaLibraryView::OnHeaderLeftUp, this);
        header->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &MediaLibraryView::OnHeaderCaptureLost, this);
    }
    list_->SetImageList(nullptr, wxIMAGE_LIST_NORMAL);
    list_->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    Views().erase(list_);
    SetLibraryView(nullptr);
}

bool MediaLibraryView::InIconView() const { return list_->HasFlag(wxLC_ICON); }

void MediaLibraryView::ApplyViewMode(const std::string& mode) {
    long style;
    if (mode == "report")
        style = wxLC_REPORT;
    else if (mode == "icon")
        style = wxLC_ICON;
    else
        return;
    if (list_->HasFlag(style)) return;

    // The list drops the other columns of items made in icon view, so the rows are made again
    // in the new view, in the same order, with their check marks, selection and focus.
    struct ItemState {
        wxUIntPtr id;
        long state;
        bool checked;
    };
    std::vector<ItemState> items;
    const long count = list_->GetItemCount();
    items.reserve(count);
    // Check boxes exist in report view only; icon view keeps the marks they had there.
    const bool from_report = !InIconView();
    for (long i = 0; i < count; ++i) {
        const wxUIntPtr id = list_->GetItemData(i);
        const bool checked = from_report ? list_->IsItemChecked(i) : checked_.count(id) > 0;
        items.push_back({id, list_->GetItemState(i, kSelectedFocused), checked});
    }
    checked_.clear();
    for (const ItemState& item : items)
        if (item.checked) checked_.insert(item.id);

    wxWindowUpdateLocker freeze(list_);
    // Selection changes made while rebuilding are not the user's: nobody hears them.
    wxEventBlocker quiet(list_, wxEVT_LIST_ITEM_SELECTED);
    quiet.Block(wxEVT_LIST_ITEM_DESELECTED);
    quiet.Block(wxEVT_LIST_ITEM_CHECKED);
    quiet.Block(wxEVT_LIST_ITEM_UNCHECKED);
    quiet.Block(wxEVT_LIST_ITEM_FOCUSED);
    rebuilding_ = true;
    list_->DeleteAllItems();
    list_->SetSingleStyle(wxLC_REPORT, style == wxLC_REPORT);
    list_->SetSingleStyle(wxLC_ICON, style == wxLC_ICON);
    long at = 0;
    for (const ItemState& item : items) {
        if (!InsertRow(at, item.id)) continue;
        if (item.checked && style == wxLC_REPORT) list_->CheckItem(at, true);
        if (item.state) list_->SetItemState(at, item.state, kSelectedFocused);
        ++at;
    }
    rebuilding_ = false;
    // The header is made again with the report view: its arrow and its handlers with it.
    if (style == wxLC_REPORT && arrow_column_ >= 0)
        list_->ShowSortIndicator(arrow_column_, arrow_ascending_);
    if (style == wxLC_REPORT) BindHeader();
    if (watermark_on_) list_->Refresh();
}

void MediaLibraryView::SetListBackground() {
    watermark_ = wxBitmap(LoadResourceImage(251));
    if (!watermark_on_) {
        watermark_on_ = true;
        RowArea(list_)->Bind(wxEVT_PAINT, &MediaLibraryView::OnPaintWatermark, this);
    }
    list_->Refresh();
}

void MediaLibraryView::OnPaintWatermark(wxPaintEvent& e) {
    // Drawn first: the list then paints its rows over it.
    {
        wxWindow* area = RowArea(list_);
        wxPaintDC dc(area);
        const wxSize client = area->GetClientSize();
        if (watermark_.IsOk())
            dc.DrawBitmap(watermark_, client.x - watermark_.GetWidth(),
                          client.y - watermark_.GetHeight(), false);
    }
    e.Skip();
}

void MediaLibraryView::OnItemDeleted(wxListEvent& e) {
    e.Skip();
    if (!rebuilding_) {
        rows_.erase(e.GetData());
        checked_.erase(e.GetData());
    }
}

std::string MediaLibraryView::Cell(long row, int column) const {
    if (row < 0 || row >= list_->GetItemCount()) return {};
    const auto it = rows_.find(list_->GetItemData(row));
    if (it == rows_.end()) {
        // A row the view did not add: the list's own text, where the list keeps it.
        if (column != 0 && InIconView()) return {};
        return std::string(list_->GetItemText(row, column).utf8_str());
    }
    const LibraryRow& r = it->second;
    switch (column) {
        case 0:
            return r.title;
        case 1:
            return r.date;
        case 2:
            return r.size;
        case 3:
            return r.format;
        case 4:
            return r.duration;
        case 5:
            return r.resolution;
        case 6:
            return r.author;
        case 7:
            return r.path.string();
        default:
            return {};
    }
}

long MediaLibraryView::FindRowByPath(const std::string& path) const {
    const long count = list_->GetItemCount();
    for (long i = 0; i < count; ++i)
        if (Cell(i, 7) == path) return i;
    return -1;
}

long MediaLibraryView::FindRowById(wxUIntPtr id) const {
    const long count = list_->GetItemCount();
    for (long i = 0; i < count; ++i)
        if (list_->GetItemData(i) == id) return i;
    return -1;
}

void MediaLibraryView::SortRows(int column, int sort_parameter) {
    const long count = list_->GetItemCount();
    if (count < 2) return;
    // The list's sort forgets the selection and the focus: they are put back on their rows.
    const long selected = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const long focused = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    const int mark = hooks_.get_selection_mark ? hooks_.get_selection_mark() : -1;
    auto id_of = [this, count](long row) {
        return row >= 0 && row < count ? std::optional<wxUIntPtr>(list_->GetItemData(row))
                                       : std::nullopt;
    };
    const auto selected_id = id_of(selected), focused_id = id_of(focused), mark_id = id_of(mark);

    wxEventBlocker quiet(list_, wxEVT_LIST_ITEM_SELECTED);
    quiet.Block(wxEVT_LIST_ITEM_DESELECTED);
    quiet.Block(wxEVT_LIST_ITEM_FOCUSED);
    {
        CSortClass sort(list_, [this, column](long row) { return Cell(row, column); });
        sort.Sort(sort_parameter >= 0, sort_parameter < 0 ? -sort_parameter : sort_parameter);
    }
    std::unordered_map<wxUIntPtr, long> at;
    at.reserve(count);
    for (long i = 0; i < count; ++i) at.emplace(list_->GetItemData(i), i);
    auto row_of = [&at](const std::optional<wxUIntPtr>& id) {
        if (!id) return -1L;
        const auto it = at.find(*id);
        return it == at.end() ? -1L : it->second;
    };
    if (const long row = row_of(selected_id); row >= 0)
        list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    if (const long row = row_of(focused_id); row >= 0) {
        list_->SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        list_->EnsureVisible(row);
    }
    if (mark_id && hooks_.set_selection_mark)
        hooks_.set_selection_mark(static_cast<int>(row_of(mark_id)));
    list_->Refresh();
}

void MediaLibraryView::ShowSortArrow(int column, bool ascending) {
    arrow_column_ = column;
    arrow_ascending_ = ascending;
    if (!InIconView()) list_->ShowSortIndicator(column, ascending);
}

bool MediaLibraryView::IsRowChecked(long row) const {
    if (row < 0 || row >= list_->GetItemCount()) return false;
    if (InIconView()) return checked_.count(list_->GetItemData(row)) > 0;
    return list_->IsItemChecked(row);
}

void MediaLibraryView::SetRowChecked(long row, bool checked) {
    if (row < 0 || row >= list_->GetItemCount()) return;
    if (InIconView()) {
        if (checked)
            checked_.insert(list_->GetItemData(row));
        else
            checked_.erase(list_->GetItemData(row));
        return;
    }
    // A command's check marks are not the user's clicks: nobody hears them.
    wxEventBlocker quiet(list_, wxEVT_LIST_ITEM_CHECKED);
    quiet.Block(wxEVT_LIST_ITEM_UNCHECKED);
    if (list_->IsItemChecked(row) != checked) list_->CheckItem(row, checked);
}

std::vector<long> MediaLibraryView::CheckedRows() const {
    std::vector<long> rows;
    const long count = list_->GetItemCount();
    for (long i = 0; i < count; ++i)
        if (IsRowChecked(i)) rows.push_back(i);
    return rows;
}

void MediaLibraryView::SetRowTitle(long row, const std::string& title) {
    if (row < 0 || row >= list_->GetItemCount()) return;
    const auto it = rows_.find(list_->GetItemData(row));
    if (it != rows_.end()) it->second.title = title;
    list_->SetItemText(row, Wx(title));
}

void MediaLibraryView::AddImages(const std::string& base) {
    const LibraryImagePaths images = ImagePathsFor(g_strProgramFolder, base);
    wxImage large = LoadImageQuietly(images.large_icon);
    if (!large.IsOk()) large = LoadResourceImage(303);
    wxImage small = LoadImageQuietly(images.small_icon);
    if (!small.IsOk()) small = LoadResourceImage(302);
    const int index = large_.Add(wxBitmap(ImageOfExactSize(large, 32, 32)));
    int small_index = small_.Add(wxBitmap(ImageOfExactSize(small, 16, 16)));
    // Both lists take one picture per file, so one index serves both; should one ever refuse a
    // picture, a stand-in keeps them in step.
    while (small_index >= 0 && small_index < index)
        small_index = small_.Add(wxBitmap(ImageOfExactSize(LoadResourceImage(302), 16, 16)));
    if (index >= 0) ImagesIndexesArr().Append(index, base);
}

void MediaLibraryView::SetColumns(long item, const LibraryRow& row) {
    if (InIconView()) return;  // icon view keeps the first column only; Cell() has the rest
    // Columns too narrow for their texts (the hidden ones) stay empty in the list, which would
    // draw bits of a cell's text even at width 0; they get their texts when widened.
    const std::string path = row.path.string();
    const std::string* texts[] = {&row.date,       &row.size,   &row.format, &row.duration,
                                  &row.resolution, &row.author, &path};
    for (int c = 1; c < kColumnCount && c < list_->GetColumnCount(); ++c)
        if (ColumnHoldsText(list_->GetColumnWidth(c))) list_->SetItem(item, c, Wx(*texts[c - 1]));
}

void MediaLibraryView::SyncColumnTexts(int column) {
    if (column < 1 || column >= kColumnCount || column >= list_->GetColumnCount() || InIconView())
        return;
    const bool hold = ColumnHoldsText(list_->GetColumnWidth(column));
    const auto it = holding_.find(column);
    if (it != holding_.end() && it->second == hold) return;
    holding_[column] = hold;
    wxWindowUpdateLocker freeze(list_);
    const long count = list_->GetItemCount();
    for (long i = 0; i < count; ++i)
        list_->SetItem(i, column, hold ? Wx(Cell(i, column)) : wxString());
}

void MediaLibraryView::BindHeader() {
    wxWindow* header = HeaderArea(list_);
    if (!header || header == header_.get()) return;
    header_ = header;
    // Bound handlers run before the header's own: a press that reveals a hidden column is ours,
    // every other press the header's.
    header->Bind(wxEVT_LEFT_DOWN, &MediaLibraryView::OnHeaderLeftDown, this);
    header->Bind(wxEVT_MOTION, &MediaLibraryView::OnHeaderMotion, this);
    header->Bind(wxEVT_LEFT_UP, &MediaLibraryView::OnHeaderLeftUp, this);
    header->Bind(wxEVT_MOUSE_CAPTURE_LOST, &MediaLibraryView::OnHeaderCaptureLost, this);
}

int MediaLibraryView::HeaderX(const wxMouseEvent& e) const {
    int x = 0;
    list_->CalcUnscrolledPosition(e.GetX(), 0, &x, nullptr);
    return x;
}

void MediaLibraryView::OnHeaderLeftDown(wxMouseEvent& e) {
    std::vector<int> widths;
    for (int c = 0; c < list_->GetColumnCount(); ++c) widths.push_back(list_->GetColumnWidth(c));
    const int x = HeaderX(e);
    const int column = HiddenColumnAt(widths, x);
    if (column < 0 || !header_) {
        e.Skip();
        return;
    }
    reveal_column_ = column;
    reveal_start_ = 0;
    for (int c = 0; c < column; ++c) reveal_start_ += std::max(widths[c], 0);
    header_->CaptureMouse();
}

void MediaLibraryView::OnHeaderMotion(wxMouseEvent& e) {
    if (reveal_column_ < 0) {
        e.Skip();
        return;
    }
    list_->SetColumnWidth(reveal_column_, std::max(0, HeaderX(e) - reveal_start_));
    SyncColumnTexts(reveal_column_);
}

void MediaLibraryView::OnHeaderLeftUp(wxMouseEvent& e) {
    if (reveal_column_ < 0) {
        e.Skip();
        return;
    }
    OnHeaderMotion(e);
    reveal_column_ = -1;
    if (header_ && header_->HasCapture()) header_->ReleaseMouse();
}

void MediaLibraryView::OnHeaderCaptureLost(wxMouseCaptureLostEvent&) { reveal_column_ = -1; }

bool MediaLibraryView::InsertRow(long at, wxUIntPtr id) {
    const LibraryRow& row = rows_.at(id);
    const long item = list_->InsertItem(at, Wx(row.title), FindImageIndex(row.base));
    if (item < 0) return false;
    list_->SetItemPtrData(item, id);
    SetColumns(item, row);
    return true;
}

void MediaLibraryView::ShiftSelectionMark(int inserted) {
    if (inserted <= 0 || !hooks_.get_selection_mark || !hooks_.set_selection_mark) return;
    const int mark = hooks_.get_selection_mark();
    if (mark >= 0) hooks_.set_selection_mark(mark + inserted);
}

void MediaLibraryView::AddRefillRows(std::vector<LibraryRow> rows) {
    // The check for a listed path and the insertion happen in this one main-thread step.
    std::unordered_set<std::string> listed;
    const long count = list_->GetItemCount();
    listed.reserve(count + rows.size());
    for (long i = 0; i < count; ++i) listed.insert(Cell(i, 7));

    wxWindowUpdateLocker freeze(list_);
    int inserted = 0;
    for (LibraryRow& row : rows) {
        if (!listed.insert(row.path.string()).second) continue;
        if (FindImageIndex(row.base) == -1) AddImages(row.base);
        const wxUIntPtr id = next_id_++;
        rows_.emplace(id, std::move(row));
        if (InsertRow(0, id))
            ++inserted;
        else
            rows_.erase(id);
    }
    ShiftSelectionMark(inserted);
}

void MediaLibraryView::RefillFinished() {
    if (InIconView() && hooks_.sort_by_viewing_time) hooks_.sort_by_viewing_time();
    if (hooks_.start_top_row_timer) hooks_.start_top_row_timer(100);
}

void MediaLibraryView::AddInsertedRow(LibraryRow row) {
    // A new file always gets new images; the row shows the first ones its name has.
    AddImages(row.base);
    if (FindRowByPath(row.path.string()) < 0) {
        const wxUIntPtr id = next_id_++;
        rows_.emplace(id, std::move(row));
        if (InsertRow(0, id))
            ShiftSelectionMark(1);
        else
            rows_.erase(id);
    }
    if (hooks_.start_top_row_timer) hooks_.start_top_row_timer(100);
}

void MediaLibraryView::OnTopRowTimer() {
    if (list_->GetItemCount() == 0) return;
    // GetTopItem() is not available in icon view, where the first row is at the top.
    long top = InIconView() ? 0 : std::max(0L, list_->GetTopItem());
    list_->SetItemState(top, kSelectedFocused, kSelectedFocused);
    if (hooks_.set_selection_mark) hooks_.set_selection_mark(static_cast<int>(top));
    // GTK brings a window to the front to focus one of its children: only a window that is on
    // screen takes the focus, so a start in the tray or minimized stays there.
    const auto* frame = dynamic_cast<const wxTopLevelWindow*>(wxGetTopLevelParent(list_));
    if (frame && frame->IsShown() && !frame->IsIconized()) list_->SetFocus();
    if (InIconView() && hooks_.sort_by_viewing_time) hooks_.sort_by_viewing_time();
    top = InIconView() ? 0 : std::max(0L, list_->GetTopItem());
    if (hooks_.preview_row) hooks_.preview_row(static_cast<int>(top));
}

}  // namespace vz
