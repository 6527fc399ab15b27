// Members of the main window that belong to catching and downloading media, download by page
// address and screen recording. Not built yet: each member does nothing. TerminateRecorderProcess
// already works: it ends the recorder once something has started it.
#include "shell/ui/Page2.h"

#include "platform/process.h"

#include <thread>

namespace vz {

void TerminateRecorderProcess() {
    // Stopping waits for the recorder to finish its file; the window does not wait with it.
    std::thread([] { StopStartedProcessNamed({"Recorder"}); }).detach();
}

void Page2::StartFirstRunPingThread() {}
void Page2::StartRecordingsMonitorThread() {}
void Page2::StartSnifferThread() {}
void Page2::DownloadVideoByUrl() {}
void Page2::RecordVideo() {}

}  // namespace vz
