// Members of the main window that belong to catching media, the first-run probe, download by
// page address and screen recording. The members for download by address and recording are
// empty; TerminateRecorderProcess ends the recorder when one runs.
#include <cstdlib>
#include <string_view>
#include <thread>

#include "acquisition/page_fetch.h"
#include "acquisition/sniffer.h"
#include "platform/process.h"
#include "shell/common/globals.h"
#include "shell/ui/Page2.h"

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
void Page2::DownloadVideoByUrl() {}
void Page2::RecordVideo() {}

}  // namespace vz
