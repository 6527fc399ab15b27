// Members of the main window that belong to the media library view: its refresh, views, sorting,
// item operations and the file information dialog. The library's own window side lives in
// library/ui; the members here connect it to this window. The members for sorting, item
// operations and the file information dialog are empty.
#include "library/library_refresh.h"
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

void Page2::SetSortArrow(int column, bool descending) {}
void Page2::DeleteItems() {}
void Page2::RenameSelected() {}
void Page2::ImportFiles() {}
void Page2::ExportItems() {}
void Page2::OpenInExternalPlayer() {}
void Page2::ShowFileInfo() {}

}  // namespace vz
