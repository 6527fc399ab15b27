// Members of the main window that belong to the media library view: its refresh, views and
// sorting. The library's own window side lives in library/ui; the members here connect it to
// this window. Item operations are in Page2_items.cpp.
#include "library/library_refresh.h"
#include "library/library_sort.h"
#include "library/ui/media_library_view.h"
#include "platform/settings_store.h"
#include "shell/ui/Page2.h"

namespace vz {

namespace {

// The library view of the main window's media list, connected to the window on first use.
MediaLibraryView* LibraryViewOf(Page2* window) {
    wxListCtrl* list = window->MediaList();
    if (!list) return nullptr;
    if (MediaLibraryView* view = MediaLibraryView::Of(list)) return view;
    MediaLibraryView* view = MediaLibraryView::Attach(list);
    wxWeakRef<Page2> weak(window);
    MediaLibraryView::Hooks hooks;
    hooks.start_top_row_timer = [weak](int ms) {
        if (weak) weak->StartTimer(1, ms);
    };
    hooks.get_selection_mark = [weak] { return weak ? weak->GetSelectionMark() : -1; };
    hooks.set_selection_mark = [weak](int row) {
        if (weak) weak->SetSelectionMark(row);
    };
    hooks.preview_row = [weak](int row) {
        if (weak) weak->PlayMediaRow(row, false);
    };
    hooks.sort_by_viewing_time = [weak] {
        if (weak) weak->SortByViewingTime();
    };
    view->SetHooks(std::move(hooks));
    return view;
}

}  // namespace

void Page2::StartRefreshLibraryThread() {
    LibraryViewOf(this);
    StartLibraryRefresh();
}

void Page2::OnTopRowTimer() {
    if (MediaLibraryView* view = LibraryViewOf(this)) view->OnTopRowTimer();
}

void Page2::ApplyViewMode(const std::string& mode) {
    if (MediaLibraryView* view = LibraryViewOf(this)) view->ApplyViewMode(mode);
    WriteSetting("tableview", mode);
    m_strViewMode = mode;
}

void Page2::SetListBackground() {
    if (MediaLibraryView* view = LibraryViewOf(this)) view->SetListBackground();
}

void Page2::SetIconView() {
    ApplyViewMode("icon");
    SetListBackground();
}

void Page2::SetReportView() { ApplyViewMode("report"); }

void Page2::SetSortArrow(int column, bool flag) {
    if (MediaLibraryView* view = LibraryViewOf(this)) view->ShowSortArrow(column, !flag);
}

void Page2::SortByMenu(int menu_id) {
    for (const MenuSort& sort : kMenuSorts) {
        if (sort.menu_id != menu_id) continue;
        if (MediaLibraryView* view = LibraryViewOf(this))
            view->SortRows(sort.column, sort.sort_parameter);
        SetSortArrow(sort.column, false);
    }
}

void Page2::SortByTitle() { SortByMenu(500); }
void Page2::SortByViewingTime() { SortByMenu(501); }
void Page2::SortBySize() { SortByMenu(502); }
void Page2::SortByFormat() { SortByMenu(503); }
void Page2::SortByDuration() { SortByMenu(504); }

void Page2::OnColumnClick(int column) {
    if (column < 0) return;
    const bool flag = m_headerSort.Click(column);
    SetSortArrow(column, flag);
    if (MediaLibraryView* view = LibraryViewOf(this))
        view->SortRows(column, HeaderSortParameter(column, flag));
}

}  // namespace vz
