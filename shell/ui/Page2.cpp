#include "shell/ui/Page2.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "acquisition/recordings_monitor.h"
#include "common/file_helpers.h"
#include "common/globals.h"
#include "common/settings.h"
#include "common/texts/ui_texts.h"
#include "common/ui/wx_text.h"
#include "library/player/ui/main_window_player.h"
#include "library/ui/media_list_panel.h"
#include "movies/invoke.h"
#include "movies/movie_names.h"
#include "movies/ui/movie.h"
#include "platform/main_thread.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "shell/main_layout.h"
#include "shell/tool_windows.h"
#include "shell/tray_rules.h"
#include "shell/ui/Page3.h"
#include "shell/ui/TrayIcon.h"
#include "shell/ui/app_icon.h"
#include "shell/ui/download_queue_ui.h"
#include "shell/ui/tray_balloon.h"
#include "shell/window_placement.h"

namespace vz {

Movie* g_hwndMenu = nullptr;
Movie* g_hwndPlayControl = nullptr;
Movie* g_hwndScroller = nullptr;
Movie* g_hwndMonitor = nullptr;

namespace {

Page2* g_mainWindow = nullptr;
ToolWindowFactory g_converterFactory;
ToolWindowFactory g_audioRecorderFactory;

}  // namespace

void SetConverterWindowFactory(ToolWindowFactory factory) {
    g_converterFactory = std::move(factory);
}
void SetAudioRecorderWindowFactory(ToolWindowFactory factory) {
    g_audioRecorderFactory = std::move(factory);
}

Page2* Page2::Instance() { return g_mainWindow; }

Page2::Page2()
    : wxFrame(nullptr, wxID_ANY, Wx(Texts().m_strAppTitle), wxDefaultPosition,
              wxSize(kMainWindowWidth, kMainWindowDefaultHeight)) {
    g_mainWindow = this;
    SetBackgroundColour(*wxWHITE);
    SetSizeHints(wxSize(kMainWindowWidth, kMainWindowMinHeight),
                 wxSize(kMainWindowWidth, kMainWindowMaxHeight));
    SetIcons(MakeAppIcons());
    Bind(wxEVT_SIZE, &Page2::OnSize, this);
    Bind(wxEVT_TIMER, &Page2::OnTimer, this);
    Bind(wxEVT_ACTIVATE, &Page2::OnActivate, this);
    Bind(wxEVT_CLOSE_WINDOW, &Page2::OnClose, this);
    Bind(vzEVT_FLASH_CALL, &Page2::OnFlashCall, this);
}

Page2::~Page2() {
    // The monitor's thread ends (an import runs to its end) before the window it reports to.
    StopRecordingsMonitor();
    SetCaptionSink(nullptr);
    if (m_tray) {
        m_tray->RemoveIcon();
        delete m_tray;
        m_tray = nullptr;
    }
    for (auto& [id, timer] : m_timers) timer->Stop();
    // The download service ends (its threads joined) before the windows its events reach.
    m_downloads.reset();
    // Children go first, while the members their handlers use still exist; the statics go with
    // them, so tool windows closing now find no mark to clear.
    m_toolWindowOpen = m_pageUrl = m_mediaUrl = nullptr;
    DestroyChildren();
    g_hwndMenu = g_hwndPlayControl = g_hwndScroller = g_hwndMonitor = nullptr;
    if (g_mainWindow == this) g_mainWindow = nullptr;
}

bool Page2::OnInitDialog() {
    const UiTextTable& texts = Texts();
    SetTitle(Wx(texts.m_strAppTitle));
    if (ReadSetting("firstrun") == "true") {
        WriteSetting("firstrun", "false");
        StartFirstRunPingThread();
    }

    SetFolderGlobals(GetProgramFolder());
    // Copy progress arrives on worker threads; the caption changes on the main thread.
    SetCaptionSink([](std::string caption) {
        PostToMainThread([caption = std::move(caption)] {
            if (Page2* w = Page2::Instance()) w->SetTitle(Wx(caption));
        });
    });

    CreateLists();
    // On the window itself: files dropped on any part of it (the list, the player, the movies,
    // the margins) come to the media list, as no child takes drops of its own.
    SetDropTarget(m_media->NewDropTarget());
    InitPlayer();
    CreateMovies();
    SetFlashMonitoring(true);
    m_tray = new TrayIcon(this);
    m_tray->Add();

    // The workers read the settings globals from their first moment, so they are loaded first.
    LoadSettingsGlobals();
    m_media->StartRefresh();
    StartRecordingsMonitorThread();
    StartSnifferThread();
    StartGetEachUrlThread();
    StartTimer(15, 5000);

    RestorePlacement();

    m_media->ApplyViewMode(ReadSetting("tableview"));
    m_media->SetListBackground();
    m_media->SetSortArrow(1, false);
    return true;
}

void Page2::CreateLists() {
    m_downloads = std::make_unique<DownloadsPanel>(*this);
    // Clicks anywhere on the list, rows or empty space, open the cancel menu.
    for (wxWindow* child : DownloadList()->GetChildren()) {
        child->Bind(wxEVT_LEFT_UP, &Page2::OnQueueMouse, this);
        child->Bind(wxEVT_RIGHT_UP, &Page2::OnQueueMouse, this);
    }

    CreateMediaPanel();

    for (int id : {IDC_TOOLWND_OPEN, IDC_PAGE_URL, IDC_MEDIA_URL}) {
        auto* label = new wxStaticText(this, id, "", wxPoint(0, 0), wxSize(8, 8));
        label->Hide();
        (id == IDC_TOOLWND_OPEN ? m_toolWindowOpen
         : id == IDC_PAGE_URL   ? m_pageUrl
                                : m_mediaUrl) = label;
    }
}

void Page2::CreateMovies() {
    const std::string language = "EN";
    auto place = [](Movie* movie) {
        if (movie) movie->SetSize(0, 0, 0, 0, wxSIZE_ALLOW_MINUS_ONE);
        return movie;
    };
    g_hwndMenu = place(CreateMovie(this, MenuMovieName(language)));
    g_hwndPlayControl = place(CreateMovie(this, kMoviePlayControl));
    g_hwndScroller =
        place(LoadMovieFile(this, std::filesystem::path(g_strProgramFolder) / kScrollerFileName));
    g_hwndMonitor = place(CreateMovie(this, MonitorMovieName(language)));
}

void Page2::RestorePlacement() {
    std::optional<WindowPlacement> placement;
    if (g_bRestoreMainWindow) placement = ParseWindowPlacement(ReadSetting("window"));
    // The size is the window's own area, inside the frame a window manager draws around it, and
    // the position the frame's; the close stores the same, so a start after a close opens the
    // window exactly where and as large as it was, whatever the frame.
    if (placement) {
        Move(placement->left, placement->top);
        SetClientSize(placement->width, placement->height);
        LayoutChildren(placement->width, placement->height);
    } else {
        SetClientSize(kMainWindowWidth, kMainWindowDefaultHeight);
        LayoutChildren(kMainWindowWidth, kMainWindowDefaultHeight);
        // With no stored place the window opens in the middle of the screen, whole, rather than
        // wherever a window manager's policy (under the pointer, say) would put it.
        CentreOnScreen();
    }
}

void Page2::LayoutChildren(int cx, int cy) {
    int width = cx, height = cy;
    if (cx == 0 && cy == 0) GetSize(&width, &height);
    const ChildLayout l = vz::LayoutChildren(width, height);
    // Each window goes on top of its siblings in turn: the menu ends above everything.
    auto place = [](wxWindow* window, const LayoutRect& r) {
        if (!window) return;
        // A window smaller than its limits (while it is being made) gives no negative sizes.
        window->SetSize(r.x, r.y, std::max(r.width, 0), std::max(r.height, 0),
                        wxSIZE_ALLOW_MINUS_ONE);
        window->Raise();
    };
    place(MediaList(), l.media_list);
    place(DownloadList(), l.queue_list);
    place(g_hwndMonitor, l.monitor);
    place(g_hwndScroller, l.scroller);
    PlacePlayerArea(l.player_top);
    place(g_hwndPlayControl, l.play_control);
    place(g_hwndMenu, l.menu);
    if (DownloadList() && DownloadList()->IsShown()) ShowDownloadsPanel(true);
    Refresh();
}

wxListCtrl* Page2::DownloadList() const { return m_downloads ? m_downloads->List() : nullptr; }

void Page2::ShowDownloadsPanel(bool show) {
    wxListCtrl* downloads = DownloadList();
    wxListCtrl* media = MediaList();
    if (!media || !downloads) return;
    const wxRect r = media->GetRect();
    media->Hide();
    downloads->Hide();
    media->SetSize(r.x, r.y, show ? kMediaListWidthWithQueue : kMediaListWidthAlone, r.height,
                   wxSIZE_ALLOW_MINUS_ONE);
    if (show) downloads->Show();
    media->Show();
}

void Page2::OnSize(wxSizeEvent&) { LayoutChildren(0, 0); }

void Page2::StartTimer(int id, int milliseconds) {
    std::unique_ptr<wxTimer>& timer = m_timers[id];
    if (!timer) timer = std::make_unique<wxTimer>(this, id);
    timer->StartOnce(milliseconds);
}

void Page2::KillTimer(int id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) it->second->Stop();
}

bool Page2::IsTimerRunning(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->IsRunning();
}

void Page2::OnTimer(wxTimerEvent& e) {
    const int id = e.GetId();
    KillTimer(id);
    switch (id) {
        case 10:
            PausePreview();
            break;
        case 15:
            ApplyStoredVolume();
            break;
        case 20:
            SetAspect169();
            break;
        case 30:
            BuildCanceledDownload();
            break;
        case 50:
            PauseForCutter();
            RunCutter();
            break;
        default:
            break;
    }
}

void Page2::OnActivate(wxActivateEvent& e) {
    // An activation by a click on the window leaves monitoring and the player alone; GTK does not
    // say how a window was activated, but a click holds a mouse button down while it happens.
    const wxMouseState mouse = wxGetMouseState();
    // A window hidden for a screen recording cannot have been clicked: whatever brings it back
    // (a tray double click, the task bar) ends the recording, button held or not.
    const bool by_click = mouse.LeftIsDown() || mouse.RightIsDown() || mouse.MiddleIsDown();
    if (e.GetActive() && (m_bHiddenForRecording || !by_click)) {
        m_bHiddenForRecording = false;
        SetFlashMonitoring(true);
        TerminateRecorderProcess();
        PreviewOnActivation();
    }
    e.Skip();
}

void Page2::OnFlashCall(FlashCallEvent& e) {
    Movie* movie = e.GetMovie();
    const bool ours = movie && (movie == g_hwndMenu || movie == g_hwndPlayControl ||
                                movie == g_hwndMonitor || movie == g_hwndScroller);
    if (!ours) {
        e.Skip();
        return;
    }
    DispatchMovieCommand(e.GetRequest(), *this);
}

void Page2::OnClose(wxCloseEvent&) { OnCloseWindow(); }

void Page2::OnCloseWindow() {
    // A running import ends first; then the recorders end and finish their files, which are
    // imported before the process goes, so that no finished recording is lost.
    StopRecordingsMonitor();
    StopAllStartedProcesses();
    ImportRecordingsAtClose();
    if (g_bRestoreMainWindow) {
        const wxPoint at = GetPosition();
        const wxSize size = GetClientSize();
        WriteSetting("window",
                     FormatWindowPlacement({size.GetWidth(), size.GetHeight(), at.x, at.y}));
    }
    if (m_tray) m_tray->RemoveIcon();
    StopMainThreadPosts();
    std::fflush(nullptr);
    // Worker threads are never joined: they end with the process, as every window does.
    std::_Exit(0);
}

void Page2::OnQueueMouse(wxMouseEvent& e) {
    e.Skip();
    auto* window = dynamic_cast<wxWindow*>(e.GetEventObject());
    wxListCtrl* downloads = DownloadList();
    if (!window || !downloads) return;
    // The list's item area is its tallest child (the other is the column header); rows are
    // found there, and a click on the header is no row.
    wxWindow* items = nullptr;
    for (wxWindow* child : downloads->GetChildren())
        if (!items || child->GetSize().y > items->GetSize().y) items = child;
    long row = -1;
    if (items == window) {
        int flags = 0;
        row = downloads->HitTest(e.GetPosition(), flags);
    }
    CallAfter([this, row] { ShowQueueMenu(row); });
}

void Page2::ShowQueueMenu(long row) {
    wxListCtrl* downloads = DownloadList();
    if (!downloads) return;
    if (row >= 0 && row < downloads->GetItemCount()) {
        downloads->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        wxMenu menu;
        menu.Append(1, Wx(EscapeMenuLabel(Texts().m_strCancelDownload)));
        if (GetPopupMenuSelectionFromUser(menu) == 1) CancelQueueRow(row);
    }
    // A click on empty space offers nothing; either way the caption shows the title again.
    SetTitle(Wx(Texts().m_strAppTitle));
}

void Page2::CancelQueueRow(long row) {
    wxListCtrl* downloads = DownloadList();
    if (!downloads || row < 0 || row >= downloads->GetItemCount()) return;
    const std::string id = Utf8(downloads->GetItemText(row, 2));
    if (m_downloads->CancelDownload(id)) StartTimer(30, 3000);
    downloads->DeleteItem(row);
    if (downloads->GetItemCount() == 0) ShowDownloadsPanel(false);
    SetTitle(Wx(Texts().m_strAppTitle));
}

std::string Page2::StaticText(int id) const {
    const wxStaticText* label = id == IDC_TOOLWND_OPEN ? m_toolWindowOpen
                                : id == IDC_PAGE_URL   ? m_pageUrl
                                : id == IDC_MEDIA_URL  ? m_mediaUrl
                                                       : nullptr;
    return label ? Utf8(label->GetLabel()) : std::string();
}

void Page2::SetStaticText(int id, const std::string& text) {
    wxStaticText* label = id == IDC_TOOLWND_OPEN ? m_toolWindowOpen
                          : id == IDC_PAGE_URL   ? m_pageUrl
                          : id == IDC_MEDIA_URL  ? m_mediaUrl
                                                 : nullptr;
    if (label) label->SetLabel(Wx(text));
}

void Page2::SetFlashMonitoring(bool on) {
    g_bMonitoringEnabled = on;
    if (g_hwndMonitor)
        g_hwndMonitor->CallFunction(
            BuildInvokeRequest(on ? "SetFlashMonitoringEnabled" : "SetFlashMonitoringDisabled",
                               {InvokeArgument::String("1")}));
}

void Page2::OpenConverter() { OpenToolWindow(true); }
void Page2::OpenAudioRecorder() { OpenToolWindow(false); }

void Page2::OpenToolWindow(bool converter) {
    const ToolWindowAction action = DecideToolWindowOpen(
        converter ? ToolWindow::Converter : ToolWindow::AudioRecorder,
        !StaticText(IDC_TOOLWND_OPEN).empty(), m_pConverterWnd.get() != nullptr,
        m_pAudioRecorderWnd.get() != nullptr);
    if (action.create) {
        const ToolWindowFactory& factory = converter ? g_converterFactory : g_audioRecorderFactory;
        wxWindow* window = factory ? factory(this) : nullptr;
        if (!window) return;
        (converter ? m_pConverterWnd : m_pAudioRecorderWnd) = window;
        // Whichever way the tool window goes, the mark goes with it.
        window->Bind(wxEVT_DESTROY, [this, window](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == window) SetStaticText(IDC_TOOLWND_OPEN, "");
            e.Skip();
        });
        window->Show();
        SetStaticText(IDC_TOOLWND_OPEN, "1");
        return;
    }
    if (!action.raise) return;
    wxWindow* open =
        *action.raise == ToolWindow::Converter ? m_pConverterWnd.get() : m_pAudioRecorderWnd.get();
    if (!open) return;
    open->Show();
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(open)) top->Iconize(false);
    open->Raise();
    // The message belongs to the window just raised: a window manager keeps it above that
    // window, which the message disables while it is open, however the two are raised later.
    if (action.conflict_message)
        wxMessageBox(Wx(Texts().m_strConvertRecordConflict), Wx(Texts().m_strAppTitle), wxOK, open);
}

void Page2::CutMediaFile() {
    PlayForCutter(MediaCell(GetSelectionMark(), kColumnPath));
    StartTimer(50, 250);
}

void Page2::StartBurner() {
    ProcessSpec spec;
    spec.argv = {"Burner"};
    spec.search_first = {std::filesystem::path(g_strProgramFolder)};
    spec.working_dir = g_strProgramFolder;
    std::unique_ptr<ChildProcess> burner = ChildProcess::Start(spec);
    if (!burner) return;  // nothing to report, as for a target the desktop cannot open
    // Burner runs on its own; this thread only waits for it to end, so that it is reaped.
    std::thread([burner = std::move(burner)]() mutable {
        burner->ReadOutput(nullptr);
        burner->Wait();
    }).detach();
}

void Page2::OpenSupportPage() { wxLaunchDefaultBrowser(Wx(Texts().m_strSupportPage)); }

void Page2::OnSettings() {
    Page3 dialog(this);
    if (dialog.ShowModal() != wxID_OK) return;
    LoadSettingsGlobals();
    SetPlayerVolume(ReadSettingNumber("volume"));
}

void Page2::HideToTray() {
    Iconize(true);
    // Without a tray a hidden window could not be reached again: it stays minimized instead.
    if (HasTrayIcon()) Hide();
}

void Page2::ShowFromTray() {
    Show(true);
    Iconize(false);
    Raise();
    // The activation may not come (no window manager) or come with the tray's button held.
    EndScreenRecording();
}

void Page2::ShowFromOtherInstance() { ShowFromTray(); }

bool Page2::HasTrayIcon() const { return m_tray && m_tray->IsIconInstalled(); }

void Page2::ShowTrayBalloon(const std::string& text) {
    PostToMainThread([text] {
        if (Page2* w = Page2::Instance()) w->ShowBalloonNow(text);
    });
}

void Page2::ShowBalloonNow(const std::string& text) {
    if (!BalloonsAllowed(ReadSetting("showmessage"))) return;
    const UiTextTable& texts = Texts();
    // A click on the balloon brings the window back, restored, whether it was hidden or not.
    if (!m_balloon) m_balloon = std::make_unique<TrayBalloon>([this] { ShowFromTray(); });
    m_balloon->Show(CutToCharacters(texts.m_strAppTitle, kBalloonTitleChars),
                    CutToCharacters(text, kBalloonTextChars));
}

}  // namespace vz
