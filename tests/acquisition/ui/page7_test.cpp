// The download-by-address dialog under Xvfb: its look, the clipboard poll, a real yt-dlp run from
// the Download button to the hand-back, the error box for pages it cannot queue, Esc during a
// stall, and a resolved page downloaded into the library.
#include "acquisition/ui/Page7.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <optional>

#include "acquisition/download_service.h"
#include "acquisition/video_queue.h"
#include "common/summary_properties.h"
#include "common/texts/ui_texts.h"
#include "platform/main_thread.h"
#include "platform/process.h"
#include "tests/acquisition/page_media.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Pump;
using testing_support::PumpUntil;

void SetClipboardText(const wxString& text) {
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

bool ToolRunning() {
    const std::vector<std::string> running = RunningStartedProcesses();
    return std::any_of(running.begin(), running.end(), [](const std::string& n) {
        return n.find("yt-dlp") != std::string::npos || n.find("youtube-dl") != std::string::npos;
    });
}

void Click(wxButton* button) {
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->ProcessWindowEvent(e);
}

// A real key press through the X server, to whichever control of the dialog has the focus.
void PressEscape(wxWindow* dialog) {
    wxUIActionSimulator sim;
    sim.MouseMove(dialog->GetScreenRect().GetPosition() + wxPoint(5, 5));
    Pump(50);
    sim.Char(WXK_ESCAPE);
}

class Page7Test : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UnsetProxyVariables();
        SetMainThreadPoster(
            [](std::function<void()> task) { wxTheApp->CallAfter(std::move(task)); });
        dialog_ = std::make_unique<Page7>(nullptr, wxIconBundle(),
                                          [this](const ResolvedPage& p) { handed_ = p; });
        dialog_->SetErrorBox(
            [this](wxWindow*, const std::string& text) { errors_.push_back(text); });
    }
    void TearDown() override {
        dialog_.reset();
        Pump();
        SetMainThreadPoster(nullptr);
        RunPostedTasks();
    }
    // Runs the dialog modally while script drives it; the script must end the dialog, or the
    // dialog is cancelled when it returns.
    int RunModal(std::function<void()> script) {
        wxTheApp->CallAfter([this, script] {
            script();
            if (dialog_->IsModal()) dialog_->OnCancel();
        });
        return dialog_->ShowModal();
    }
    bool Resolving() const {
        return dialog_->Progress()->IsShown() && !dialog_->AddressBox()->IsShown() &&
               !dialog_->DownloadButton()->IsEnabled();
    }
    bool Waiting() const {
        return !dialog_->Progress()->IsShown() && dialog_->AddressBox()->IsShown() &&
               dialog_->DownloadButton()->IsEnabled();
    }

    std::unique_ptr<Page7> dialog_;
    std::optional<ResolvedPage> handed_;
    std::vector<std::string> errors_;
};

TEST_F(Page7Test, ShowsTheAddressBoxButtonAndTextsOnWhite) {
    const UiTextTable& t = Texts();
    dialog_->Show();
    Pump(100);
    EXPECT_EQ(dialog_->GetTitle().utf8_string(), t.m_strDownloadByUrlCaption);
    EXPECT_EQ(dialog_->GetClientSize(), dialog_->ConvertDialogToPixels(wxSize(418, 34)));
    EXPECT_EQ(dialog_->GroupBox()->GetId(), 1187);
    EXPECT_EQ(dialog_->GroupBox()->GetLabel().utf8_string(), t.m_strDownloadByUrlPrompt);
    EXPECT_EQ(dialog_->AddressBox()->GetId(), 1002);
    EXPECT_EQ(dialog_->Progress()->GetId(), 1174);
    EXPECT_EQ(dialog_->DownloadButton()->GetId(), 1001);
    EXPECT_EQ(dialog_->DownloadButton()->GetLabel().utf8_string(), t.m_strDownloadButton);
    EXPECT_EQ(dialog_->GetDefaultItem(), dialog_->DownloadButton());
    EXPECT_EQ(dialog_->Progress()->GetRect(), dialog_->AddressBox()->GetRect());
    EXPECT_TRUE(Waiting());
    EXPECT_EQ(dialog_->GetBackgroundColour(), *wxWHITE);
    // Every control sits inside the group box, which sits inside the dialog.
    const wxRect group = dialog_->GroupBox()->GetRect();
    EXPECT_TRUE(wxRect(dialog_->GetClientSize()).Contains(group));
    for (wxWindow* w : {static_cast<wxWindow*>(dialog_->AddressBox()),
                        static_cast<wxWindow*>(dialog_->DownloadButton())})
        EXPECT_TRUE(group.Contains(w->GetRect())) << w->GetId();
    dialog_->OnCancel();
}

TEST_F(Page7Test, ClipboardAddressFillsTheBoxAndAnEditOfItStays) {
    dialog_->Show();
    SetClipboardText("https://example.invalid/watch?v=1&t=2\n");
    ASSERT_TRUE(PumpUntil(
        [&] {
            return dialog_->AddressBox()->GetValue() == "https://example.invalid/watch?v=1&t=2";
        },
        10000));
    // The user edits the pasted address; later polls leave the edit alone.
    dialog_->AddressBox()->ChangeValue("https://example.invalid/watch?v=3");
    Pump(1500);
    EXPECT_EQ(dialog_->AddressBox()->GetValue(), "https://example.invalid/watch?v=3");
    // Plain text on the clipboard does not replace what the user typed...
    SetClipboardText("just words");
    Pump(1500);
    EXPECT_EQ(dialog_->AddressBox()->GetValue(), "https://example.invalid/watch?v=3");
    // ...a new address does.
    SetClipboardText("http://example.invalid/other");
    EXPECT_TRUE(PumpUntil(
        [&] { return dialog_->AddressBox()->GetValue() == "http://example.invalid/other"; },
        10000));
    dialog_->OnCancel();
}

TEST_F(Page7Test, PageWithAWebmHandsBackBothAddressesAndTheToolsExtension) {
    testing::PageMedia media;
    bool saw_resolving = false;
    const int code = RunModal([&] {
        dialog_->AddressBox()->ChangeValue("  " + media.Url("/page.html") + "\n");
        Click(dialog_->DownloadButton());
        saw_resolving = Resolving();
        PumpUntil([&] { return !dialog_->IsModal(); }, 120000);
    });
    EXPECT_TRUE(saw_resolving);
    EXPECT_EQ(code, wxID_OK);
    ASSERT_TRUE(handed_.has_value()) << ::testing::PrintToString(errors_);
    EXPECT_EQ(handed_->pageUrl, media.Url("/page.html"));
    EXPECT_EQ(handed_->mediaUrl, media.Url("/clip.webm"));
    EXPECT_EQ(handed_->extension, ".webm");
    EXPECT_TRUE(errors_.empty());
    EXPECT_FALSE(ToolRunning());
}

TEST_F(Page7Test, PagesThatGiveNoDownloadableAddressShowTheErrorBoxAndTheDialogStays) {
    testing::PageMedia media;
    const std::string addresses[] = {media.Url("/empty.html"), media.Url("/missing.html"),
                                     media.Url("/hls/s.m3u8"), media.Url("/dash/d.mpd"), ""};
    RunModal([&] {
        for (const std::string& address : addresses) {
            SCOPED_TRACE(address);
            errors_.clear();
            dialog_->AddressBox()->ChangeValue(address);
            Click(dialog_->DownloadButton());
            EXPECT_TRUE(Resolving());
            ASSERT_TRUE(PumpUntil([&] { return !errors_.empty(); }, 120000));
            EXPECT_EQ(errors_, std::vector<std::string>{Texts().m_strDownloadByUrlError});
            EXPECT_TRUE(dialog_->IsModal());
            EXPECT_TRUE(Waiting());
            EXPECT_EQ(dialog_->AddressBox()->GetValue(), address);
        }
    });
    EXPECT_FALSE(handed_.has_value());
}

TEST_F(Page7Test, EscapeDuringAStallClosesAtOnceAndLeavesNoToolNoBoxNoResult) {
    test::HttpTestServer server;
    test::Reply stall = test::Reply::Text("<html></html>");
    stall.head_delay = 60s;
    server.Serve("/stall.html", stall);
    bool closed_by_escape = false;
    const int code = RunModal([&] {
        dialog_->AddressBox()->ChangeValue(server.Url("/stall.html"));
        Click(dialog_->DownloadButton());
        ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() >= 1; }, 120000));
        PressEscape(dialog_.get());
        // Closed by the key, not by the tool giving up on the stalled page after about 23 s.
        closed_by_escape = PumpUntil([&] { return !dialog_->IsModal(); }, 20000);
    });
    EXPECT_EQ(code, wxID_CANCEL);
    EXPECT_TRUE(closed_by_escape);
    EXPECT_FALSE(dialog_->IsResolving());
    EXPECT_FALSE(ToolRunning());
    Pump(1000);  // anything the stopped run might still post
    EXPECT_TRUE(errors_.empty());
    EXPECT_FALSE(handed_.has_value());
}

// From the dialog to a library file: the resolved page becomes a queue record, which the
// download service fetches and builds (with the remux of "repairvideos") into "Videos", titled
// from the page and with the page as its source.
TEST_F(Page7Test, ResolvedWebmPageLandsInTheLibraryTitledFromItsPage) {
    testing::PageMedia media(100000);
    ASSERT_GE(media.WebmSize(), 50000u);  // the poller's smallest download
    testing::TempDir dir;
    for (const char* sub : {"Videos", "Temp", "FavIcons"}) fs::create_directories(dir.path() / sub);
    const int code = RunModal([&] {
        dialog_->AddressBox()->ChangeValue(media.Url("/page.html"));
        Click(dialog_->DownloadButton());
        PumpUntil([&] { return !dialog_->IsModal(); }, 120000);
    });
    ASSERT_EQ(code, wxID_OK);
    ASSERT_TRUE(handed_.has_value());

    VideoQueue queue;
    VideoFile record = MakePageAddressRecord(handed_->pageUrl, handed_->mediaUrl,
                                             handed_->extension, Texts().m_strUnnamedMedia);
    const std::size_t index = queue.AppendWithNewId(record);
    NoDownloadEvents events;
    DownloadContext ctx;
    ctx.queue = &queue;
    ctx.events = &events;
    ctx.temp_folder = dir.path() / "Temp";
    ctx.videos_folder = dir.path() / "Videos";
    ctx.favicons_folder = dir.path() / "FavIcons";
    ctx.settings = [] {
        return DownloadSettings{.accelerator = true, .repair_videos = true, .naming_videos = true};
    };
    DownloadService service(ctx);
    service.ProcessRecord(index);
    ASSERT_TRUE(service.WaitIdle(120s));

    const fs::path built = dir.path() / "Videos" / (record.ID + ".webm");
    ASSERT_TRUE(fs::exists(built)) << queue.At(index)->Status;
    EXPECT_EQ(ReadSummaryProperty(built, "author"), media.Url("/page.html"));
    EXPECT_EQ(ReadSummaryProperty(built, "title"), testing::PageMedia::kPageTitle);
    // The remuxed file is a whole WebM that ffprobe reads.
    ProcessResult probe = RunProcess({{"ffprobe", "-v", "error", "-show_entries",
                                       "format=format_name", "-of", "csv=p=0", built.string()}});
    EXPECT_EQ(probe.exit_status, 0) << probe.output;
    EXPECT_NE(probe.output.find("webm"), std::string::npos) << probe.output;
}

}  // namespace
}  // namespace vz
