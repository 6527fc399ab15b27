// The main window's player with the real control bar movie: what a user sees and hears.
#include "library/player/ui/main_window_player.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vlc/vlc.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/thread.h>
#include <wx/uiaction.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "common/settings.h"
#include "library/player/ui/video_surface.h"
#include "movies/ui/play_control_movie.h"
#include "tests/support/ui/player_ui_env.h"

namespace vz {
namespace {

// libvlc_video_take_snapshot calls, all and those of the main thread (counted below).
std::atomic<int> g_snapshots{0};
std::atomic<int> g_main_thread_snapshots{0};

}  // namespace
}  // namespace vz

// Counts the player's snapshots and passes them on to libvlc.
extern "C" int libvlc_video_take_snapshot(libvlc_media_player_t* mp, unsigned num, const char* path,
                                          unsigned width, unsigned height) {
    using Snapshot = int (*)(libvlc_media_player_t*, unsigned, const char*, unsigned, unsigned);
    static const auto libvlc =
        reinterpret_cast<Snapshot>(::dlsym(RTLD_NEXT, "libvlc_video_take_snapshot"));
    ++vz::g_snapshots;
    if (wxIsMainThread()) ++vz::g_main_thread_snapshots;
    return libvlc(mp, num, path, width, height);
}

namespace vz {
namespace {

using namespace std::chrono_literals;
using test::PumpFor;
using test::PumpUntil;
using test::TestClips;

// A stand-in for the main window: white, 888 wide, the player area at its place and the control
// bar under it.
class MainWindowPlayerUi : public ::testing::Test {
  protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Vezudidirez", wxDefaultPosition, wxSize(888, 520));
        panel_ = new wxPanel(frame_);
        panel_->SetBackgroundColour(*wxWHITE);
        control_ = new PlayControlMovie(panel_);
        player_ = std::make_unique<MainWindowPlayer>(
            panel_, [this](const std::string& request) { control_->CallFunction(request); },
            [this] { ++replays_; });
        player_->PlacePlayerArea(40);
        control_->SetSize(-143, 40 + 365, 840, 34);
        frame_->Show();
        ASSERT_TRUE(PumpUntil([&] { return player_->Surface()->IsShownOnScreen(); }, 30s));
        PumpFor(100ms);
    }
    void TearDown() override {
        player_.reset();
        frame_->Destroy();
        PumpFor(50ms);
    }
    Player& P() { return player_->GetPlayer(); }

    wxFrame* frame_ = nullptr;
    wxPanel* panel_ = nullptr;
    PlayControlMovie* control_ = nullptr;
    std::unique_ptr<MainWindowPlayer> player_;
    int replays_ = 0;
};

TEST_F(MainWindowPlayerUi, PlayFollowsInControlBarToTheEnd) {
    EXPECT_EQ(player_->Surface()->GetPosition(), wxPoint(59, 40));
    EXPECT_EQ(player_->Surface()->GetSize(), wxSize(640, 360));

    player_->PlayMediaRow(TestClips().short_video.string(), true);
    ASSERT_TRUE(PumpUntil([&] { return control_->PlayButton() == "two"; }, 30s));
    ASSERT_TRUE(PumpUntil([&] { return control_->Position() > 0; }, 30s));
    EXPECT_EQ(control_->TotalText(), "0:00:01");
    if (const char* shot = std::getenv("VZ_PLAYER_SCREENSHOT")) {
        PumpFor(300ms);
        P().Pause();
        player_->Surface()->RedrawVideoArea();  // a repaint keeps the paused picture
        PumpFor(500ms);
        wxExecute(wxString::Format("import -window root %s", shot), wxEXEC_SYNC);
        P().Play();
    }
    ASSERT_TRUE(PumpUntil([&] { return control_->PlayButton() == "three"; }, 30s));
    EXPECT_EQ(control_->Position(), 100);
    EXPECT_EQ(control_->TimeText(), "");

    // The end's play button plays the selection again through the main window.
    player_->ClickInPlayer();
    EXPECT_EQ(replays_, 1);

    // Stop puts the display back in line at once.
    player_->PlayerStrop();
    ASSERT_TRUE(PumpUntil([&] { return control_->PlayButton() == "one"; }, 30s));
}

TEST_F(MainWindowPlayerUi, AudioShowsItsPlaceholderAndVolumeReachesTheBar) {
    g_bAmplifier = false;
    player_->PlayMediaRow(TestClips().audio.string(), false);  // preview
    EXPECT_TRUE(player_->Surface()->ShowsAudioPlaceholder());
    ASSERT_TRUE(PumpUntil([&] { return P().State() == PlayerState::Playing; }, 30s));
    EXPECT_TRUE(P().Muted());
    // The preview pauses itself after 1.5 s.
    ASSERT_TRUE(PumpUntil([&] { return P().State() == PlayerState::Paused; }, 30s));
    ASSERT_TRUE(PumpUntil([&] { return control_->PlayButton() == "one"; }, 30s));
    if (const char* shot = std::getenv("VZ_PLAYER_AUDIO_SCREENSHOT")) {
        wxExecute(wxString::Format("import -window root %s", shot), wxEXEC_SYNC);
    }

    player_->PlayerPlay();
    ASSERT_TRUE(PumpUntil([&] { return P().State() == PlayerState::Playing; }, 30s));
    EXPECT_FALSE(P().Muted());
    player_->VolumePlus();  // 100 without the amplifier stays 100
    EXPECT_EQ(control_->VolumeText(), "100%");
    player_->VolumeMinus();
    EXPECT_EQ(control_->VolumeText(), "90%");
    player_->VolumeMute();
    EXPECT_TRUE(control_->Muted());
    EXPECT_TRUE(PumpUntil(
        [&] {
            return libvlc_audio_get_volume(P().Handle()) == 90 &&
                   libvlc_audio_get_mute(P().Handle()) == 1;
        },
        30s));

    player_->PlayMediaRow(TestClips().video.string(), true);
    EXPECT_FALSE(player_->Surface()->ShowsAudioPlaceholder());
}

TEST_F(MainWindowPlayerUi, AClickOnThePicturePausesAndPlays) {
    player_->PlayMediaRow(TestClips().video.string(), true);
    ASSERT_TRUE(
        PumpUntil([&] { return P().State() == PlayerState::Playing && P().HasVideo(); }, 5s));
    PumpFor(200ms);  // the video window is mapped over the area

    // A real pointer click on the middle of the picture, which libvlc's own window covers.
    wxUIActionSimulator pointer;
    const wxPoint middle = player_->Surface()->ClientToScreen(wxPoint(320, 180));
    auto click = [&] {
        pointer.MouseMove(middle);
        PumpFor(50ms);
        pointer.MouseClick();
    };
    click();
    ASSERT_TRUE(PumpUntil([&] { return P().State() == PlayerState::Paused; }, 5s))
        << "the click did not pause the player";
    click();
    EXPECT_TRUE(PumpUntil([&] { return P().State() == PlayerState::Playing; }, 5s))
        << "the second click did not play on";
    player_->PlayerStrop();
}

// Times the threads of this process other than the main one (the test's loop wakes that one
// all the time) have gone to sleep and woken again: each redraw of libvlc's video output wakes
// its own thread and the threads of a software renderer.
long OtherThreadWakeups() {
    long wakeups = 0;
    const std::string main_thread = std::to_string(::getpid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == main_thread) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                wakeups += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    return wakeups;
}

// Pixels of the test picture's yellow bar in a window's area on screen.
int YellowPixels(wxWindow* window) {
    const wxRect r = window->GetScreenRect();
    wxScreenDC screen;
    wxBitmap shot(r.width, r.height);
    {
        wxMemoryDC dc(shot);
        dc.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    const wxImage image = shot.ConvertToImage();
    int yellow = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) > 180 && image.GetGreen(x, y) > 180 && image.GetBlue(x, y) < 80)
                ++yellow;
    return yellow;
}

// A paused picture that stands still costs nothing: the player keeps it as a still and libvlc
// draws nothing more, while the area goes on showing the picture. A seek shows the picture at its
// new place and stays paused; play goes on from there.
TEST_F(MainWindowPlayerUi, APausedPictureIsKeptAsAStillAndNothingIsDrawnWhileItStands) {
    player_->PlayMediaRow(TestClips().video.string(), false);  // the 1.5 s muted preview
    ASSERT_TRUE(PumpUntil([&] { return P().State() == PlayerState::Playing; }, 30s));
    ASSERT_TRUE(PumpUntil([&] { return P().State() == PlayerState::Paused; }, 30s));
    const int64_t paused_at = P().Time();
    // After a few readings of the watcher the picture stands still.
    ASSERT_TRUE(PumpUntil([&] { return P().Still() != nullptr; }, 30s));
    // Two seconds of nothing moving: a few wake-ups of the watcher and the sound server's client,
    // where libvlc's redraws made several hundred.
    const long wakeups = OtherThreadWakeups();
    PumpFor(2000ms);
    EXPECT_LT(OtherThreadWakeups() - wakeups, 100) << "threads woke while nothing moved";
    EXPECT_FALSE(P().HasVideo());
    EXPECT_EQ(P().State(), PlayerState::Paused);
    EXPECT_EQ(P().Time(), paused_at);
    EXPECT_EQ(P().Still()->width, 320u);
    EXPECT_EQ(P().Still()->height, 240u);
    EXPECT_GT(YellowPixels(player_->Surface()), 2000) << "the area does not show the picture";
    const std::string first = P().Still()->png;

    // A seek shows the picture there and stays paused, muted as before: the player and the
    // control bar read paused at the new place all along, while libvlc draws the picture.
    player_->MoveMySlider(75);
    EXPECT_EQ(P().Still(), nullptr);
    EXPECT_TRUE(P().Muted());
    std::set<PlayerState> states;
    std::set<std::string> buttons;
    std::set<int64_t> times;
    ASSERT_TRUE(PumpUntil(
        [&] {
            states.insert(P().State());
            buttons.insert(control_->PlayButton());
            times.insert(P().Time() / 100);
            return P().Still() != nullptr;
        },
        30s));
    EXPECT_EQ(states, std::set<PlayerState>{PlayerState::Paused});
    EXPECT_EQ(buttons, std::set<std::string>{"one"});
    EXPECT_EQ(times, std::set<int64_t>{30});  // 3000 to 3099 ms
    EXPECT_NE(P().Still()->png, first);
    EXPECT_TRUE(P().Muted());
    EXPECT_GT(YellowPixels(player_->Surface()), 2000) << "the area does not show the picture";

    // Play goes on from there with a picture.
    const int64_t from = P().Time();
    player_->PlayerPlay();
    ASSERT_TRUE(PumpUntil([&] { return P().State() == PlayerState::Playing; }, 30s));
    EXPECT_EQ(P().Still(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return P().Time() > from + 200; }, 30s));
    EXPECT_TRUE(P().HasVideo());

    // Paused again and kept; a seek into the second that the play button restarts from zero,
    // then play at once: it plays from the start.
    player_->ClickInPlayer();
    ASSERT_TRUE(PumpUntil([&] { return P().Still() != nullptr; }, 30s));
    player_->MoveMySlider(30);
    player_->PlayerPlay();
    ASSERT_TRUE(PumpUntil([&] { return P().State() == PlayerState::Playing; }, 30s));
    EXPECT_LT(P().Time(), 1000);
    EXPECT_FALSE(P().Muted());
    ASSERT_TRUE(PumpUntil([&] { return P().Time() > 300; }, 30s));
    EXPECT_TRUE(P().HasVideo());
    player_->PlayerStrop();
}

// Nothing the player waits for stops the window: not the picture a still is taken from, not a
// snapshot, not the picture that a seek while paused brings, however long libvlc takes to draw.
// Each of those waits is a libvlc snapshot (it returns once the video output has drawn a
// picture), and the main thread makes none. Seeks come as a dragged slider sends them; each drag
// ends with the still at its last place.
TEST_F(MainWindowPlayerUi, TheWindowGoesOnWhileThePlayerWaitsForPictures) {
    const int main_snapshots = g_main_thread_snapshots.load();
    const int all_snapshots = g_snapshots.load();
    player_->PlayMediaRow(TestClips().video.string(), false);
    ASSERT_TRUE(PumpUntil([&] { return P().State() == PlayerState::Paused; }, 30s));
    std::optional<bool> shot;
    P().TakeSnapshot(TestClips().dir / "waiting.png", [&](bool written) { shot = written; });
    ASSERT_TRUE(PumpUntil([&] { return shot && P().Still() != nullptr; }, 30s));
    EXPECT_TRUE(*shot);

    for (const double to : {75.0, 20.0, 50.0}) {
        for (double percent = to - 6; percent <= to; percent += 2) {
            player_->MoveMySlider(percent);
            PumpFor(30ms);
        }
        ASSERT_TRUE(PumpUntil([&] { return P().Still() != nullptr; }, 30s)) << to;
        EXPECT_NEAR(static_cast<double>(P().Time()), to * 40, 300);
        EXPECT_EQ(P().State(), PlayerState::Paused);
    }
    EXPECT_GT(g_snapshots.load(), all_snapshots + 4) << "the player waited for no picture";
    EXPECT_EQ(g_main_thread_snapshots.load(), main_snapshots)
        << "the main thread waited for libvlc to draw";
    player_->PlayerStrop();
}

}  // namespace
}  // namespace vz
