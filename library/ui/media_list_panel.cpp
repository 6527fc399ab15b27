/*
 * Builds the library's list control, attaches a MediaLibraryView to it and turns the list's
 * clicks, keys and context menu into library commands: preview and play, rename, delete, export,
 * import, drag in and out, check marks and sorting. The row those commands act on is `mark_`.
 * Selecting, checking, double-clicking or right-clicking a row sets it; the view's timer and its
 * sorts move it through the hooks given in the constructor. Most commands read a row's path with
 * `Cell()`, which asks the view, so they work in icon view too. File copies run on a worker; the
 * shared `alive_` pointer, cleared in the destructor, lets their posted tasks see whether the
 * panel still exists.
 */
#include "library/ui/media_list_panel.h"

#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <chrono>

#include "common/file_helpers.h"
#include "common/globals.h"
#include "common/settings.h"
#include "common/summary_properties.h"
#include "common/texts/ui_texts.h"
#include "common/ui/wx_text.h"
#include "library/library_refresh.h"
#include "library/library_rows.h"
#include "library/library_transfer.h"
#include "library/thumbnails.h"
#include "library/ui/external_player.h"
#include "library/ui/media_library_view.h"
#include "library/ui/page1.h"
#include "platform/main_thread.h"
#include "platform/settings_store.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

// Used as both the state and the mask, so `SetItemState` turns on selection and focus together and
// leaves other state bits alone.
constexpr long kSelectedFocused = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;

// When set, these answer in place of the file and folder dialogs; `SetFileChoosers` fills them for
// every panel at once.
MediaListPanel::ImportChooser g_importChooser;
MediaListPanel::ExportChooser g_exportChooser;

// Returns the chosen files as UTF-8 paths, or an empty list when the dialog is cancelled. The
// dialog allows several files and only existing ones, filtered by `ImportFilterPattern()`.
std::vector<std::string> AskImportFiles(wxWindow* parent) {
    if (g_importChooser) return g_importChooser(parent);
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, "", "",
                        "Video & Audio|" + Wx(ImportFilterPattern()),
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return {};
    wxArrayString paths;
    dialog.GetPaths(paths);
    std::vector<std::string> files;
    for (const wxString& path : paths) files.push_back(Utf8(path));
    return files;
}

// An empty string means cancelled; `ExportRows` then does nothing.
std::string AskExportFolder(wxWindow* parent) {
    if (g_exportChooser) return g_exportChooser(parent);
    wxDirDialog dialog(parent, Wx(Texts().m_strSelectExportFolder));
    if (dialog.ShowModal() != wxID_OK) return {};
    return Utf8(dialog.GetPath());
}

// Read at each delete, so a changed setting applies to the next one.
bool ShowDialogs() { return ReadSettingFlagIgnoringCase("showdialogs"); }

// Whole seconds since the epoch on the system clock, handed to the import.
std::int64_t NowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Drop-in on any window.
class LibraryDropTarget : public wxFileDropTarget {
  public:
    explicit LibraryDropTarget(MediaListPanel* panel) : panel_(panel) {}
    // Converts the dropped names and lets the panel decide; returning false tells the drag source
    // that the drop was not taken.
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        if (!panel_) return false;
        std::vector<std::string> files;
        for (const wxString& name : names) files.push_back(Utf8(name));
        return panel_->DropFilesIn(files);
    }

  private:
    // A weak reference: it becomes null when the panel is destroyed, and a later drop is refused
    // instead of reaching a dead panel.
    wxWeakRef<MediaListPanel> panel_;
};

// Menu ids of the context menu.
enum : int {
    // Ids 500 to 504 are the "order by" submenu. They are not listed here: `RunMenuCommand` sends
    // them to `SortByMenu` through its default case.
    kMenuPlay = 1,
    kMenuRename = 2,
    kMenuDelete = 3,
    kMenuExternalPlayer = 8,
    kMenuFileInfo = 9,
    kMenuRecordVideo = 100,
    kMenuImport = 101,
    kMenuDownloadByUrl = 102,
    kMenuRecordSound = 103,
    kMenuSourcePage = 200,
    kMenuConvert = 600,
    kMenuExport = 601,
    kMenuCut = 605,
    kMenuCheckAll = 700,
    kMenuUncheckAll = 701,
    kMenuInvertChecks = 702,
};

bool IsWebAddress(std::string_view text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

}  // namespace

// Stored in the file's globals, so the choosers apply to every panel, not only this one.
void MediaListPanel::SetFileChoosers(ImportChooser import_files, ExportChooser export_folder) {
    g_importChooser = std::move(import_files);
    g_exportChooser = std::move(export_folder);
}

// `alive_` holds a pointer to this panel; workers keep only a weak_ptr to it, so they never extend
// its life.
MediaListPanel::MediaListPanel(wxWindow* parent, Hooks hooks)
    : parent_(parent),
      hooks_(std::move(hooks)),
      top_row_timer_(this),
      alive_(std::make_shared<MediaListPanel*>(this)) {
    const UiTextTable& texts = Texts();
    list_ = new wxListCtrl(parent, IDC_MEDIA_LIST, wxDefaultPosition, wxDefaultSize,
                           wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SIMPLE);
    // The last three columns start at width 0. They are the hidden columns the view reveals when
    // the user drags just right of the last visible border.
    const struct {
        std::string header;
        int width;
    } columns[] = {
        {texts.m_strColumnTitle, 460},
        {texts.m_strColumnDate, 120},
        {texts.m_strColumnSize, 70},
        {texts.m_strColumnFormat, 55},
        {texts.m_strColumnDuration, 80},
        {texts.m_strColumnResolution, 0},
        {"Url", 0},
        {"ID", 0},
    };
    // The count of 8 must match the entries of `columns`; the view reads cells in columns 0 to 7.
    for (int i = 0; i < 8; ++i)
        list_->InsertColumn(i, Wx(columns[i].header), wxLIST_FORMAT_LEFT, columns[i].width);
    // Check boxes show in report view only; the view keeps the marks itself while in icon view.
    list_->EnableCheckBoxes(true);

    // The view is attached before `BindEvents()`, so its own delete-item and column-drag handlers
    // are bound before the panel's handlers.
    MediaLibraryView* view = MediaLibraryView::Attach(list_);
    MediaLibraryView::Hooks view_hooks;
    // Timer 1: the top row is selected and previewed a moment after a refill or an insertion.
    view_hooks.start_top_row_timer = [this](int ms) { top_row_timer_.StartOnce(ms); };
    view_hooks.get_selection_mark = [this] { return mark_; };
    view_hooks.set_selection_mark = [this](int row) { mark_ = row; };
    view_hooks.preview_row = [this](int row) { PlayRow(row, false); };
    view_hooks.sort_by_viewing_time = [this] { SortByViewingTime(); };
    view->SetHooks(std::move(view_hooks));
    // The timer was made with this panel as its owner, so its events come here and are forwarded
    // to the view.
    Bind(wxEVT_TIMER, &MediaListPanel::OnTopRowTimer, this);
    BindEvents();
}

// The timer is stopped and `alive_` cleared, so a worker's later caption post finds a null panel
// and does nothing.
MediaListPanel::~MediaListPanel() {
    top_row_timer_.Stop();
    *alive_ = nullptr;
}

// Null once the list, and with it the view, has been destroyed.
MediaLibraryView* MediaListPanel::View() const { return MediaLibraryView::Of(list_.get()); }

int MediaListPanel::RowCount() const { return list_ ? list_->GetItemCount() : 0; }

// Example: in icon view the list keeps only the title, but `Cell(row, kColumnPath)` still returns
// the path through the view. Without a view, the list's own text is returned.
std::string MediaListPanel::Cell(int row, int column) const {
    if (!list_ || row < 0 || row >= list_->GetItemCount()) return {};
    // In icon view the list keeps only the first column; the library view keeps every cell.
    if (const MediaLibraryView* view = View()) return view->Cell(row, column);
    return Utf8(list_->GetItemText(row, column));
}

void MediaListPanel::PlayRow(int row, bool autoplay) {
    // No row (no selection mark) gives an empty path: nothing is played.
    if (hooks_.play) hooks_.play(Cell(row, kColumnPath), autoplay);
}

void MediaListPanel::BindEvents() {
    wxListCtrl* list = list_.get();
    list->Bind(wxEVT_LIST_ITEM_SELECTED, &MediaListPanel::OnItemChanged, this);
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, &MediaListPanel::OnItemChanged, this);
    list->Bind(wxEVT_LIST_ITEM_CHECKED, &MediaListPanel::OnItemChecked, this);
    list->Bind(wxEVT_LIST_ITEM_UNCHECKED, &MediaListPanel::OnItemChecked, this);
    // The row area is the list's first child; its header is the other one.
    wxWindow* rows = list->GetChildren().empty() ? list : list->GetChildren().front();
    rows->Bind(wxEVT_LEFT_UP, &MediaListPanel::OnClick, this);
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &MediaListPanel::OnDoubleClick, this);
    list->Bind(wxEVT_LIST_KEY_DOWN, &MediaListPanel::OnKeyDown, this);
    list->Bind(wxEVT_LIST_END_LABEL_EDIT, &MediaListPanel::OnEndLabelEdit, this);
    list->Bind(wxEVT_LIST_BEGIN_DRAG, &MediaListPanel::OnBeginDrag, this);
    list->Bind(wxEVT_LIST_COL_CLICK, &MediaListPanel::OnColumnClickEvent, this);
    // A right click on a row selects it and reports the row; on empty space only the context
    // menu event comes.
    list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &MediaListPanel::OnRightClickEvent, this);
    list->Bind(wxEVT_CONTEXT_MENU, &MediaListPanel::OnContextMenu, this);
}

void MediaListPanel::OnColumnClickEvent(wxListEvent& e) { OnColumnClick(e.GetColumn()); }

// Deferred with `CallAfter`, so the menu opens after the list has finished its own handling of the
// right click.
void MediaListPanel::OnRightClickEvent(wxListEvent& e) {
    const long row = e.GetIndex();
    CallAfter([this, row] { OnRightClick(row); });
}

// Only empty space gets a menu here; a click on a row already came through `OnRightClickEvent`, so
// the menu never opens twice.
void MediaListPanel::OnContextMenu(wxContextMenuEvent& e) {
    if (ContextMenuIsForEmptySpace(e.GetPosition())) CallAfter([this] { OnRightClick(-1); });
}

// A deselection keeps `mark_`, so the row last selected is previewed again.
void MediaListPanel::OnItemChanged(wxListEvent& e) {
    if (e.GetEventType() == wxEVT_LIST_ITEM_SELECTED) mark_ = static_cast<int>(e.GetIndex());
    PlayRow(mark_, false);
}

// Ticking or unticking a box also selects, focuses and previews that row.
void MediaListPanel::OnItemChecked(wxListEvent& e) {
    const long row = e.GetIndex();
    if (!list_ || row < 0) return;
    list_->SetItemState(row, kSelectedFocused, kSelectedFocused);
    mark_ = static_cast<int>(row);
    PlayRow(mark_, false);
}

// An out-of-range row, such as a mark of -1, changes nothing; `mark_` is set only for a row that
// exists.
void MediaListPanel::SelectAndFocus(long row) {
    if (!list_ || row < 0 || row >= list_->GetItemCount()) return;
    list_->SetItemState(row, kSelectedFocused, kSelectedFocused);
    mark_ = static_cast<int>(row);
}

// Example: row 3 is marked and the user clicks empty space. The list clears the selection, then
// row 3 is selected again and every check mark is removed.
void MediaListPanel::OnClick(wxMouseEvent& e) {
    e.Skip();
    // After the list has handled the click: a click on empty space has cleared the selection.
    CallAfter([this] {
        if (!list_) return;
        PlayRow(mark_, false);
        if (list_->GetSelectedItemCount() == 0) {
            SelectAndFocus(mark_);
            UncheckAll();
        }
    });
}

// A double click that left nothing selected only reselects the marked row; otherwise the clicked
// row becomes the mark and plays with autoplay.
void MediaListPanel::OnDoubleClick(wxListEvent& e) {
    const long row = e.GetIndex();
    if (list_->GetSelectedItemCount() == 0) {
        SelectAndFocus(mark_);
        return;
    }
    if (row >= 0) mark_ = static_cast<int>(row);
    PlayRow(mark_, true);
}

// Keys with no command are skipped, so the list keeps its own navigation.
void MediaListPanel::OnKeyDown(wxListEvent& e) {
    switch (e.GetKeyCode()) {
        case WXK_DELETE:
            DeleteItems();
            break;
        case WXK_F2:
            RenameSelected();
            break;
        case WXK_F4:
            if (hooks_.open_converter) hooks_.open_converter();
            break;
        case WXK_F5:
            ExportItems();
            break;
        default:
            e.Skip();
            break;
    }
}

void MediaListPanel::OnTopRowTimer(wxTimerEvent&) {
    if (MediaLibraryView* view = View()) view->OnTopRowTimer();
}

// Refill, views and sorting.

void MediaListPanel::StartRefresh() { StartLibraryRefresh(); }

// The mode is saved to "tableview" and kept in `view_mode_`; the view ignores any text other than
// "report" and "icon".
void MediaListPanel::ApplyViewMode(const std::string& mode) {
    if (MediaLibraryView* view = View()) view->ApplyViewMode(mode);
    WriteSetting("tableview", mode);
    view_mode_ = mode;
}

void MediaListPanel::SetListBackground() {
    if (MediaLibraryView* view = View()) view->SetListBackground();
}

// Icon view also turns on the watermark.
void MediaListPanel::SetIconView() {
    ApplyViewMode("icon");
    SetListBackground();
}

void MediaListPanel::SetReportView() { ApplyViewMode("report"); }

// The flag is inverted for the view: false draws an ascending arrow and true a descending one.
void MediaListPanel::SetSortArrow(int column, bool flag) {
    if (MediaLibraryView* view = View()) view->ShowSortArrow(column, !flag);
}

// Each `kMenuSorts` entry with this menu id sorts the rows and shows an ascending arrow on its
// column.
void MediaListPanel::SortByMenu(int menu_id) {
    for (const MenuSort& sort : kMenuSorts) {
        if (sort.menu_id != menu_id) continue;
        if (MediaLibraryView* view = View()) view->SortRows(sort.column, sort.sort_parameter);
        SetSortArrow(sort.column, false);
    }
}

// These ids are the same ones the "order by" submenu uses.
void MediaListPanel::SortByTitle() { SortByMenu(500); }
void MediaListPanel::SortByViewingTime() { SortByMenu(501); }
void MediaListPanel::SortBySize() { SortByMenu(502); }
void MediaListPanel::SortByFormat() { SortByMenu(503); }
void MediaListPanel::SortByDuration() { SortByMenu(504); }

// `header_sort_.Click` returns this column's flag for this click; the same flag sets both the
// arrow and the sort parameter.
void MediaListPanel::OnColumnClick(int column) {
    if (column < 0) return;
    const bool flag = header_sort_.Click(column);
    SetSortArrow(column, flag);
    if (MediaLibraryView* view = View()) view->SortRows(column, HeaderSortParameter(column, flag));
}

// Context menu.

std::unique_ptr<wxMenu> MediaListPanel::MakeMenu(long row) {
    const UiTextTable& t = Texts();
    auto menu = std::make_unique<wxMenu>();
    auto add = [](wxMenu& m, int id, const std::string& text) { m.Append(id, Wx(text)); };
    // Row commands are offered only for an existing row. When `row` is valid, `OnRightClick` has
    // already made it `mark_`, so the check below reads the same row.
    if (row >= 0 && row < RowCount()) {
        add(*menu, kMenuPlay, t.m_strMenuPlay);
        add(*menu, kMenuConvert, t.m_strMenuConvert);
        add(*menu, kMenuRename, t.m_strMenuRename);
        add(*menu, kMenuDelete, t.m_strMenuDelete);
        add(*menu, kMenuExport, t.m_strMenuExport);
        menu->AppendSeparator();
        add(*menu, kMenuCut, t.m_strMenuCut);
        add(*menu, kMenuFileInfo, t.m_strMenuFileInfo);
        add(*menu, kMenuExternalPlayer, t.m_strMenuExternalPlayer);
        // Only web addresses open in the browser: a "file:" or "javascript:" address never does.
        if (IsWebAddress(Cell(mark_, kColumnUrl)))
            add(*menu, kMenuSourcePage, t.m_strMenuSourcePage);
        menu->AppendSeparator();
    }
    add(*menu, kMenuDownloadByUrl, t.m_strMenuDownloadByUrl);
    add(*menu, kMenuRecordVideo, t.m_strMenuRecordVideo);
    add(*menu, kMenuRecordSound, t.m_strMenuRecordSound);
    add(*menu, kMenuImport, t.m_strMenuImport);
    menu->AppendSeparator();
    // The submenus are handed to `AppendSubMenu`, which gives them to the parent menu; they are
    // deleted with it.
    auto order = new wxMenu;
    add(*order, 500, t.m_strMenuOrderTitle);
    add(*order, 501, t.m_strMenuOrderViewingTime);
    add(*order, 502, t.m_strMenuOrderSize);
    add(*order, 503, t.m_strMenuOrderFormat);
    add(*order, 504, t.m_strMenuOrderDuration);
    menu->AppendSubMenu(order, Wx(t.m_strMenuOrderBy));
    menu->AppendSeparator();
    auto checks = new wxMenu;
    add(*checks, kMenuCheckAll, t.m_strMenuCheckAll);
    add(*checks, kMenuUncheckAll, t.m_strMenuUncheckAll);
    add(*checks, kMenuInvertChecks, t.m_strMenuInvertChecks);
    menu->AppendSubMenu(checks, Wx(t.m_strMenuCheckboxes));
    return menu;
}

// `row` is -1 for a menu on empty space; only the commands that use it appear when it is valid.
void MediaListPanel::RunMenuCommand(int id, long row) {
    auto run = [](const std::function<void()>& hook) {
        if (hook) hook();
    };
    switch (id) {
        case kMenuPlay:
            PlayRow(static_cast<int>(row), true);
            break;
        case kMenuConvert:
            run(hooks_.open_converter);
            break;
        case kMenuRename:
            RenameSelected();
            break;
        case kMenuDelete:
            DeleteItems();
            break;
        case kMenuExport:
            ExportItems();
            break;
        case kMenuCut:
            run(hooks_.cut_file);
            break;
        case kMenuFileInfo:
            ShowFileInfo();
            break;
        case kMenuExternalPlayer:
            OpenInExternalPlayer();
            break;
        case kMenuSourcePage:
            OpenSourcePage();
            break;
        case kMenuDownloadByUrl:
            run(hooks_.download_by_url);
            break;
        case kMenuRecordVideo:
            run(hooks_.record_video);
            break;
        case kMenuRecordSound:
            run(hooks_.record_sound);
            break;
        case kMenuImport:
            ImportFiles();
            break;
        case kMenuCheckAll:
            CheckAll();
            break;
        case kMenuUncheckAll:
            UncheckAll();
            break;
        case kMenuInvertChecks:
            InvertChecks();
            break;
        default:
            // The "order by" ids 500 to 504.
            if (id >= 500 && id <= 504) SortByMenu(id);
            break;
    }
}

// A point outside the row window, for example on the header, counts as empty space. So does a
// point inside it where `HitTest` finds no item; the point is first converted to the row window's
// client coordinates.
bool MediaListPanel::ContextMenuIsForEmptySpace(const wxPoint& screen_point) const {
    if (!list_) return false;
    // From the keyboard the event has no point and no row event comes.
    if (screen_point == wxDefaultPosition) return true;
    wxWindow* rows = list_->GetChildren().empty() ? list_.get() : list_->GetChildren().front();
    const wxPoint at = rows->ScreenToClient(screen_point);
    if (!rows->GetClientRect().Contains(at)) return true;
    int flags = 0;
    return list_->HitTest(at, flags) == wxNOT_FOUND;
}

// `GetPopupMenuSelectionFromUser` returns only after the menu closes, and a command runs before
// `list_` is checked again. A selection left empty is put back on the marked row.
void MediaListPanel::OnRightClick(long row) {
    if (!list_) return;
    if (row >= 0) mark_ = static_cast<int>(row);
    PlayRow(mark_, false);
    std::unique_ptr<wxMenu> menu = MakeMenu(row);
    const int id = list_->GetPopupMenuSelectionFromUser(*menu);
    if (id != wxID_NONE) RunMenuCommand(id, row);
    if (list_ && list_->GetSelectedItemCount() == 0) SelectAndFocus(mark_);
}

// Delete.

void MediaListPanel::ShowMessage(const std::string& text, long style) {
    wxMessageBox(Wx(text), Wx(Texts().m_strAppTitle), style, parent_);
}

// The question is asked before a refused plan is looked at, because `ShowsRefusal` depends on the
// answer. With dialogs off the answer counts as yes and nothing is shown.
void MediaListPanel::DeleteItems() {
    MediaLibraryView* view = View();
    if (!view) return;
    const DeletePlan plan = PlanDelete(RowCount(), view->CheckedRows(), mark_);
    const bool dialogs = ShowDialogs();
    bool yes = true;
    if (dialogs) {
        const std::string& question =
            plan.target.checked ? Texts().m_strConfirmDeleteChecked : Texts().m_strConfirmDeleteOne;
        yes = wxMessageBox(Wx(question), Wx(Texts().m_strAppTitle), wxYES_NO | wxICON_QUESTION,
                           parent_) == wxYES;
    }
    if (plan.refused) {
        if (dialogs && plan.ShowsRefusal(yes))
            ShowMessage(Texts().m_strCannotDeleteAll, wxOK | wxICON_INFORMATION);
        return;
    }
    if (yes && !plan.target.rows.empty()) DeleteRows(plan.target);
}

// Deletes the marked row with no confirmation.
void MediaListPanel::DeleteSelected() {
    if (mark_ >= 0 && mark_ < RowCount()) DeleteRows({false, {mark_}});
}

void MediaListPanel::DeleteChecked() {
    if (MediaLibraryView* view = View()) DeleteRows({true, view->CheckedRows()});
}

// The paths are read before any row goes, since deleting shifts the rows after it.
void MediaListPanel::DeleteRows(const ItemRows& target) {
    MediaLibraryView* view = View();
    if (!view) return;
    std::vector<fs::path> files;
    for (long row : target.rows) files.emplace_back(view->Cell(row, kColumnPath));
    std::size_t gone = 0;
    {
        wxWindowUpdateLocker freeze(list_.get());
        wxEventBlocker quiet(list_.get(), wxEVT_LIST_ITEM_SELECTED);
        quiet.Block(wxEVT_LIST_ITEM_DESELECTED);
        // A file that takes no mark, or that the next start could not remove, keeps its row, and
        // so do the files after it.
        gone = DeleteLibraryFiles(files);
        // Removes the rows from the last deleted one backwards, so the indexes before it stay
        // valid; `CheckedRows` lists them in row order. Example: mark 5 with rows 2 and 3 deleted
        // gives mark 3, still on the same file. A mark equal to a deleted row stays put and now
        // names the row after it.
        for (std::size_t i = gone; i-- > 0;) {
            const long row = target.rows[i];
            if (mark_ > row) --mark_;
            list_->DeleteItem(row);
        }
    }
    // A single marked file that could not be deleted gets an error and keeps its selection; for
    // checked rows the error comes at the end.
    if (gone == 0 && !target.checked) {
        ShowMessage(Texts().m_strDeleteFailed, wxOK | wxICON_ERROR);
        return;
    }
    // The row now at the mark (the one after the marked row when that went) is selected and
    // previewed: for the marked row's delete before the list is sorted, for checked rows after.
    auto select_mark = [this] {
        const long count = RowCount();
        if (count == 0) return;
        // Example: 4 rows left and mark 4 (the last row went) selects row 3.
        SelectAndFocus(std::clamp<long>(mark_, 0, count - 1));
        PlayRow(mark_, false);
    };
    if (!target.checked) select_mark();
    ReloadScroller();
    SortByViewingTime();
    if (target.checked) select_mark();
    if (gone < files.size()) ShowMessage(Texts().m_strDeleteFailed, wxOK | wxICON_ERROR);
}

// Rename.

void MediaListPanel::RenameSelected() {
    // Starts in-place editing of the marked row's title; the result arrives in `OnEndLabelEdit`.
    if (!list_ || mark_ < 0 || mark_ >= list_->GetItemCount()) return;
    list_->SetFocus();
    list_->EditLabel(mark_);
}

void MediaListPanel::OnEndLabelEdit(wxListEvent& e) {
    // The list never takes the edit's text itself: a cancelled or blank edit keeps the old title,
    // and a kept one is what the file stores.
    e.Veto();
    if (e.IsEditCancelled()) return;
    MediaLibraryView* view = View();
    const long row = e.GetIndex();
    if (!view || row < 0) return;
    // The function receives the path, the typed text and the old title. `result.shown` is the
    // title to show, even when the rename failed.
    const RenameResult result =
        RenameLibraryFile(view->Cell(row, kColumnPath), Utf8(e.GetLabel()), view->Cell(row, 0));
    if (result.outcome == RenameResult::Outcome::Unchanged) return;
    view->SetRowTitle(row, result.shown);
    if (result.outcome == RenameResult::Outcome::Failed)
        ShowMessage(Texts().m_strRenameFailed, wxOK | wxICON_ERROR);
}

// Export, import, drop-in, drag-out.

void MediaListPanel::PostCaptionBack(std::weak_ptr<MediaListPanel*> alive) {
    // The caption goes back to the program's title once a worker's copies are done; it follows
    // their progress posts, which arrive first.
    PostToMainThread([alive = std::move(alive)] {
        // `lock()` fails once the panel's pointer is gone, and `*panel` is null once its
        // destructor has run; either way the caption is left alone.
        const auto panel = alive.lock();
        if (panel && *panel && (*panel)->hooks_.set_caption)
            (*panel)->hooks_.set_caption(Texts().m_strAppTitle);
    });
}

void MediaListPanel::ExportItems() {
    MediaLibraryView* view = View();
    if (!view) return;
    // `RowsForCommand` picks the checked rows or the marked row.
    const ItemRows target = RowsForCommand(RowCount(), view->CheckedRows(), mark_);
    if (!target.rows.empty()) ExportRows(target.rows);
}

void MediaListPanel::ExportSelected() {
    if (mark_ < 0 || mark_ >= RowCount()) return;
    ExportRows({mark_});
}

void MediaListPanel::ExportChecked() {
    if (MediaLibraryView* view = View()) ExportRows(view->CheckedRows());
}

void MediaListPanel::ExportRows(const std::vector<long>& rows) {
    const std::string folder = AskExportFolder(parent_);
    if (folder.empty()) return;
    std::vector<OutgoingFile> files;
    // Paths and titles are read here on the main thread, so the worker never reads the list.
    for (long row : rows)
        files.push_back(
            {Cell(static_cast<int>(row), kColumnPath), Cell(static_cast<int>(row), kColumnTitle)});
    // The copies run on a worker, so the window shows their progress and stays usable.
    StartLibraryCopyJob([alive = std::weak_ptr(alive_), files = std::move(files), folder] {
        ExportFiles(files, folder, CopyProgressRoutine);
        PostCaptionBack(alive);
    });
}

void MediaListPanel::StartImport(std::vector<fs::path> files) {
    if (files.empty()) return;
    // Copies files into Videos on a worker, then refills the list once.
    StartLibraryCopyJob([alive = std::weak_ptr(alive_), files = std::move(files),
                         videos = fs::path(g_strVideosFolder),
                         is_free = hooks_.import_number_is_free] {
        // The refill afterwards reaches the list as refill rows through the view, which skips
        // paths it already lists.
        ImportIntoLibrary(files, videos, NowSeconds(), is_free, CopyProgressRoutine);
        PostCaptionBack(alive);
        RefreshLibraryThread();
    });
}

void MediaListPanel::ImportFiles() {
    std::vector<fs::path> files;
    for (const std::string& name : AskImportFiles(parent_)) files.emplace_back(name);
    StartImport(std::move(files));
}

// Returns false when drag and drop is off or nothing importable was dropped, telling the source
// the drop was refused.
bool MediaListPanel::DropFilesIn(const std::vector<std::string>& names) {
    if (!g_bDragAndDrop) return false;
    std::vector<fs::path> files;
    for (const std::string& name : names)
        if (IsImportableFile(name)) files.emplace_back(name);
    if (files.empty()) return false;
    StartImport(std::move(files));
    return true;
}

// A new target each call, referring back to this panel weakly.
wxDropTarget* MediaListPanel::NewDropTarget() { return new LibraryDropTarget(this); }

// The dragged row plus every checked row, in row order. `PrepareDragOut` gets each path with its
// title and returns the paths of the files to hand to the drop.
std::vector<std::string> MediaListPanel::PrepareDragFiles(long row) {
    MediaLibraryView* view = View();
    if (!view || row < 0 || row >= RowCount()) return {};
    std::vector<OutgoingFile> files;
    const long count = RowCount();
    for (long i = 0; i < count; ++i)
        if (i == row || view->IsRowChecked(i))
            files.push_back({view->Cell(i, kColumnPath), view->Cell(i, kColumnTitle)});
    std::vector<std::string> paths;
    for (const fs::path& path : PrepareDragOut(files, g_strTempExportFolder))
        paths.push_back(path.string());
    return paths;
}

void MediaListPanel::OnBeginDrag(wxListEvent& e) {
    if (!g_bDragAndDrop) return;
    const std::vector<std::string> paths = PrepareDragFiles(e.GetIndex());
    if (paths.empty()) return;
    wxFileDataObject data;
    for (const std::string& path : paths) data.AddFile(Wx(path));
    // `DoDragDrop` returns only when the drag ends; the marked row is then previewed again.
    wxDropSource source(data, list_.get());
    source.DoDragDrop(wxDrag_CopyOnly);
    PlayRow(mark_, false);
}

// Other player, source page, checks, file information.

void MediaListPanel::OpenInExternalPlayer() {
    const std::string path = Cell(mark_, kColumnPath);
    if (path.empty()) return;
    // The built-in player is paused before the file opens elsewhere.
    if (hooks_.pause_player) hooks_.pause_player();
    OpenInDesktopPlayer(parent_, path);
}

void MediaListPanel::OpenSourcePage() {
    const std::string path = Cell(mark_, kColumnPath);
    if (path.empty()) return;
    const std::string address = ReadSummaryProperty(path, "author");
    if (IsWebAddress(address)) wxLaunchDefaultBrowser(Wx(address));
}

// `SetRowChecked` blocks the check events, so checking every row previews nothing.
void MediaListPanel::CheckAll() {
    if (MediaLibraryView* view = View())
        for (long i = 0; i < RowCount(); ++i) view->SetRowChecked(i, true);
}

void MediaListPanel::UncheckAll() {
    if (MediaLibraryView* view = View())
        for (long i = 0; i < RowCount(); ++i) view->SetRowChecked(i, false);
}

// Each row's mark is read just before it is flipped.
void MediaListPanel::InvertChecks() {
    if (MediaLibraryView* view = View())
        for (long i = 0; i < RowCount(); ++i) view->SetRowChecked(i, !view->IsRowChecked(i));
}

void MediaListPanel::ShowFileInfo() {
    // A modal dialog with the marked row's title, format and path; an invalid mark gives empty
    // texts.
    page1 dialog(parent_, Cell(mark_, kColumnTitle), Cell(mark_, kColumnFormat),
                 Cell(mark_, kColumnPath));
    dialog.ShowModal();
}

}  // namespace vz
