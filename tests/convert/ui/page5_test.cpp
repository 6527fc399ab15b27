// The cutter dialog under X: the span slider by mouse and keys, the preview in a real player with
// its sound going to a null sink, real cuts into a documents folder of the test's own, failures,
// and closing during a cut.
#include "convert/ui/Page5.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/frame.h>

#include <fstream>
#include <thread>

#include "common/texts/ui_texts.h"
#include "library/player/player.h"
#include "library/player/ui/x11_window.h"
#include "movies/ui/span_slider_movie.h"
#include "platform/process.h"
#include "tests/support/ui/player_ui_env.h"

namespace vz {
namespace {

using namespace std::chrono_literals;
using test::PumpFor;
using test::PumpUntil;
using test::TestClips;

// Each test gets its own documents folder and a 900×400 main frame. The cutter's hooks record
// folder openings and messages instead of acting on them.
class Page5Test : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCutterMovies();
        // The folder is named after the running test, so outputs from different tests never
        // collide.
        docs_ = TestClips().dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(docs_);
        frame_ = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(900, 400));
        frame_->Show();
        hooks_.documents = docs_;
        hooks_.open_folder = [this](const std::filesystem::path& file) { opened_.push_back(file); };
        hooks_.message = [this](const std::string& text) { messages_.push_back(text); };
    }
    void TearDown() override {
        if (page_) page_->Destroy();
        frame_->Destroy();
        PumpFor(100ms);
    }

    Page5* Open(CutterFile file, Player* player = nullptr) {
        page_ = new Page5(frame_, std::move(file), player, hooks_);
        page_->Show();
        // Waits up to 5 s for the dialog to reach the screen, then lets its first layout settle.
        EXPECT_TRUE(PumpUntil([&] { return page_->IsShownOnScreen(); }, 5s));
        PumpFor(100ms);
        return page_;
    }
    // Null if the dialog's slider is not a SpanSliderMovie; the tests assert on that where it
    // matters.
    SpanSliderMovie* Slider() { return dynamic_cast<SpanSliderMovie*>(page_->Slider()); }
    std::string Label(int id) { return page_->FindWindow(id)->GetLabel().utf8_string(); }
    static CutterFile Clip(const std::string& format = "MP4") {
        // A 4-second duration, used by the cuts below to turn slider values into seconds.
        return {"clip", format, TestClips().video.string(), "00:00:04"};
    }

    void Mouse(wxEventType type, int x, int y) {
        // The mouse event goes straight to the slider's handler at the given position.
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(Slider());
        Slider()->GetEventHandler()->ProcessEvent(e);
    }
    void Drag(int from_x, int to_x) {
        // The y of the left thumb's centre serves for both thumbs, as they share one track.
        const int y = Slider()->ThumbCentre(false).y;
        Mouse(wxEVT_LEFT_DOWN, from_x, y);
        // A motion at the midpoint and then at the target, so the slider follows a drag rather
        // than a jump.
        Mouse(wxEVT_MOTION, (from_x + to_x) / 2, y);
        Mouse(wxEVT_MOTION, to_x, y);
        Mouse(wxEVT_LEFT_UP, to_x, y);
        PumpFor(50ms);
    }
    void Key(int code) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.SetEventObject(Slider());
        Slider()->GetEventHandler()->ProcessEvent(e);
        PumpFor(50ms);
    }
    bool WaitCutDone() {
        // Cuts run in ffmpeg while events are pumped, for up to 60 s.
        return PumpUntil([&] { return !page_->Cutting(); }, 60s);
    }

    std::filesystem::path docs_;
    wxFrame* frame_ = nullptr;
    Page5* page_ = nullptr;
    CutterHooks hooks_;
    std::vector<std::filesystem::path> opened_;
    std::vector<std::string> messages_;
};

TEST_F(Page5Test, OpensWithTheWholeFileAndTheTexts) {
    Open({"clip", "MP4", TestClips().video.string(), "00:01:00"});
    EXPECT_EQ(page_->GetTitle().utf8_string(), "File cutting without conversion");
    EXPECT_EQ(Label(IDC_CUT), "Cut fragment");
    EXPECT_EQ(Label(IDC_PREVIEW), "Play fragment");
    EXPECT_EQ(Label(IDC_CUT_FILE_START), "00:00:00.0");
    EXPECT_EQ(Label(IDC_CUT_FILE_END), "00:01:00.0");  // no player: the duration column
    // The 00:01:00 duration text gives 60000 ms when no player supplies a length.
    EXPECT_EQ(page_->LengthMs(), 60000);
    EXPECT_EQ(page_->Span().start, "0.0");
    EXPECT_EQ(page_->Span().end, "60.0");
    EXPECT_EQ(page_->Span().length, "60.0");
    ASSERT_NE(Slider(), nullptr);
    EXPECT_EQ(Slider()->Start(), 0);
    // The span starts as the whole file, from 0 to the slider's full scale.
    EXPECT_EQ(Slider()->End(), SpanSliderMovie::kScale);
}

TEST_F(Page5Test, SliderByMouseAndKeysSetsTheSpan) {
    Open({"clip", "MP4", TestClips().video.string(), "00:01:00"});
    SpanSliderMovie* slider = Slider();
    ASSERT_NE(slider, nullptr);
    // The thumbs' x for 25 % and 75 % of the track.
    int x25 = 0, x75 = 0;
    // Scans the slider's pixel columns for the first x whose value reaches 2500 and 7500, a
    // quarter and three quarters of the track.
    for (int x = 0; x < slider->GetSize().x; ++x) {
        if (!x25 && slider->ValueAt(x) >= 2500) x25 = x;
        if (!x75 && slider->ValueAt(x) >= 7500) x75 = x;
    }
    ASSERT_EQ(slider->ValueAt(x25), 2500);
    ASSERT_EQ(slider->ValueAt(x75), 7500);

    Drag(slider->ThumbCentre(false).x, x25);
    Drag(slider->ThumbCentre(true).x, x75);
    // A quarter and three quarters of 60 s are 15.0 s and 45.0 s.
    EXPECT_EQ(page_->Span().start, "15.0");
    EXPECT_EQ(page_->Span().end, "45.0");
    EXPECT_EQ(page_->Span().length, "30.0");
    EXPECT_EQ(Label(IDC_CUT_SPAN), "Cut fragment from 00:00:15.0 to 00:00:45.0");

    // The right thumb was dragged last: the keys move it; Down makes the left one active.
    Key(WXK_RIGHT);
    // One Right key step here moves the end 0.3 s, from 45.0 to 45.3, which is half a percent of
    // 60 s.
    EXPECT_EQ(page_->Span().end, "45.3");
    Key(WXK_DOWN);
    Key(WXK_HOME);
    EXPECT_EQ(page_->Span().start, "0.0");
    Key(WXK_PAGEUP);
    // Page Up moves the start 6.0 s, a tenth of the track.
    EXPECT_EQ(page_->Span().start, "6.0");
    // A thumb never passes the other one.
    Key(WXK_END);
    // End would carry the start to the file's end, but it stops at the right thumb, so both read
    // 45.3.
    EXPECT_EQ(page_->Span().start, "45.3");
    EXPECT_EQ(page_->Span().end, "45.3");
    // A press on the track brings the nearer thumb there.
    Drag(x25, x25);
    EXPECT_EQ(page_->Span().start, "15.0");
    EXPECT_EQ(Label(IDC_CUT_SPAN), "Cut fragment from 00:00:15.0 to 00:00:45.3");
    // A quick drag whose motion events were merged away ends where the button comes up.
    const int y = slider->ThumbCentre(false).y;
    Mouse(wxEVT_LEFT_DOWN, slider->ThumbCentre(false).x, y);
    // The release lies a fifth of the x25–x75 distance left of the thumb, about 6 s at this scale.
    // With no motion event between press and release, only the release position can move the
    // thumb.
    const int release_x = slider->ThumbCentre(false).x - (x75 - x25) / 5;
    Mouse(wxEVT_LEFT_UP, release_x, y);
    PumpFor(50ms);
    EXPECT_EQ(slider->Start(), slider->ValueAt(release_x));
    // 15.0 s less about 6 s gives 9.1 on this pixel grid.
    EXPECT_EQ(page_->Span().start, "9.1");
}

TEST_F(Page5Test, PreviewPlaysTheSpanAndStopsAtItsEnd) {
    wxFrame* video_frame = nullptr;
    wxWindow* panel = test::ShowVideoFrame(&video_frame);
    Player player;
    ASSERT_TRUE(player.Ok());
    // The player draws into the panel's X11 window.
    player.SetWindow(X11WindowId(panel));
    // As the main window starts the cutter: a short muted play, then a pause.
    player.Open(TestClips().video.string());
    player.SetMute(true);
    player.Play();
    ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Playing; }, 20s));
    player.Pause();
    ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused; }, 20s));
    // The clip must last over 3.5 s, since the spans below reach 3.0 s.
    ASSERT_GT(player.Length(), 3500);

    Open(Clip(), &player);
    // With a player, the length comes from the player, not from the duration text.
    EXPECT_EQ(page_->LengthMs(), player.Length());
    EXPECT_EQ(Label(IDC_CUT_FILE_END), FormatSecondsTenths(SecondsText(player.Length() / 1000.0)));
    // 1.0 s to 2.5 s; the start moved, so the player is put there.
    const int64_t length = player.Length();
    // Slider value for 1.0 s, plus one so the integer division cannot round below the time.
    // Example: a 4000 ms length gives 2500 + 1 = 2501, which maps back to 1000.4 ms and reads
    // "1.0".
    const int a = static_cast<int>(1000 * 10000 / length) + 1;
    const int b = static_cast<int>(2500 * 10000 / length) + 1;
    page_->OnSliderRequest(SpanSliderMovie::ChangeCommand(a, b));
    EXPECT_EQ(page_->Span().start, "1.0");
    EXPECT_EQ(page_->Span().end, "2.5");
    // A moved start seeks the player to it; the 300 ms tolerance allows for seek precision.
    EXPECT_TRUE(PumpUntil([&] { return std::abs(player.Time() - 1000) < 300; }, 10s))
        << player.Time();
    // Moving only the right thumb puts the player at the end.
    const int c = static_cast<int>(3000 * 10000 / length) + 1;
    // When only the end changes, the player is put at the end instead.
    page_->OnSliderRequest(SpanSliderMovie::ChangeCommand(a, c));
    EXPECT_EQ(page_->Span().end, "3.0");
    EXPECT_TRUE(PumpUntil([&] { return std::abs(player.Time() - 3000) < 300; }, 10s))
        << player.Time();
    page_->OnSliderRequest(SpanSliderMovie::ChangeCommand(a, b));
    EXPECT_EQ(page_->Span().end, "2.5");

    page_->OnPreviewClicked();
    EXPECT_EQ(Label(IDC_PREVIEW), "Stop");
    ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Playing; }, 20s));
    // The preview plays with sound, from about the span's start.
    EXPECT_FALSE(player.Muted());
    EXPECT_GE(player.Time(), 900);
    // Timer 1 ends the preview at the span's end.
    ASSERT_TRUE(PumpUntil([&] { return Label(IDC_PREVIEW) == "Play fragment"; }, 30s));
    EXPECT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused; }, 20s));
    // After the timer stops the preview, the player stays paused near 2.5 s.
    EXPECT_TRUE(PumpUntil([&] { return std::abs(player.Time() - 2500) < 300; }, 10s))
        << player.Time();

    // "Stop" during a preview pauses at once, muted.
    page_->OnPreviewClicked();
    ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Playing; }, 20s));
    // A second click while playing stops the preview.
    page_->OnPreviewClicked();
    EXPECT_EQ(Label(IDC_PREVIEW), "Play fragment");
    EXPECT_TRUE(player.Muted());
    EXPECT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused; }, 20s));

    // Closing the dialog during a preview ends the preview.
    page_->OnPreviewClicked();
    ASSERT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Playing; }, 20s));
    // The test owns the player, which outlives the dialog; destroying the dialog must still pause
    // and mute it.
    page_->Destroy();
    page_ = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return player.State() == PlayerState::Paused; }, 20s));
    EXPECT_TRUE(player.Muted());
    player.Stop();
    video_frame->Destroy();
    PumpFor(200ms);
}

TEST_F(Page5Test, CutsIntoDocumentsAndASecondCutKeepsTheFirst) {
    Open(Clip());
    // 2500 to 7500 of the slider's scale on the 4 s clip.
    page_->OnSliderRequest("CutSliderChanged(2500,7500)");  // 1.0 s to 3.0 s
    page_->OnCutClicked();
    // While ffmpeg runs the controls wait.
    EXPECT_TRUE(page_->Cutting());
    EXPECT_FALSE(page_->FindWindow(IDC_CUT)->IsEnabled());
    EXPECT_FALSE(page_->FindWindow(IDC_PREVIEW)->IsEnabled());
    ASSERT_TRUE(WaitCutDone());
    EXPECT_TRUE(page_->FindWindow(IDC_CUT)->IsEnabled());
    EXPECT_EQ(page_->GetTitle().utf8_string(), "File cutting without conversion");

    // The output goes into a subfolder of the documents folder, named "Fragment of <name>.<format
    // in lower case>". The folder-opening hook receives that file.
    const std::filesystem::path first = docs_ / "Vezudidirez" / "Fragment of clip.mp4";
    // On failure the first message is printed.
    ASSERT_TRUE(messages_.empty()) << messages_.front();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], first);
    ASSERT_TRUE(std::filesystem::exists(first));
    const auto first_size = std::filesystem::file_size(first);
    const auto first_time = std::filesystem::last_write_time(first);

    page_->OnCutClicked();
    ASSERT_TRUE(WaitCutDone());
    // A second cut of the same file gets " (2)" before the extension, and the first file keeps its
    // size and modification time.
    const std::filesystem::path second = docs_ / "Vezudidirez" / "Fragment of clip (2).mp4";
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[1], second);
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(std::filesystem::file_size(first), first_size);
    EXPECT_EQ(std::filesystem::last_write_time(first), first_time);
}

TEST_F(Page5Test, CaptionShowsTheProgressWhileTheCutRuns) {
    // A 10 s stream fed through a pipe over about three seconds, so ffmpeg reports its progress.
    const std::filesystem::path ts = docs_ / "source.ts";
    // A 10-second transport stream of test video and a sine tone, encoded at 160×120 and 25 fps
    // with a keyframe every 50 frames.
    const ProcessResult made =
        RunProcess({{"ffmpeg", "-nostdin", "-loglevel", "error",
                     "-f",     "lavfi",    "-i",        "testsrc=size=160x120:rate=25:duration=10",
                     "-f",     "lavfi",    "-i",        "sine=frequency=440:duration=10",
                     "-c:v",   "libx264",  "-g",        "50",
                     "-c:a",   "aac",      "-shortest", ts.string()},
                    {},
                    {}},
                   120s);
    ASSERT_EQ(made.exit_status, 0) << made.output;
    const std::filesystem::path fifo = docs_ / "slow.ts";
    // A named pipe with a .ts name stands as the source, so ffmpeg reads it only as fast as the
    // feeder writes.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread feeder([&] {
        std::ifstream in(ts, std::ios::binary);
        // Read and write, so the open never waits for ffmpeg (the test must not hang on it).
        const int out = ::open(fifo.c_str(), O_RDWR);
        if (out < 0) return;
        const auto size = std::filesystem::file_size(ts);
        // About a thirtieth of the file per write, with a 100 ms pause after each, spreads the
        // stream over roughly three seconds.
        std::vector<char> chunk(size / 30 + 1);
        while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
            // Writes only the bytes the last read returned, and stops on a short write.
            if (::write(out, chunk.data(), in.gcount()) != in.gcount()) break;
            std::this_thread::sleep_for(100ms);
        }
        ::close(out);
    });
    Open({"slow", "TS", fifo.string(), "00:00:10"});
    page_->OnCutClicked();
    EXPECT_FALSE(page_->FindWindow(IDC_CUT)->IsEnabled());
    const std::string suffix = "%..Cutting: Fragment of slow.ts";
    std::string caption;
    const bool shown = PumpUntil(
        [&] {
            caption = page_->GetTitle().utf8_string();
            const size_t at = caption.find(suffix);
            // The caption must end with the suffix and have text before it, the percent figure.
            return at != std::string::npos && at > 0 && at + suffix.size() == caption.size();
        },
        60s);
    EXPECT_TRUE(shown) << caption;
    ASSERT_TRUE(WaitCutDone());
    // The feeder is joined only after the cut, which has by then read the whole pipe.
    feeder.join();
    EXPECT_EQ(page_->GetTitle().utf8_string(), "File cutting without conversion");
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(docs_ / "Vezudidirez" / "Fragment of slow.ts"));
}

TEST_F(Page5Test, FailedCutIsReportedAndLeavesNothing) {
    // An unknown format name makes the cut fail.
    Open(Clip("UNKN"));
    page_->OnCutClicked();
    ASSERT_TRUE(WaitCutDone());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], Texts().m_strCutFailed);
    EXPECT_TRUE(opened_.empty());
    // A failed cut reports the failure text once, opens no folder, leaves no output file named
    // after the lowercased format, and re-enables Cut.
    EXPECT_FALSE(std::filesystem::exists(docs_ / "Vezudidirez" / "Fragment of clip.unkn"));
    EXPECT_TRUE(page_->FindWindow(IDC_CUT)->IsEnabled());
}

TEST_F(Page5Test, NoFileGivesAMessage) {
    // Without a file, the dialog only reports the no-file text.
    RunCutterDialog(frame_, CutterFile{}, nullptr, hooks_);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], Texts().m_strCutNoFile);
    // The same inside the dialog, should it be opened without a path.
    Open(CutterFile{});
    page_->OnCutClicked();
    page_->OnPreviewClicked();
    // Between them the two clicks add one message, and no cut starts.
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_FALSE(page_->Cutting());
}

TEST_F(Page5Test, ClosingDuringACutStopsFfmpeg) {
    // A source that never delivers: ffmpeg waits on it until it is stopped.
    const std::filesystem::path fifo = docs_ / "stuck.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Open({"stuck", "MP4", fifo.string(), "00:00:10"});
    page_->OnCutClicked();
    ASSERT_TRUE(page_->Cutting());
    const auto ffmpeg_running = [] {
        for (const std::string& name : RunningStartedProcesses())
            if (name == "ffmpeg") return true;
        return false;
    };
    // Waits until ffmpeg is in the list of started processes, so the close below really interrupts
    // it.
    ASSERT_TRUE(PumpUntil(ffmpeg_running, 20s));
    page_->Destroy();
    page_ = nullptr;
    // Destroying the dialog stops ffmpeg. It leaves no output file and reports no failure message.
    EXPECT_TRUE(PumpUntil([&] { return !ffmpeg_running(); }, 30s));
    PumpFor(200ms);
    EXPECT_FALSE(std::filesystem::exists(docs_ / "Vezudidirez" / "Fragment of stuck.mp4"));
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace vz
