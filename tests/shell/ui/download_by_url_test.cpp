// The main window's "Download video from a web page": the dialog's hand-back becomes one "New"
// queue record, and a closed dialog queues nothing.
#include <wx/app.h>

#include "acquisition/ui/Page7.h"
#include "acquisition/video_queue.h"
#include "platform/main_thread.h"
#include "platform/settings_store.h"
#include "shell/startup.h"
#include "shell/ui/Page2.h"
#include "tests/shell/ui/open_main_window.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

using testing_support::Pump;
using testing_support::PumpUntil;

// Returns the Page7 dialog only while it is shown modally. Before it opens, and after it closes,
// the result is null.
Page7* OpenPage7() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<Page7*>(w); d && d->IsModal()) return d;
    return nullptr;
}

class DownloadByUrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The proxy variables are cleared so that requests to the local test server go straight to
        // it.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
            ::unsetenv(name);
        window_ = testing::OpenMainWindow(dir_.path() / "settings");
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // The window is destroyed and its pending events are pumped before the main-thread poster
        // is cleared. Tasks still posted are then run with no poster set, and the settings path is
        // reset last.
        if (window_) window_->Destroy();
        Pump();
        SetMainThreadPoster(nullptr);
        RunPostedTasks();
        SetSettingsFilePath({});
    }
    // Runs the command while script drives the dialog it opens.
    void RunCommand(std::function<void(Page7*)> script) {
        // The script is queued with CallAfter before DownloadVideoByUrl is called, so it runs from
        // the event loop while the command's dialog is up. It waits up to 20 s for the dialog to
        // appear, and cancels the dialog if the script left it open.
        wxTheApp->CallAfter([script] {
            Page7* d = nullptr;
            PumpUntil([&] { return (d = OpenPage7()) != nullptr; }, 20000);
            ASSERT_NE(d, nullptr);
            script(d);
            if (d->IsModal()) d->OnCancel();
        });
        window_->DownloadVideoByUrl();
    }

    vz::testing::TempDir dir_;
    Page2* window_ = nullptr;
};

TEST_F(DownloadByUrlTest, ResolvedAddressBecomesOneNewRecord) {
    test::HttpTestServer server;
    test::Reply small;  // too small for the poller, so it is probed and left alone
    small.body = test::PatternBody(1000);
    small.content_type = "video/mp4";
    server.Serve("/v.mp4", small);
    const std::string page = server.Url("/v.mp4?a=1&b=2");
    const std::size_t before = VideoFileArr().Count();
    window_->SetStaticText(IDC_PAGE_URL, "stale");
    RunCommand([&](Page7* d) {
        EXPECT_EQ(window_->StaticText(IDC_PAGE_URL), "");  // cleared before the dialog opens
        // The address ends with a newline and carries a query containing "&". The record's page
        // and media URLs must equal the address without the newline, so the line end is dropped
        // and the query is kept.
        d->AddressBox()->ChangeValue(page + "\n");
        wxCommandEvent click(wxEVT_BUTTON, IDC_PAGE7_OK);
        d->DownloadButton()->ProcessWindowEvent(click);
        // Waits up to 120 s for the dialog to close after the download button is pressed.
        PumpUntil([&] { return !d->IsModal(); }, 120000);
    });
    // Exactly one record is appended, at index before. It has the stock title, the extension of
    // the address's path, and a non-empty ID.
    ASSERT_EQ(VideoFileArr().Count(), before + 1);
    const VideoFile r = *VideoFileArr().At(before);
    EXPECT_EQ(r.PageURL, page);
    EXPECT_EQ(r.URL, page);
    EXPECT_EQ(r.Title, "Unnamed media file");
    EXPECT_EQ(r.Extension, ".mp4");
    EXPECT_FALSE(r.ID.empty());
    EXPECT_EQ(window_->StaticText(IDC_PAGE_URL), page);
    EXPECT_EQ(window_->StaticText(IDC_MEDIA_URL), page);
}

TEST_F(DownloadByUrlTest, ClosedDialogQueuesNothing) {
    const std::size_t before = VideoFileArr().Count();
    // Cancelling after an address has been typed must leave the queue as it was and both URL
    // labels empty.
    RunCommand([](Page7* d) {
        d->AddressBox()->ChangeValue("http://127.0.0.1:9/page");
        d->OnCancel();
    });
    EXPECT_EQ(VideoFileArr().Count(), before);
    EXPECT_EQ(window_->StaticText(IDC_PAGE_URL), "");
    EXPECT_EQ(window_->StaticText(IDC_MEDIA_URL), "");
}

}  // namespace
}  // namespace vz
