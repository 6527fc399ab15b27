// What the download machinery (poller, part threads, naming, builder) needs from the program:
// the queue, the folders, the settings, its time limits, and the window it reports to.
//
// The window side implements DownloadEvents. Every call arrives on a worker thread (the poller,
// a naming thread, a part thread or a build); an implementation posts to the main thread
// (vz::PostToMainThread) and returns without waiting for it, except InsertVideoToTable, which
// does its slow work (probe, pictures) on the calling thread. Queue rows are keyed by the
// record's ID. Progress is not reported here: the window reads it a few times a second with
// QueueRowProgress (download_progress.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "net/http_client.h"

namespace vz {

class VideoQueue;

class DownloadEvents {
  public:
    virtual ~DownloadEvents() = default;

    virtual void SetCaption(const std::string& text) = 0;
    // Flash the main window once to draw the user's eye to a new find.
    virtual void FlashWindow() = 0;
    // The tray balloon; the window shows it only when the user allows balloons.
    virtual void ShowTrayBalloon(const std::string& text) = 0;

    // Show the queue list (ShowDownloadsPanel(true)) and insert a row at its top: the media
    // address, "0%", the ID.
    virtual void AddQueueRow(const std::string& id, const std::string& url) = 0;
    // Column 0 of the row with this ID (no row: nothing).
    virtual void SetQueueRowTitle(const std::string& id, const std::string& title) = 0;
    // Column 1 of the row with this ID: a final state such as "Timeout" or "Conn err".
    virtual void SetQueueRowState(const std::string& id, const std::string& text) = 0;
    // Delete the row with this ID; when the list is then empty, ShowDownloadsPanel(false).
    virtual void RemoveQueueRow(const std::string& id) = 0;

    // A new file in the library folder: add it to the top of the library with its icon
    // ("FavIcons/" + icon_name). Called on the building thread; may take seconds.
    virtual void InsertVideoToTable(const std::filesystem::path& file,
                                    const std::string& icon_name) = 0;
};

// Events that go nowhere, for runs without a window (the benchmark).
class NoDownloadEvents : public DownloadEvents {
  public:
    void SetCaption(const std::string&) override {}
    void FlashWindow() override {}
    void ShowTrayBalloon(const std::string&) override {}
    void AddQueueRow(const std::string&, const std::string&) override {}
    void SetQueueRowTitle(const std::string&, const std::string&) override {}
    void SetQueueRowState(const std::string&, const std::string&) override {}
    void RemoveQueueRow(const std::string&) override {}
    void InsertVideoToTable(const std::filesystem::path&, const std::string&) override {}
};

// The settings the machinery reads, taken afresh where each is used.
struct DownloadSettings {
    bool accelerator = true;    // "accelerator": four parts where the server allows
    bool repair_videos = true;  // "repairvideos": remux the joined file with ffmpeg
    bool naming_videos = true;  // "namingvideos": name downloads after their pages
};
// The program's values, from the settings globals (common/settings.h).
DownloadSettings ProgramDownloadSettings();

// Time limits and sizes. The defaults are the program's; tests pass short ones.
struct DownloadTuning {
    std::chrono::milliseconds poll_period{500};
    HttpTimeouts probe_timeouts;  // default kProbeTimeouts
    HttpTimeouts part_timeouts;   // default kPartTimeouts
    int attempts = 3;             // per part
    // Reads of up to read_block. What arrives is gathered and written in pieces of read_block;
    // when it comes slowly, write_block is enough and a write follows at most write_period after
    // the last, so the received count keeps moving. (Fewer, larger writes cost far less CPU;
    // blocks much larger than 512 KiB cost more again, as the two buffers crowd the cache.)
    std::size_t read_block = 512 << 10;
    std::size_t write_block = 65536;
    std::chrono::milliseconds write_period{50};

    // Naming: the page itself, a plain history entry or watch page, any other entry, and the
    // deadline of the whole naming step, after which no further page is fetched.
    std::chrono::milliseconds content_type_timeout{1000};
    std::chrono::milliseconds page_timeout{30000};
    std::chrono::milliseconds history_plain_timeout{15000};
    std::chrono::milliseconds history_other_timeout{1000};
    std::chrono::milliseconds naming_deadline{45000};
    std::chrono::milliseconds favicon_timeout{3000};

    // How long a stopped download's build waits for its part to let go of the part file.
    std::chrono::milliseconds stopped_build_wait{10000};

    DownloadTuning();
};

struct DownloadContext {
    VideoQueue* queue = nullptr;
    DownloadEvents* events = nullptr;
    std::filesystem::path temp_folder;                // part files and joined files
    std::filesystem::path videos_folder;              // built library files
    std::filesystem::path favicons_folder;            // one icon file per site
    std::vector<std::filesystem::path> tool_folders;  // searched for ffmpeg before PATH
    std::function<DownloadSettings()> settings = ProgramDownloadSettings;
    DownloadTuning tuning;
    // Builds a completed record (its index); empty: BuildVideo(*this, index, false).
    std::function<void(std::size_t index)> build;
    // Set at shutdown: every request stops within 50 ms and no new work starts.
    std::atomic<bool>* stopping = nullptr;

    bool Stopping() const { return stopping && stopping->load(std::memory_order_relaxed); }
};

// The program's context: VideoFileArr, the folders under the program folder (folder globals,
// common/globals.h, set before this is called), the settings globals.
DownloadContext ProgramDownloadContext(DownloadEvents* events, std::atomic<bool>* stopping);

}  // namespace vz
