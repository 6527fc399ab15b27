// Members of the main window for what the user does to the media list's rows: the list's mouse
// and key events, its context menu, delete, rename, export, import, drop-in, drag-out, the other
// player, the source page, the check-box commands and the file information dialog.
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <chrono>

#include "acquisition/video_queue.h"
#include "common/file_helpers.h"
#include "common/globals.h"
#include "common/settings.h"
#include "common/summary_properties.h"
#include "common/texts/ui_texts.h"
#include "library/library_items.h"
#include "library/library_refresh.h"
#include "library/library_transfer.h"
#include "library/player/ui/main_window_player.h"
#include "library/thumbnails.h"
#include "library/ui/media_library_view.h"
#include "library/ui/page1.h"
#include "platform/main_thread.h"
#include "shell/ui/Page2.h"
#include "library/ui/external_player.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

// Every wx boundary in this file converts through these two helpers, so the strings kept and
// passed on in std::string are UTF-8.
wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

// Used both as the new state and as the mask, so SetItemState turns on selected and focused and
// leaves every other state bit of the row as it was.
constexpr long kSelectedFocused = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;

// When SetFileChoosers has given a function, it replaces the native dialog; an empty function
// means the dialog is shown.
Page2::ImportChooser g_importChooser;
Page2::ExportChooser g_exportChooser;

// Returns the chosen paths as UTF-8, or an empty vector when the dialog is cancelled; several
// files may be picked, each must exist, and the filter comes from ImportFilterPattern.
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

// An empty string stands for a cancelled choice; ExportRows then copies nothing.
std::string AskExportFolder(wxWindow* parent) {
    if (g_exportChooser) return g_exportChooser(parent);
    wxDirDialog dialog(parent, Wx(Texts().m_strSelectExportFolder));
    if (dialog.ShowModal() != wxID_OK) return {};
    return Utf8(dialog.GetPath());
}

// The setting name is matched without regard to case; when it is off, a delete asks no question
// and goes ahead as if the answer were yes.
bool ShowDialogs() { return ReadSettingFlagIgnoringCase("showdialogs"); }

// Whole seconds since the system clock's epoch; ImportIntoLibrary receives it as the import's
// time.
std::int64_t NowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The caption goes back to the program's title once a worker's copies are done; it follows
// their progress posts, which arrive first.
void PostCaptionBack() {
    // Instance() is checked inside the posted call because the window may be gone by the time the
    // main thread runs it.
    PostToMainThread([] {
        if (Page2* w = Page2::Instance()) w->SetTitle(Wx(Texts().m_strAppTitle));
    });
}

// Copies files into Videos on a worker, then refills the list once.
void StartImport(std::vector<fs::path> files) {
    // An empty list starts no worker, so neither the caption nor the list changes.
    if (files.empty()) return;
    // The Videos folder is copied into the job here, so the worker uses the folder as it was when
    // the import began; the id check runs on the worker for each file, and the list is refilled
    // once, after every copy.
    StartLibraryCopyJob([files = std::move(files), videos = fs::path(g_strVideosFolder)] {
        ImportIntoLibrary(
            files, videos, NowSeconds(),
            [](std::int64_t number) { return VideoFileArr().IsVideoIdFree(number); },
            CopyProgressRoutine);
        PostCaptionBack();
        RefreshLibraryThread();
    });
}

// Drop-in on the main window.
class LibraryDropTarget : public wxFileDropTarget {
  public:
    explicit LibraryDropTarget(Page2* window) : window_(window) {}
    // The weak reference turns null once the window is destroyed; false then refuses the drop, and
    // DropFilesIn's own answer is what the drag source is told.
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        if (!window_) return false;
        std::vector<std::string> files;
        for (const wxString& name : names) files.push_back(Utf8(name));
        return window_->DropFilesIn(files);
    }

  private:
    wxWeakRef<Page2> window_;
};

// Menu ids of the context menu.
enum : int {
    // Ids 500 to 504 are the order-by submenu, which MakeLibraryMenu appends by number and
    // RunLibraryMenuCommand sends to SortByMenu as a range, so no other id here may fall between
    // them.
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

// Both choosers are replaced together; passing empty functions brings back the native dialogs for
// both.
void Page2::SetFileChoosers(ImportChooser import_files, ExportChooser export_folder) {
    g_importChooser = std::move(import_files);
    g_exportChooser = std::move(export_folder);
}

void Page2::BindLibraryEvents() {
    wxListCtrl* list = m_listMedia;
    // The row area is the list's first child; its header is the other one.
    wxWindow* rows = list->GetChildren().empty() ? list : list->GetChildren().front();
    rows->Bind(wxEVT_LEFT_UP, &Page2::OnListClick, this);
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &Page2::OnListDblClick, this);
    list->Bind(wxEVT_LIST_KEY_DOWN, &Page2::OnListKeyDown, this);
    list->Bind(wxEVT_LIST_END_LABEL_EDIT, &Page2::OnEndLabelEdit, this);
    list->Bind(wxEVT_LIST_BEGIN_DRAG, &Page2::OnBeginDrag, this);
    list->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { OnColumnClick(e.GetColumn()); });
    // A right click on a row selects it and reports the row; on empty space only the context
    // menu event comes.
    list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& e) {
        const long row = e.GetIndex();
        // Deferred so the menu opens only after the list has finished its own handling of the
        // right click, by then with the row selected.
        CallAfter([this, row] { OnListRightClick(row); });
    });
    list->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
        if (ContextMenuIsForEmptySpace(e.GetPosition()))
            CallAfter([this] { OnListRightClick(-1); });
    });
}

void Page2::AcceptDroppedFiles() {
    // On the window itself: files dropped on any part of it (the list, the player, the movies,
    // the margins) come to it, as no child takes drops of its own.
    SetDropTarget(new LibraryDropTarget(this));
}

// Does nothing without a list or for a row out of range; otherwise selects and focuses the row,
// without deselecting others, and makes it the mark.
void Page2::SelectAndFocus(long row) {
    if (!m_listMedia || row < 0 || row >= m_listMedia->GetItemCount()) return;
    m_listMedia->SetItemState(row, kSelectedFocused, kSelectedFocused);
    m_nSelectionMark = static_cast<int>(row);
}

void Page2::OnListClick(wxMouseEvent& e) {
    // Skipped so the list still handles the click itself and updates its selection before the
    // deferred call reads it.
    e.Skip();
    // After the list has handled the click: a click on empty space has cleared the selection.
    CallAfter([this] {
        if (!m_listMedia) return;
        // The mark's row is previewed without autoplay; when the click cleared the selection, the
        // mark's row is selected again and every check is cleared.
        PlayMediaRow(m_nSelectionMark, false);
        if (m_listMedia->GetSelectedItemCount() == 0) {
            SelectAndFocus(m_nSelectionMark);
            UncheckAll();
        }
    });
}

void Page2::OnListDblClick(wxListEvent& e) {
    const long row = e.GetIndex();
    // With no row selected nothing plays; the mark's row is only selected again.
    if (m_listMedia->GetSelectedItemCount() == 0) {
        SelectAndFocus(m_nSelectionMark);
        return;
    }
    // A valid activated row becomes the mark, and it plays with autoplay.
    if (row >= 0) m_nSelectionMark = static_cast<int>(row);
    PlayMediaRow(m_nSelectionMark, true);
}

void Page2::OnListKeyDown(wxListEvent& e) {
    // Only Delete, F2, F4 and F5 are taken; every other key is skipped so the list keeps its own
    // navigation.
    switch (e.GetKeyCode()) {
        case WXK_DELETE:
            DeleteItems();
            break;
        case WXK_F2:
            RenameSelected();
            break;
        case WXK_F4:
            OpenConverter();
            break;
        case WXK_F5:
            ExportItems();
            break;
        default:
            e.Skip();
            break;
    }
}

// ---- Context menu ----------------------------------------------------------------------------

std::unique_ptr<wxMenu> Page2::MakeLibraryMenu(long row) {
    const UiTextTable& t = Texts();
    auto menu = std::make_unique<wxMenu>();
    auto add = [](wxMenu& m, int id, const std::string& text) { m.Append(id, Wx(text)); };
    // The row items appear only for a row in range; a click on empty space (row -1) gets just the
    // general items and the two submenus.
    if (row >= 0 && row < MediaRowCount()) {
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
        if (IsWebAddress(MediaCell(m_nSelectionMark, kColumnUrl)))
            add(*menu, kMenuSourcePage, t.m_strMenuSourcePage);
        menu->AppendSeparator();
    }
    add(*menu, kMenuDownloadByUrl, t.m_strMenuDownloadByUrl);
    add(*menu, kMenuRecordVideo, t.m_strMenuRecordVideo);
    add(*menu, kMenuRecordSound, t.m_strMenuRecordSound);
    add(*menu, kMenuImport, t.m_strMenuImport);
    menu->AppendSeparator();
    // After AppendSubMenu the submenus belong to the parent menu, so they are freed with it.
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

void Page2::RunLibraryMenuCommand(int id, long row) {
    switch (id) {
        case kMenuPlay:
            // Only Play acts on the clicked row; the other row commands act on the mark or on the
            // checked rows.
            PlayMediaRow(static_cast<int>(row), true);
            break;
        case kMenuConvert:
            OpenConverter();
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
            CutMediaFile();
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
            DownloadVideoByUrl();
            break;
        case kMenuRecordVideo:
            RecordVideo();
            break;
        case kMenuRecordSound:
            OpenAudioRecorder();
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
            // Ids outside the switch and outside 500 to 504 are ignored.
            if (id >= 500 && id <= 504) SortByMenu(id);
            break;
    }
}

bool Page2::ContextMenuIsForEmptySpace(const wxPoint& screen_point) const {
    if (!m_listMedia) return false;
    // From the keyboard the event has no point and no row event comes.
    if (screen_point == wxDefaultPosition) return true;
    wxWindow* rows =
        m_listMedia->GetChildren().empty() ? m_listMedia : m_listMedia->GetChildren().front();
    // The screen point is turned into the row area's coordinates; a point outside it (the header,
    // for one) counts as empty space, as does a point the hit test finds on no row.
    const wxPoint at = rows->ScreenToClient(screen_point);
    if (!rows->GetClientRect().Contains(at)) return true;
    int flags = 0;
    return m_listMedia->HitTest(at, flags) == wxNOT_FOUND;
}

void Page2::OnListRightClick(long row) {
    if (!m_listMedia) return;
    // With row -1 the mark stays where it was and its row is still previewed.
    if (row >= 0) m_nSelectionMark = static_cast<int>(row);
    PlayMediaRow(m_nSelectionMark, false);
    std::unique_ptr<wxMenu> menu = MakeLibraryMenu(row);
    // The popup runs modally; wxID_NONE means the menu was dismissed with no choice.
    const int id = m_listMedia->GetPopupMenuSelectionFromUser(*menu);
    if (id != wxID_NONE) RunLibraryMenuCommand(id, row);
    // The list is checked again because the chosen command ran meanwhile; if it left nothing
    // selected, the mark's row is selected again.
    if (m_listMedia && m_listMedia->GetSelectedItemCount() == 0) SelectAndFocus(m_nSelectionMark);
}

// ---- Delete ----------------------------------------------------------------------------------

void Page2::DeleteItems() {
    MediaLibraryView* view = MediaLibraryView::Of(m_listMedia);
    if (!view) return;
    // PlanDelete picks the target, the checked rows or the mark's row, and whether the delete is
    // refused.
    const DeletePlan plan =
        PlanDelete(m_listMedia->GetItemCount(), view->CheckedRows(), m_nSelectionMark);
    const bool dialogs = ShowDialogs();
    bool yes = true;
    if (dialogs) {
        const std::string& question =
            plan.target.checked ? Texts().m_strConfirmDeleteChecked : Texts().m_strConfirmDeleteOne;
        yes = wxMessageBox(Wx(question), Wx(Texts().m_strAppTitle), wxYES_NO | wxICON_QUESTION,
                           this) == wxYES;
    }
    // A refused plan deletes nothing; its message shows only when dialogs are on and the plan's
    // rule for the given answer asks for it.
    if (plan.refused) {
        if (dialogs && plan.ShowsRefusal(yes))
            wxMessageBox(Wx(Texts().m_strCannotDeleteAll), Wx(Texts().m_strAppTitle),
                         wxOK | wxICON_INFORMATION, this);
        return;
    }
    if (yes && !plan.target.rows.empty()) DeleteRows(plan.target);
}

void Page2::DeleteSelected() {
    const long count = m_listMedia ? m_listMedia->GetItemCount() : 0;
    // The mark's row alone, as an unchecked target, with no question asked.
    if (m_nSelectionMark >= 0 && m_nSelectionMark < count) DeleteRows({false, {m_nSelectionMark}});
}

void Page2::DeleteChecked() {
    if (MediaLibraryView* view = MediaLibraryView::Of(m_listMedia))
        DeleteRows({true, view->CheckedRows()});
}

void Page2::DeleteRows(const ItemRows& target) {
    MediaLibraryView* view = MediaLibraryView::Of(m_listMedia);
    if (!view) return;
    std::vector<fs::path> files;
    // The paths are read before any row goes, since deleting rows moves the ones below.
    for (long row : target.rows) files.emplace_back(view->Cell(row, kColumnPath));
    std::size_t gone = 0;
    {
        // The list is frozen and its select and deselect events blocked, so removing rows draws
        // nothing and starts no preview until the block ends.
        wxWindowUpdateLocker freeze(m_listMedia);
        wxEventBlocker quiet(m_listMedia, wxEVT_LIST_ITEM_SELECTED);
        quiet.Block(wxEVT_LIST_ITEM_DESELECTED);
        // A file that takes no mark, or that the next start could not remove, keeps its row, and
        // so do the files after it.
        gone = DeleteLibraryFiles(files);
        // Rows are removed from the last deleted one back to the first, which keeps earlier
        // indices valid, and the mark moves up one for each removed row above it: rows {2, 5} with
        // the mark at 7 give 6, then 5, the same item.
        for (std::size_t i = gone; i-- > 0;) {
            const long row = target.rows[i];
            if (m_nSelectionMark > row) --m_nSelectionMark;
            m_listMedia->DeleteItem(row);
        }
    }
    // When the one marked file could not be deleted, only the failure is shown; the list is
    // neither reloaded nor resorted.
    if (gone == 0 && !target.checked) {
        ShowDeleteFailed();
        return;
    }
    // The row now at the mark (the one after the marked row when that went) is selected and
    // previewed: for the marked row's delete before the list is sorted, for checked rows after.
    auto select_mark = [this] {
        const long count = m_listMedia->GetItemCount();
        if (count == 0) return;
        // A mark past the end after the delete is clamped to the last row: in five rows, deleting
        // row 4 leaves four rows and the mark 4 becomes 3.
        SelectAndFocus(std::clamp<long>(m_nSelectionMark, 0, count - 1));
        PlayMediaRow(m_nSelectionMark, false);
    };
    if (!target.checked) select_mark();
    ReloadScroller();
    SortByViewingTime();
    if (target.checked) select_mark();
    // A partial delete is reported only after the list shows the rows that did go.
    if (gone < files.size()) ShowDeleteFailed();
}

void Page2::ShowDeleteFailed() {
    wxMessageBox(Wx(Texts().m_strDeleteFailed), Wx(Texts().m_strAppTitle), wxOK | wxICON_ERROR,
                 this);
}

// ---- Rename ----------------------------------------------------------------------------------

void Page2::RenameSelected() {
    if (!m_listMedia || m_nSelectionMark < 0 || m_nSelectionMark >= m_listMedia->GetItemCount())
        return;
    m_listMedia->SetFocus();
    m_listMedia->EditLabel(m_nSelectionMark);
}

void Page2::OnEndLabelEdit(wxListEvent& e) {
    // The list never takes the edit's text itself: a cancelled or blank edit keeps the old title,
    // and a kept one is what the file stores.
    e.Veto();
    // A cancelled edit changes nothing; column 0's text is passed as the old title.
    if (e.IsEditCancelled()) return;
    MediaLibraryView* view = MediaLibraryView::Of(m_listMedia);
    const long row = e.GetIndex();
    if (!view || row < 0) return;
    const RenameResult result =
        RenameLibraryFile(view->Cell(row, kColumnPath), Utf8(e.GetLabel()), view->Cell(row, 0));
    // An unchanged title leaves the row as it is; a failed rename still sets the row to the title
    // the result gives, then says the rename failed.
    if (result.outcome == RenameResult::Outcome::Unchanged) return;
    view->SetRowTitle(row, result.shown);
    if (result.outcome == RenameResult::Outcome::Failed)
        wxMessageBox(Wx(Texts().m_strRenameFailed), Wx(Texts().m_strAppTitle), wxOK | wxICON_ERROR,
                     this);
}

// ---- Export, import, drop-in, drag-out -------------------------------------------------------

void Page2::ExportItems() {
    MediaLibraryView* view = MediaLibraryView::Of(m_listMedia);
    if (!view) return;
    // RowsForCommand picks the checked rows or the mark's row; an empty result exports nothing and
    // asks for no folder.
    const ItemRows target = RowsForCommand(MediaRowCount(), view->CheckedRows(), m_nSelectionMark);
    if (!target.rows.empty()) ExportRows(target.rows);
}

void Page2::ExportSelected() {
    if (m_nSelectionMark < 0 || m_nSelectionMark >= MediaRowCount()) return;
    ExportRows({m_nSelectionMark});
}

void Page2::ExportChecked() {
    if (MediaLibraryView* view = MediaLibraryView::Of(m_listMedia)) ExportRows(view->CheckedRows());
}

void Page2::ExportRows(const std::vector<long>& rows) {
    // The folder is asked for on the main thread before any work; the paths and titles are read
    // from the list now, so the worker never touches it.
    const std::string folder = AskExportFolder(this);
    if (folder.empty()) return;
    std::vector<OutgoingFile> files;
    for (long row : rows)
        files.push_back({MediaCell(static_cast<int>(row), kColumnPath),
                         MediaCell(static_cast<int>(row), kColumnTitle)});
    // The copies run on a worker, so the window shows their progress and stays usable.
    StartLibraryCopyJob([files = std::move(files), folder] {
        ExportFiles(files, folder, CopyProgressRoutine);
        PostCaptionBack();
    });
}

void Page2::ImportFiles() {
    std::vector<fs::path> files;
    for (const std::string& name : AskImportFiles(this)) files.emplace_back(name);
    StartImport(std::move(files));
}

bool Page2::DropFilesIn(const std::vector<std::string>& names) {
    // With drag and drop turned off every drop is refused; files that cannot be imported are left
    // out, and a drop with none left is refused too.
    if (!g_bDragAndDrop) return false;
    std::vector<fs::path> files;
    for (const std::string& name : names)
        if (IsImportableFile(name)) files.emplace_back(name);
    if (files.empty()) return false;
    StartImport(std::move(files));
    return true;
}

std::vector<std::string> Page2::PrepareDragFiles(long row) {
    MediaLibraryView* view = MediaLibraryView::Of(m_listMedia);
    // The dragged row must be in range; it goes out together with every checked row, in list
    // order, each row once even when the dragged row is also checked.
    if (!view || row < 0 || row >= MediaRowCount()) return {};
    std::vector<OutgoingFile> files;
    const long count = MediaRowCount();
    for (long i = 0; i < count; ++i)
        if (i == row || view->IsRowChecked(i))
            files.push_back({view->Cell(i, kColumnPath), view->Cell(i, kColumnTitle)});
    std::vector<std::string> paths;
    // PrepareDragOut places the files under the temporary export folder; the paths it returns are
    // the ones offered to the drop.
    for (const fs::path& path : PrepareDragOut(files, g_strTempExportFolder))
        paths.push_back(path.string());
    return paths;
}

void Page2::OnBeginDrag(wxListEvent& e) {
    if (!g_bDragAndDrop) return;
    const std::vector<std::string> paths = PrepareDragFiles(e.GetIndex());
    if (paths.empty()) return;
    wxFileDataObject data;
    for (const std::string& path : paths) data.AddFile(Wx(path));
    wxDropSource source(data, m_listMedia);
    // The drag runs until it is dropped or abandoned, and it offers only a copy; the mark's row is
    // previewed again afterwards.
    source.DoDragDrop(wxDrag_CopyOnly);
    PlayMediaRow(m_nSelectionMark, false);
}

// ---- Other player, source page, checks, file information -------------------------------------

void Page2::OpenInExternalPlayer() {
    const std::string path = MediaCell(m_nSelectionMark, kColumnPath);
    if (path.empty()) return;
    // The embedded player is paused only while it plays, so both players do not sound at once.
    if (m_player && m_player->GetPlayer().State() == PlayerState::Playing)
        m_player->GetPlayer().Pause();
    OpenInDesktopPlayer(this, path);
}

void Page2::OpenSourcePage() {
    const std::string path = MediaCell(m_nSelectionMark, kColumnPath);
    if (path.empty()) return;
    // The source page is the address stored in the file's "author" summary property; only an http
    // or https address opens the browser.
    const std::string address = ReadSummaryProperty(path, "author");
    if (IsWebAddress(address)) wxLaunchDefaultBrowser(Wx(address));
}

void Page2::CheckAll() {
    if (MediaLibraryView* view = MediaLibraryView::Of(m_listMedia))
        for (long i = 0; i < MediaRowCount(); ++i) view->SetRowChecked(i, true);
}

void Page2::UncheckAll() {
    if (MediaLibraryView* view = MediaLibraryView::Of(m_listMedia))
        for (long i = 0; i < MediaRowCount(); ++i) view->SetRowChecked(i, false);
}

void Page2::InvertChecks() {
    if (MediaLibraryView* view = MediaLibraryView::Of(m_listMedia))
        for (long i = 0; i < MediaRowCount(); ++i) view->SetRowChecked(i, !view->IsRowChecked(i));
}

void Page2::ShowFileInfo() {
    // Without a mark every cell is empty and the dialog gets empty texts.
    const int row = m_nSelectionMark;
    page1 dialog(this, MediaCell(row, kColumnTitle), MediaCell(row, kColumnFormat),
                 MediaCell(row, kColumnPath));
    dialog.ShowModal();
}

}  // namespace vz
