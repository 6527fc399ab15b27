// The main window's side of the downloads: a download accepted by the poller shows its queue
// row, is named, shows its progress in the row and the caption, and ends as the top row of the
// media library with its page's title, while the queue list goes away again.
#include <thread>

#include "acquisition/download_service.h"
#include "acquisition/video_queue.h"
#include "common/globals.h"
#include "library/library_refresh.h"
#include "platform/main_thread.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "shell/main_layout.h"
#include "shell/startup.h"
#include "shell/ui/Page2.h"
#include "shell/ui/download_queue_ui.h"
#include "tests/shell/ui/open_main_window.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Pump;
using testing_support::PumpUntil;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloadQueueWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = testing::OpenMainWindow(dir_.path() / "settings");
        ASSERT_NE(window_, nullptr);
        // The library of this test lives in its own folder.
        program_ = dir_.path() / "program";
        for (const char* sub : {"Videos", "Temp", "FavIcons"})
            fs::create_directories(program_ / sub);
        for (const char* name : {"DefaultVideo", "DefaultAudio"}) {
            fs::copy_file(fs::path(VZ_TEST_SOURCE_DIR) / "data" / "FavIcons" / name,
                          program_ / "FavIcons" / name);
        }
        std::ofstream(program_ / "videos.xml") << "<slideshow />";
        // Points the program at a private folder that holds the subfolders, the two default icons
        // and an empty playlist, so the library this test fills starts out empty.
        SetFolderGlobals(program_.string());
    }
    void TearDown() override {
        if (window_) window_->Destroy();
        // Library refreshes started by the test are waited for before pumping and clearing the
        // poster.
        WaitForLibraryRefreshes();
        Pump();
        SetMainThreadPoster(nullptr);
        RunPostedTasks();
        SetSettingsFilePath({});
    }

    vz::testing::TempDir dir_;
    fs::path program_;
    Page2* window_ = nullptr;
};

TEST_F(DownloadQueueWindowTest,
       AcceptedDownloadShowsItsRowAndProgressAndLandsAtTheTopOfTheLibrary) {
    const fs::path clip = dir_.path() / "clip.mp4";
    // Noise keeps the clip from compressing: about 2 MB, so each part takes several writes.
    ProcessResult made =
        RunProcess({{"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                     "testsrc2=duration=1:size=320x240:rate=25", "-vf", "noise=alls=80:allf=t+u",
                     "-c:v", "mpeg4", "-q:v", "3", "-y", clip.string()}});
    ASSERT_EQ(made.exit_status, 0) << made.output;
    test::HttpTestServer server;
    test::Reply media;
    media.body = ReadBytes(clip);
    // The clip must be at least 1 MB. At 16384 bytes every 50 ms, each connection gets about 320
    // KB/s, so the download lasts long enough for a middle percentage to show.
    ASSERT_GE(media.body.size(), 1000000u);
    media.accept_ranges = true;
    media.content_type = "video/mp4";
    media.chunk_size = 16384;
    media.chunk_delay = 50ms;  // slow enough to see the progress move
    server.Serve("/clip.mp4", media);
    server.Serve("/page.html", test::Reply::Text("<html><title>Window test page</title></html>"));

    VideoQueue queue;
    WindowDownloadEvents events;
    DownloadContext ctx;
    ctx.queue = &queue;
    ctx.events = &events;
    ctx.temp_folder = program_ / "Temp";
    ctx.videos_folder = program_ / "Videos";
    ctx.favicons_folder = program_ / "FavIcons";
    ctx.settings = [] {
        return DownloadSettings{.accelerator = true, .repair_videos = false, .naming_videos = true};
    };
    // The timer carries the queue's state into the window's download list and caption, so it is
    // started before the poller runs.
    QueueProgressTimer timer(queue, *window_->Downloads(), *window_);
    timer.Start(50);

    VideoFile r;
    r.Status = "New";
    r.ID = "1700000000";
    r.URL = server.Url("/clip.mp4");
    r.PageURL = server.Url("/page.html");
    r.Referer = r.PageURL;
    r.Title = "Unnamed media file";
    r.Extension = ".mp4";
    const std::size_t i = queue.Append(r);
    DownloadService service(ctx);
    // ProcessRecord runs on its own thread because this thread must keep pumping the wx event loop
    // for the timer and the window to update. As a jthread, it is joined when the test leaves
    // scope, even after a failed assertion.
    std::jthread poller([&] { service.ProcessRecord(i); });

    ASSERT_TRUE(PumpUntil([this] { return window_->DownloadList()->GetItemCount() == 1; }));
    // Column 2 holds the record's ID. Showing the queue list narrows the media list to
    // kMediaListWidthWithQueue.
    EXPECT_EQ(window_->DownloadList()->GetItemText(0, 2), "1700000000");
    EXPECT_TRUE(window_->DownloadList()->IsShown());
    EXPECT_EQ(window_->MediaList()->GetSize().x, kMediaListWidthWithQueue);
    ASSERT_TRUE(PumpUntil(
        [this] { return window_->DownloadList()->GetItemText(0, 0) == "Window test page"; }));
    std::vector<std::string> seen;  // what the row and caption showed, for the failure message
    EXPECT_TRUE(PumpUntil(
        [&] {
            wxString p = window_->DownloadList()->GetItemCount()
                             ? window_->DownloadList()->GetItemText(0, 1)
                             : wxString();
            std::string state =
                std::string(p.utf8_str()) + " | " + std::string(window_->GetTitle().utf8_str());
            if (seen.empty() || seen.back() != state) seen.push_back(state);
            return p.EndsWith("%") && p != "0%" && p != "100%" &&
                   window_->GetTitle() == p + "..Downloading";
        },
        10000))
        << ::testing::PrintToString(seen);

    // Once the download ends, the row goes, the list hides and the media list returns to
    // kMediaListWidthAlone. The library row then appears with the page's title and URL, filed
    // under Videos as the ID plus the extension.
    ASSERT_TRUE(PumpUntil([this] { return window_->DownloadList()->GetItemCount() == 0; }, 30000));
    EXPECT_FALSE(window_->DownloadList()->IsShown());
    EXPECT_EQ(window_->MediaList()->GetSize().x, kMediaListWidthAlone);
    ASSERT_TRUE(PumpUntil([&] { return window_->MediaRowCount() == 1; }, 30000));
    EXPECT_EQ(window_->MediaCell(0, kColumnTitle), "Window test page");
    EXPECT_EQ(window_->MediaCell(0, kColumnUrl), server.Url("/page.html"));
    EXPECT_EQ(window_->MediaCell(0, kColumnPath),
              (program_ / "Videos" / "1700000000.mp4").string());
    EXPECT_EQ(window_->GetTitle(), "Vezudidirez - program to Record & Convert");
    // The poller is joined first. The service must then report idle within 10 s.
    poller.join();
    EXPECT_TRUE(service.WaitIdle(10s));
}

TEST_F(DownloadQueueWindowTest, CancelMarksTheRecordAndStartsTheStoppedBuild) {
    VideoFile r;
    r.Status = "Old";
    r.ID = "1400000042";
    r.URL = "http://127.0.0.1:9/live.flv";
    r.TotalBytes = 2100000000;
    const std::size_t i = VideoFileArr().Append(r);
    window_->DownloadList()->InsertItem(0, "Live show");
    window_->DownloadList()->SetItem(0, 1, "Live");
    window_->DownloadList()->SetItem(0, 2, "1400000042");
    window_->ShowDownloadsPanel(true);
    VideoFileArr().TakeCanceled();  // none from earlier cases

    // Cancelling a row must mark the record Canceled, clear its size and URL, remove the row,
    // start timer 30, and hand the record's index to TakeCanceled exactly once.
    window_->CancelQueueRow(0);

    VideoFile after = *VideoFileArr().At(i);
    EXPECT_EQ(after.Status, "Canceled");
    EXPECT_EQ(after.TotalBytes, 0);
    EXPECT_EQ(after.URL, "Canceled");
    EXPECT_TRUE(window_->IsTimerRunning(30));
    // Timer 30 takes the record to build from the queue, once.
    EXPECT_EQ(VideoFileArr().TakeCanceled(), std::vector<std::size_t>{i});
    EXPECT_EQ(window_->DownloadList()->GetItemCount(), 0);
    // Timer 30 is stopped by hand so it does not fire once the checks are done.
    window_->KillTimer(30);
}

}  // namespace
}  // namespace vz
