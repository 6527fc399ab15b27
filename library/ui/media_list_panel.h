// The main window's media list panel: the media list IDC_MEDIA_LIST with its library view
// (MediaLibraryView), and what the user does to its rows: the list's mouse and key events, its
// context menu, the sorts, delete, rename, export, import, drop-in, drag-out, the other player,
// the source page, the check-box commands, the file information dialog and the two views. The
// commands' rules are display-free (library/library_items.h); the panel asks them and shows their
// outcome.
//
// What the panel needs of its main window (the player, the caption, the window's tools) comes
// through Hooks: it knows no main window. The main window owns one and destroys it after its
// children. Main thread only.
#pragma once

#include <wx/event.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/library_items.h"
#include "library/library_sort.h"

class wxDropTarget;
class wxMenu;

namespace vz {

class MediaLibraryView;

enum : int { IDC_MEDIA_LIST = 1009 };

class MediaListPanel : public wxEvtHandler {
  public:
    struct Hooks {
        // The player: a preview of the file (autoplay false) or play (true). An empty path (no
        // row at the selection mark) plays nothing.
        std::function<void(const std::string& path, bool autoplay)> play;
        // Pauses the player if it plays: another player is about to open a file.
        std::function<void()> pause_player;
        // The window's caption: the program's title again after the copies of a command.
        std::function<void(const std::string& text)> set_caption;
        // The window's tools that the keys and the context menu start.
        std::function<void()> open_converter;
        std::function<void()> cut_file;
        std::function<void()> download_by_url;
        std::function<void()> record_video;
        std::function<void()> record_sound;
        // Whether a number may name an imported file (no queued download has it). Called on the
        // import's worker thread.
        NumberIsFree import_number_is_free;
    };

    // Makes the list (report view, the eight columns, check boxes) as a child of parent, with its
    // library view installed as the library's LibraryView.
    MediaListPanel(wxWindow* parent, Hooks hooks);
    ~MediaListPanel() override;
    MediaListPanel(const MediaListPanel&) = delete;
    MediaListPanel& operator=(const MediaListPanel&) = delete;

    // The list; null once its window is gone.
    wxListCtrl* List() const { return list_.get(); }
    MediaLibraryView* View() const;
    int RowCount() const;
    // Text of a cell, in either view; "" when there is no such row.
    std::string Cell(int row, int column) const;
    // The selection mark: the row the commands act on, -1 for none.
    int SelectionMark() const { return mark_; }
    void SetSelectionMark(int row) { mark_ = row; }
    // Selects and focuses the row and makes it the selection mark.
    void SelectAndFocus(long row);
    // "report", "icon", or what the setting "tableview" held.
    const std::string& ViewMode() const { return view_mode_; }

    // The first fill of the list: a refill on a thread of its own; the top row is selected and
    // previewed 100 ms after it.
    void StartRefresh();

    // The views: "report" or "icon" (any other text changes no view); each is stored as the
    // setting "tableview" and kept as the view mode.
    void ApplyViewMode(const std::string& mode);
    void SetIconView();  // and the watermark
    void SetReportView();
    void SetListBackground();
    // The header's sort mark on the column: pointing down when flag is true (an ascending header
    // sort), up when false (a descending sort).
    void SetSortArrow(int column, bool flag);

    // The "Order files by..." sorts, always descending.
    void SortByTitle();
    void SortByViewingTime();
    void SortBySize();
    void SortByFormat();
    void SortByDuration();
    // A header click: ascending on a new column, toggled on the same one.
    void OnColumnClick(int column);

    // Delete: the checked rows when two or more are checked, else the row at the selection mark;
    // never the last row. Asks first when "showdialogs" is on.
    void DeleteItems();
    void DeleteSelected();
    void DeleteChecked();
    // Starts editing the title of the row at the selection mark; the edit's end stores it.
    void RenameSelected();
    // Export: the same rows as delete, copied on a worker into a folder the user picks.
    void ExportItems();
    void ExportSelected();
    void ExportChecked();
    // Import: files the user picks copied into Videos on a worker, then one refill.
    void ImportFiles();
    void OpenInExternalPlayer();
    void OpenSourcePage();
    void CheckAll();
    void UncheckAll();
    void InvertChecks();
    void ShowFileInfo();

    // Files dropped on the window: the importable ones are copied in on a worker, then one
    // refill. False when none is taken (drag and drop off, or no media file).
    bool DropFilesIn(const std::vector<std::string>& files);
    // A drop target for any window (the main window takes it): the files go to DropFilesIn.
    wxDropTarget* NewDropTarget();
    // The drag-out files of a drag started on the row: the row, then every other checked row.
    std::vector<std::string> PrepareDragFiles(long row);

    // The list's context menu for a right click on a row (or -1 for empty space), and its
    // commands by menu id.
    std::unique_ptr<wxMenu> MakeMenu(long row);
    void RunMenuCommand(int id, long row);
    // Whether the list's context menu event at this screen point asks for the menu of empty
    // space: a right click on a row has its own event and menu, so there it asks for none.
    bool ContextMenuIsForEmptySpace(const wxPoint& screen_point) const;

    // Where import and export ask the user for files and a folder; tests put answers in their
    // place (an empty answer is a cancel). Main thread.
    using ImportChooser = std::function<std::vector<std::string>(wxWindow* parent)>;
    using ExportChooser = std::function<std::string(wxWindow* parent)>;
    static void SetFileChoosers(ImportChooser import_files, ExportChooser export_folder);

  private:
    void BindEvents();
    void PlayRow(int row, bool autoplay);
    void OnItemChanged(wxListEvent& e);
    void OnItemChecked(wxListEvent& e);
    void OnClick(wxMouseEvent& e);
    void OnDoubleClick(wxListEvent& e);
    void OnKeyDown(wxListEvent& e);
    void OnEndLabelEdit(wxListEvent& e);
    void OnColumnClickEvent(wxListEvent& e);
    void OnRightClickEvent(wxListEvent& e);
    void OnContextMenu(wxContextMenuEvent& e);
    void OnRightClick(long row);
    void OnBeginDrag(wxListEvent& e);
    void OnTopRowTimer(wxTimerEvent& e);
    void SortByMenu(int menu_id);
    void DeleteRows(const ItemRows& target);
    void ExportRows(const std::vector<long>& rows);
    void StartImport(std::vector<std::filesystem::path> files);
    // Posts the program's title back to the caption while the panel exists; any thread.
    static void PostCaptionBack(std::weak_ptr<MediaListPanel*> alive);
    void ShowMessage(const std::string& text, long style);

    wxWindow* parent_;
    wxWeakRef<wxListCtrl> list_;
    Hooks hooks_;
    int mark_ = -1;
    std::string view_mode_;
    HeaderSortMemory header_sort_;
    wxTimer top_row_timer_;
    // Reaches the panel from posts of worker threads while it exists (main thread only).
    std::shared_ptr<MediaListPanel*> alive_;
};

}  // namespace vz
