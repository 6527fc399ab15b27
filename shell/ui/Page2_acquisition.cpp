// Members of the main window that belong to catching media, the first-run probe, download by
// page address and screen recording. The recording members are empty; TerminateRecorderProcess
// ends the recorder when one runs.
#include <cstdlib>
#include <string_view>
#include <thread>

#include "acquisition/page_address.h"
#include "acquisition/page_fetch.h"
#include "acquisition/sniffer.h"
#include "acquisition/ui/Page7.h"
#include "acquisition/video_queue.h"
#include "app/texts/ui_texts.h"
#include "platform/process.h"
#include "shell/common/globals.h"
#include "shell/ui/Page2.h"
#include "shell/ui/app_icon.h"

namespace vz {

void TerminateRecorderProcess() {
    // Stopping waits for the recorder to finish its file; the window does not wait with it.
    std::thread([] { StopStartedProcessNamed({"Recorder"}); }).detach();
}

void Page2::StartFirstRunPingThread() {
    std::thread([options = FirstRunPingOptionsFromSettings()] {
        FirstRunPingThread(options);
    }).detach();
}

void Page2::StartRecordingsMonitorThread() {}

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

void Page2::RecordVideo() {}

}  // namespace vz
