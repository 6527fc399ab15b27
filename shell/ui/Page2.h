// Page2: the main window. It holds the media list, the download-queue list, the movies (menu,
// control bar, playlist strip, monitoring switch), three hidden statics through which tool windows
// hand results back, the one-shot timers and the tray icon, and turns the movies' commands into
// actions. Everything here runs on the main thread; worker threads reach the window only through
// vz::PostToMainThread.
//
// The members of each feature (library view, player, downloads, recording, conversion) live in
// Page2_<feature>.cpp.
#pragma once

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/library_rows.h"
#include "shell/movie_commands.h"

namespace vz {

class DownloadsPanel;
class RecordingEvents;
class RecordingsMonitor;
class FlashCallEvent;
class MainWindowPlayer;
class MediaListPanel;
class Movie;
class TrayBalloon;
class TrayIcon;

// Control ids of the main window (the media list's is IDC_MEDIA_LIST, media_list_panel.h).
enum : int {
    IDC_DOWNLOAD_LIST = 1113,
    IDC_TOOLWND_OPEN = 1172,
    IDC_PAGE_URL = 1175,
    IDC_MEDIA_URL = 1176,
};

// The movie windows; null until the main window creates them and after it is gone. Main thread
// only.
extern Movie* g_hwndMenu;
extern Movie* g_hwndPlayControl;
extern Movie* g_hwndScroller;
extern Movie* g_hwndMonitor;

// Ends the outside screen recorder if this program started it and it still runs; it finishes its
// file first. Returns at once.
void TerminateRecorderProcess();

// Makes a tool window (converter, audio recorder) as a child of the main window. The converter
// and the recorder register theirs at start-up; without one the command opens nothing.
using ToolWindowFactory = std::function<wxWindow*(wxWindow* parent)>;
void SetConverterWindowFactory(ToolWindowFactory factory);
void SetAudioRecorderWindowFactory(ToolWindowFactory factory);

class Page2 : public wxFrame, public MovieCommandTarget {
  public:
    Page2();
    ~Page2() override;

    // The one main window while it exists, else null. Main thread only.
    static Page2* Instance();

    // The set-up: folders, lists, player, movies, tray icon, worker threads, settings, placement.
    // The caller shows the window afterwards (or keeps it hidden for "/min").
    bool OnInitDialog();

    // Places every child for an outer window size; (0, 0) takes the current size.
    void LayoutChildren(int cx, int cy);

    // Starts the one-shot timer id (10, 15, 20, 30, 50) with the period in milliseconds; the
    // media list's panel keeps timer 1, the top row's selection.
    void StartTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const;

    // The main window's close: ends the programs this program started, saves the placement,
    // removes the tray icon and ends the process with exit code 0. Never returns.
    [[noreturn]] void OnCloseWindow();

    // Tray: hide (minimize, then hide; iconize only where there is no tray) and bring back (show,
    // then restore and raise). Balloons may be asked for from any thread.
    void HideToTray();
    void ShowFromTray();
    bool IsShownForTray() const { return IsShown(); }
    void ShowTrayBalloon(const std::string& text);
    bool HasTrayIcon() const;

    // Another copy of the program asked this one to show itself.
    void ShowFromOtherInstance();

    // The media list panel (the list, its library view and the commands on its rows), its list,
    // its selection mark (the row the commands act on; -1 for none) and a cell's text ("" when
    // there is no such row).
    MediaListPanel* MediaPanel() const { return m_media.get(); }
    wxListCtrl* MediaList() const;
    int GetSelectionMark() const;
    std::string MediaCell(int row, int column) const;

    // The downloads panel (queue list, download service, progress timer) and its list.
    DownloadsPanel* Downloads() const { return m_downloads.get(); }
    wxListCtrl* DownloadList() const;
    // Shows the queue list beside a narrowed media list, or hides it and widens the media list.
    void ShowDownloadsPanel(bool show);
    // The queue list's cancel menu item for a row: cancels that download, removes its row and
    // starts timer 30 for its stopped build.
    void CancelQueueRow(long row);

    // Hidden statics of the tool windows.
    std::string StaticText(int id) const;
    void SetStaticText(int id, const std::string& text);

    // MovieCommandTarget: the movies' commands.
    int MediaRowCount() const override;
    std::string ViewMode() const override;
    void DownloadVideoByUrl() override;
    void RecordVideo() override;
    void OpenAudioRecorder() override;
    void CutMediaFile() override;
    void OpenConverter() override;
    void DeleteItems() override;
    void RenameSelected() override;
    void ImportFiles() override;
    void ExportItems() override;
    void StartBurner() override;
    void SetIconView() override;
    void SetReportView() override;
    void OnSettings() override;
    void ShowFileInfo() override;
    void OpenSupportPage() override;
    PlayerCommands* CommandPlayer() override;
    void OpenInExternalPlayer() override;
    void PlayerReplay() override;
    void SetFlashMonitoring(bool on) override;
    void PlayListClick(int index) override;

    // Player (Page2_player.cpp).
    void InitPlayer();
    void PlacePlayerArea(int y);
    void PlayMediaRow(int row, bool autoplay);
    void PreviewOnActivation();  // the stopped player's muted preview when the window activates
    void PausePreview();         // timer 10
    void ApplyStoredVolume();    // timer 15
    void SetAspect169();         // timer 20
    void PlayForCutter(const std::string& path);
    void PauseForCutter();
    void SetPlayerVolume(int volume);
    // One pass that puts the control bar back in line with the player (stop, screen recording).
    void StartResetPlayerDisplayThread();
    // The embedded player, for the parts that play, pause or seek (cutter, converter, recording).
    MainWindowPlayer* GetPlayer() const { return m_player.get(); }

    // Downloads and recording (Page2_acquisition.cpp).
    void StartFirstRunPingThread();
    // Starts the monitor of TempRecords with the folder globals as they are; a second call
    // replaces it (an import under way ends first).
    void StartRecordingsMonitorThread();
    void StartSnifferThread();
    void StartGetEachUrlThread();
    void BuildCanceledDownload();  // timer 30: the stopped builds of the cancelled downloads
    // The monitor of TempRecords (null before OnInitDialog).
    RecordingsMonitor* Recordings() const { return m_recordings.get(); }
    // Whether the window is hidden for a screen recording that has not been ended yet.
    bool IsHiddenForRecording() const { return m_bHiddenForRecording; }

    // Conversion (Page2_convert.cpp).
    void RunCutter();  // the modal cutter, after timer 50

  private:
    void CreateLists();
    void CreateMovies();
    void RestorePlacement();
    void OnSize(wxSizeEvent& e);
    void OnTimer(wxTimerEvent& e);
    void OnActivate(wxActivateEvent& e);
    void OnFlashCall(FlashCallEvent& e);
    void OnClose(wxCloseEvent& e);
    void OnQueueMouse(wxMouseEvent& e);
    void ShowQueueMenu(long row);
    // The media list panel with its hooks into this window (Page2_library.cpp).
    void CreateMediaPanel();
    void OpenToolWindow(bool converter);
    void ShowBalloonNow(const std::string& text);
    // The window is back after "Record video": monitoring on, the recorder ended.
    void EndScreenRecording();
    // At close: the monitor's thread ends, and after the programs this one started have ended,
    // the recordings they finished are imported.
    void StopRecordingsMonitor();
    void ImportRecordingsAtClose();

    wxStaticText* m_toolWindowOpen = nullptr;
    wxStaticText* m_pageUrl = nullptr;
    wxStaticText* m_mediaUrl = nullptr;
    wxWeakRef<wxWindow> m_pConverterWnd;
    wxWeakRef<wxWindow> m_pAudioRecorderWnd;
    std::map<int, std::unique_ptr<wxTimer>> m_timers;
    std::unique_ptr<DownloadsPanel> m_downloads;  // made with the lists
    std::unique_ptr<MainWindowPlayer> m_player;   // the embedded player (Page2_player.cpp)
    TrayIcon* m_tray = nullptr;
    std::unique_ptr<TrayBalloon> m_balloon;
    std::unique_ptr<RecordingEvents> m_recordingEvents;
    std::unique_ptr<RecordingsMonitor> m_recordings;  // after its events: it goes first
    bool m_bHiddenForRecording = false;
    // Destroyed after the children (the list among them), so their last events still find it.
    std::unique_ptr<MediaListPanel> m_media;
};

}  // namespace vz
