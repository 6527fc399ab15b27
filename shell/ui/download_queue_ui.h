// The main window's downloads panel: the queue list, the download service behind it (the poller
// with its part threads), the events the service reports to the window and the timer that shows
// the downloads' progress in the list. The main window owns one.
//
// The events act on the current main window (Page2::Instance()) and its panel's list, and do
// nothing while there is none.
#pragma once

#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "acquisition/download_context.h"

namespace vz {

class DownloadService;
class DownloadsPanel;
class Page2;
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
// and the top row's into the window's caption, with "..Downloading". Main thread.
class QueueProgressTimer final : public wxTimer {
  public:
    static constexpr int kPeriodMs = 250;
    QueueProgressTimer(VideoQueue& queue, const DownloadsPanel& panel, wxTopLevelWindow& window)
        : queue_(queue), panel_(panel), window_(window) {}
    void Notify() override;

  private:
    VideoQueue& queue_;
    const DownloadsPanel& panel_;
    wxTopLevelWindow& window_;
};

// Main thread only. Rows hold the title (column 0), the progress text (1) and the record's ID (2).
class DownloadsPanel {
  public:
    // Makes the queue list (hidden) as a child of the window.
    explicit DownloadsPanel(Page2& window);
    // Stops the progress timer and the service, waiting for every thread of it to end.
    ~DownloadsPanel();
    DownloadsPanel(const DownloadsPanel&) = delete;
    DownloadsPanel& operator=(const DownloadsPanel&) = delete;

    // The list; null once the window has destroyed it.
    wxListCtrl* List() const { return list_.get(); }
    // The row whose ID column holds id, or -1.
    long FindRow(const std::string& id) const;

    // Starts the service (with the folders as they are now) and the progress timer. Once only.
    void Start();
    // Cancels the queued download with this ID (DownloadService::CancelDownload); its queue index,
    // or nullopt when the queue has no such record.
    std::optional<std::size_t> CancelDownload(std::string_view id);
    // Timer 30: the stopped builds of the downloads cancelled since the last call.
    void BuildCanceledDownloads();

  private:
    Page2& window_;
    wxWeakRef<wxListCtrl> list_;
    WindowDownloadEvents events_;
    std::unique_ptr<QueueProgressTimer> timer_;
    std::unique_ptr<DownloadService> service_;
};

}  // namespace vz
