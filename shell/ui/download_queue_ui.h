// The main window's side of the download machinery: the events the poller, part threads and
// builds report (posted to the main thread, where they change the queue list, the caption and
// the tray), and the timer that shows the downloads' progress in the queue list.
//
// Both act on the current main window (Page2::Instance()) and the queue list g_listDownloads,
// and do nothing while there is none.
#pragma once

#include <wx/timer.h>

#include "acquisition/download_context.h"

namespace vz {

class VideoQueue;

// Any thread may call; every control change is posted to the main thread. InsertVideoToTable
// runs the library's insertion (probe, pictures) on the calling thread.
class WindowDownloadEvents final : public DownloadEvents {
  public:
    void SetCaption(const std::string& text) override;
    void FlashWindow() override;
    void ShowTrayBalloon(const std::string& text) override;
    void AddQueueRow(const std::string& id, const std::string& url) override;
    void SetQueueRowTitle(const std::string& id, const std::string& title) override;
    void SetQueueRowState(const std::string& id, const std::string& text) override;
    void RemoveQueueRow(const std::string& id) override;
    void InsertVideoToTable(const std::filesystem::path& file,
                            const std::string& icon_name) override;
};

// Each tick writes every running download's percentage ("Live" for a live stream) into its row
// and the top row's into the caption, with "..Downloading". Main thread.
class QueueProgressTimer final : public wxTimer {
  public:
    static constexpr int kPeriodMs = 250;
    explicit QueueProgressTimer(VideoQueue& queue) : queue_(queue) {}
    void Notify() override;

  private:
    VideoQueue& queue_;
};

}  // namespace vz
