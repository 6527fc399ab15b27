// Members of the main window that run the download queue: its downloads panel (download_queue_ui.h)
// starts with the window's worker threads and builds what the user cancelled (timer 30).
#include "shell/ui/Page2.h"
#include "shell/ui/download_queue_ui.h"

namespace vz {

void Page2::StartGetEachUrlThread() {
    if (m_downloads) m_downloads->Start();
}

void Page2::BuildCanceledDownload() {
    if (m_downloads) m_downloads->BuildCanceledDownloads();
}

}  // namespace vz
