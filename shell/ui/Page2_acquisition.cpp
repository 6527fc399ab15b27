// Members of the main window that belong to catching media, the first-run probe, download by
// page address, screen recording and the recordings monitor.
#include <cstdlib>
#include <string_view>
#include <thread>

#include "acquisition/page_address.h"
#include "acquisition/page_fetch.h"
#include "acquisition/recordings_monitor.h"
#include "acquisition/screen_recorder.h"
#include "acquisition/sniffer.h"
#include "acquisition/ui/Page7.h"
#include "acquisition/video_queue.h"
#include "common/globals.h"
#include "common/texts/ui_texts.h"
#include "library/library_refresh.h"
#include "library/player/ui/main_window_player.h"
#include "platform/main_thread.h"
#include "shell/leftovers.h"
#include "shell/ui/Page2.h"
#include "shell/ui/app_icon.h"

namespace vz {

namespace {

// The monitor's reports, posted to the main window.
class WindowRecordingEvents : public RecordingEvents {
  public:
    void SetCaption(const std::string& text) override {
        PostToMainThread([text] {
            if (Page2* w = Page2::Instance()) w->SetTitle(wxString::FromUTF8(text));
        });
    }
    void ShowTrayBalloon(const std::string& text) override {
        PostToMainThread([text] {
            if (Page2* w = Page2::Instance()) w->ShowTrayBalloon(text);
        });
    }
    void InsertVideoToTable(const std::filesystem::path& file,
                            const std::string& icon_name) override {
        vz::InsertVideoToTable(file, icon_name);  // probe and pictures here, the row posted
    }
};

RecordingsFolders ProgramRecordingsFolders() {
    return {g_strTempRecordsFolder, g_strVideosFolder, g_strTempFolder};
}

}  // namespace

void TerminateRecorderProcess() {
    // Stopping waits for the recorder to finish its file; the window does not wait with it.
    std::thread([] { StopScreenRecorder(); }).detach();
}

void Page2::StartFirstRunPingThread() {
    std::thread([options = FirstRunPingOptionsFromSettings()] {
        FirstRunPingThread(options);
    }).detach();
}

void Page2::StartRecordingsMonitorThread() {
    // A second start (tests that move the program folder) replaces the monitor.
    StopRecordingsMonitor();
    m_recordings.reset();
    if (!m_recordingEvents) m_recordingEvents = std::make_unique<WindowRecordingEvents>();
    RecordingsSetup setup;
    // The folders as they are now: the thread never reads the globals while they may change.
    setup.folders = [folders = ProgramRecordingsFolders()] { return folders; };
    setup.in_use = [](const std::filesystem::path& file) { return IsFileInUse(file); };
    setup.events = m_recordingEvents.get();
    setup.tool_folders = {std::filesystem::path(g_strProgramFolder)};
    m_recordings = std::make_unique<RecordingsMonitor>(std::move(setup));
    m_recordings->Start();
}

void Page2::StopRecordingsMonitor() {
    if (m_recordings) m_recordings->Stop();
}

void Page2::ImportRecordingsAtClose() {
    if (m_recordings) m_recordings->ImportPendingAtClose();
}

void Page2::StartSnifferThread() {
    // VEZUDIDIREZ_CAPTURE=off keeps the window from reading the machine's traffic: the test
    // suites run as root and must not catch (and then download) what other programs fetch.
    const char* capture = std::getenv("VEZUDIDIREZ_CAPTURE");
    if (capture && std::string_view(capture) == "off") return;
    ::vz::StartSnifferThread(g_bMonitoringEnabled);
}

void Page2::DownloadVideoByUrl() {
    SetStaticText(IDC_PAGE_URL, "");
    SetStaticText(IDC_MEDIA_URL, "");
    std::string extension;
    Page7 dialog(this, MakeAppIcons(), [&](const ResolvedPage& page) {
        SetStaticText(IDC_PAGE_URL, page.pageUrl);
        SetStaticText(IDC_MEDIA_URL, page.mediaUrl);
        extension = page.extension;
    });
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string page_url = StaticText(IDC_PAGE_URL);
    const std::string media_url = StaticText(IDC_MEDIA_URL);
    if (page_url.empty() || media_url.empty()) return;
    VideoFile record =
        MakePageAddressRecord(page_url, media_url, extension, Texts().m_strUnnamedMedia);
    VideoFileArr().AppendWithNewId(record);
}

void Page2::RecordVideo() {
    HideToTray();
    SetFlashMonitoring(false);
    if (m_player) m_player->GetPlayer().Stop();
    StartResetPlayerDisplayThread();
    m_bHiddenForRecording = true;

    // Nothing to report when it cannot start, as for the desktop's failed start.
    StartScreenRecorder(std::filesystem::path(g_strProgramFolder));
}

void Page2::EndScreenRecording() {
    if (!m_bHiddenForRecording) return;
    m_bHiddenForRecording = false;
    SetFlashMonitoring(true);
    TerminateRecorderProcess();
}

}  // namespace vz
