// Members of the main window that run the download queue: the queue poller with its part
// threads (a DownloadService), the window's side of their events and the progress timer
// (download_queue_ui.h), the queue's cancel and the build of a stopped download (timer 30).
#include <memory>

#include "acquisition/download_service.h"
#include "acquisition/part_download.h"
#include "acquisition/video_queue.h"
#include "shell/ui/Page2.h"
#include "shell/ui/download_queue_ui.h"

namespace vz {
namespace {

// The running download machinery; made by the main window's set-up, ended with the window.
struct Downloads {
    WindowDownloadEvents events;
    QueueProgressTimer timer{VideoFileArr()};
    std::unique_ptr<DownloadService> service;
};
std::unique_ptr<Downloads> g_downloads;  // main thread

}  // namespace

void Page2::StartGetEachUrlThread() {
    if (g_downloads) return;
    g_downloads = std::make_unique<Downloads>();
    g_downloads->service =
        std::make_unique<DownloadService>(ProgramDownloadContext(&g_downloads->events, nullptr));
    g_downloads->service->Start();
    g_downloads->timer.Start(QueueProgressTimer::kPeriodMs);
    // The program ends without destroying its window; a window that is destroyed (tests) takes
    // the machinery with it, once every request and thread of it has ended.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() != this || !g_downloads) return;
        g_downloads->timer.Stop();
        g_downloads->service->Stop();
        g_downloads.reset();
    });
}

std::optional<int> Page2::CancelQueuedDownload(const std::string& id) {
    std::optional<int> index;
    VideoFileArr().WithLock([&](std::vector<VideoFile>& records) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].ID != id) continue;
            records[i].Status = std::string(kStatusCanceled);
            records[i].TotalBytes = 0;
            records[i].URL = kCanceledUrl;
            index = static_cast<int>(i);
            return;
        }
    });
    return index;
}

void Page2::BuildCanceledDownload(int index) {
    // The build waits for the download's part to let go of its file and may remux: not on the
    // main thread.
    if (g_downloads && index >= 0)
        g_downloads->service->StartStoppedBuild(static_cast<std::size_t>(index));
}

}  // namespace vz
