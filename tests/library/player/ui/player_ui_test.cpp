// The player against real libvlc, drawing into a wx panel under Xvfb, sound into a null sink.
#include <gtest/gtest.h>
#include <vlc/vlc.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "library/player/player.h"
#include "library/player/player_controller.h"
#include "library/player/player_watcher.h"
#include "library/player/ui/x11_window.h"
#include "platform/process.h"
#include "tests/support/ui/player_ui_env.h"

namespace vz {
namespace {

using namespace std::chrono_literals;
using test::PumpFor;
using test::PumpUntil;
using test::TestClips;

class PlayerUi : public ::testing::Test {
  protected:
    void SetUp() override {
        wxWindow* panel = test::ShowVideoFrame(&frame_);
        xid_ = X11WindowId(panel);
        ASSERT_NE(xid_, 0u);
        player_ = std::make_unique<Player>();
        ASSERT_TRUE(player_->Ok());
        player_->SetWindow(xid_);
    }
    void TearDown() override {
        player_.reset();
        frame_->Destroy();
        PumpFor(50ms);
    }

    bool WaitState(PlayerState state, std::chrono::milliseconds timeout = 30s) {
        return PumpUntil([&] { return player_->State() == state; }, timeout);
    }
    // libvlc's own view of the audio output, -1 while there is none.
    int RawVolume() const { return libvlc_audio_get_volume(player_->Handle()); }
    int RawMute() const { return libvlc_audio_get_mute(player_->Handle()); }
    bool WaitAudio(int volume, bool mute) {
        return PumpUntil([&] { return RawVolume() == volume && RawMute() == (mute ? 1 : 0); }, 30s);
    }

    wxFrame* frame_ = nullptr;
    uint32_t xid_ = 0;
    std::unique_ptr<Player> player_;
};

TEST_F(PlayerUi, PlayPauseSeekStopAndReplay) {
    player_->Open(TestClips().video.string());
    EXPECT_EQ(player_->MediaPath(), TestClips().video.string());
    player_->Play();
    ASSERT_TRUE(WaitState(PlayerState::Playing));
    ASSERT_TRUE(PumpUntil([&] { return player_->Time() >= 500; }));

    player_->Pause();
    ASSERT_TRUE(WaitState(PlayerState::Paused));
    const int64_t paused_at = player_->Time();
    // A second pause keeps it paused: pausing never toggles back to playing.
    player_->Pause();
    PumpFor(400ms);
    EXPECT_EQ(player_->State(), PlayerState::Paused);
    EXPECT_EQ(player_->Time(), paused_at);

    ASSERT_TRUE(PumpUntil([&] { return player_->Length() > 0; }));
    const int64_t length = player_->Length();
    EXPECT_NEAR(length, 4000, 200);
    player_->SeekPercent(75);
    ASSERT_TRUE(PumpUntil([&] { return std::llabs(player_->Time() - length * 3 / 4) < 150; }))
        << "time " << player_->Time();

    player_->Play();
    ASSERT_TRUE(WaitState(PlayerState::Playing));
    player_->Stop();
    ASSERT_TRUE(WaitState(PlayerState::Stopped));

    player_->Play();  // replay from the start
    ASSERT_TRUE(WaitState(PlayerState::Playing));
    ASSERT_TRUE(PumpUntil([&] { return player_->Time() >= 0; }));
    EXPECT_LT(player_->Time(), 1000);
    EXPECT_GT(player_->Position(), -0.01);
}

// A file libvlc cannot play leaves the player in an error or end state, which the watcher ignores
// or reports as the end; nothing crashes and the next file plays.
TEST_F(PlayerUi, BrokenFileThenGoodFile) {
    const std::filesystem::path broken = TestClips().dir / "broken.mp4";
    std::ofstream(broken) << std::string(4096, '\x17');
    player_->Open(broken.string());
    player_->Play();
    PumpUntil(
        [&] {
            const PlayerState s = player_->State();
            return s == PlayerState::Other || s == PlayerState::Ended;
        },
        3s);
    PumpFor(300ms);
    EXPECT_NE(player_->State(), PlayerState::Playing);

    player_->Open(TestClips().video.string());
    player_->Play();
    EXPECT_TRUE(WaitState(PlayerState::Playing));
}

// PulseAudio resets volume and mute at each new start, and libvlc forgets what is set while no
// audio output exists: the player must put both back every time.
TEST_F(PlayerUi, VolumeAndMuteHoldAcrossStarts) {
    player_->SetVolume(40);
    player_->SetMute(true);
    player_->Open(TestClips().audio.string());
    player_->Play();
    ASSERT_TRUE(WaitState(PlayerState::Playing));
    EXPECT_TRUE(WaitAudio(40, true)) << RawVolume() << " " << RawMute();
    PumpFor(400ms);
    EXPECT_EQ(RawVolume(), 40);
    EXPECT_EQ(RawMute(), 1);

    player_->Stop();
    ASSERT_TRUE(WaitState(PlayerState::Stopped));
    player_->SetMute(false);  // set while no audio output exists
    player_->SetVolume(70);
    player_->Play();
    ASSERT_TRUE(WaitState(PlayerState::Playing));
    EXPECT_TRUE(WaitAudio(70, false)) << RawVolume() << " " << RawMute();
    PumpFor(400ms);
    EXPECT_EQ(RawVolume(), 70);
    EXPECT_EQ(RawMute(), 0);
    EXPECT_EQ(player_->Volume(), 70);
    EXPECT_FALSE(player_->Muted());
}

// Asks the player for a snapshot and runs the loop until it answers.
bool Snapshot(Player& player, const std::filesystem::path& png) {
    std::optional<bool> written;
    player.TakeSnapshot(png, [&](bool answer) { written = answer; });
    EXPECT_TRUE(PumpUntil([&] { return written.has_value(); }, 30s)) << "no answer";
    return written.value_or(false);
}

TEST_F(PlayerUi, SnapshotOfPausedVideoIsPngOfItsSize) {
    const std::filesystem::path png = TestClips().dir / "MovieScreen.png";
    std::ofstream(png) << "stale";
    // No video yet: fails and leaves no stale picture behind.
    EXPECT_FALSE(Snapshot(*player_, png));
    EXPECT_FALSE(std::filesystem::exists(png));

    player_->Open(TestClips().video.string());
    player_->Play();
    ASSERT_TRUE(PumpUntil([&] { return player_->Time() >= 300; }));
    player_->Pause();
    ASSERT_TRUE(WaitState(PlayerState::Paused));
    // libvlc gives up on a snapshot when no picture reaches the video output within its own
    // short wait, which a loaded machine can miss; a paused video shows one soon enough.
    ASSERT_TRUE(PumpUntil([&] { return Snapshot(*player_, png); }, 30s));

    std::ifstream in(png, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    ASSERT_EQ(in.gcount(), 24);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 1), 3), "PNG");
    auto be32 = [&](int at) {
        return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
    };
    EXPECT_EQ(be32(16), 320);  // IHDR width
    EXPECT_EQ(be32(20), 240);  // IHDR height
}

// The video outputs libvlc chose, from its log.
class VideoOutputLog {
  public:
    explicit VideoOutputLog(libvlc_instance_t* instance) : instance_(instance) {
        libvlc_log_set(instance_, &VideoOutputLog::OnMessage, this);
    }
    ~VideoOutputLog() { libvlc_log_unset(instance_); }
    std::vector<std::string> Chosen() {
        std::lock_guard lock(mutex_);
        return chosen_;
    }

  private:
    static void OnMessage(void* data, int, const libvlc_log_t*, const char* format, va_list args) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        static const std::string kUsing = "using vout display module \"";
        const std::string message = text;
        if (message.rfind(kUsing, 0) != 0) return;
        auto* log = static_cast<VideoOutputLog*>(data);
        std::lock_guard lock(log->mutex_);
        log->chosen_.push_back(
            message.substr(kUsing.size(), message.find('"', kUsing.size()) - kUsing.size()));
    }

    libvlc_instance_t* instance_;
    std::mutex mutex_;
    std::vector<std::string> chosen_;
};

// The video is drawn by the X server (XVideo where it has it, else plain X11), never through
// OpenGL: on a machine without a graphics card that is Mesa's software renderer, which maps LLVM
// and holds some 75 MB for as long as the program runs.
TEST_F(PlayerUi, TheVideoIsDrawnByTheXServerNotOpenGl) {
    VideoOutputLog log(player_->Instance());
    player_->Open(TestClips().video.string());
    player_->Play();
    ASSERT_TRUE(PumpUntil([&] { return player_->HasVideo() && player_->Time() >= 500; }));
    const std::vector<std::string> chosen = log.Chosen();
    ASSERT_FALSE(chosen.empty());
    for (const std::string& output : chosen)
        EXPECT_TRUE(output == "xcb_xv" || output == "xcb_x11") << output;
}

TEST_F(PlayerUi, WatcherReportsPlayAndEndInOrder) {
    std::vector<PlayerAction> seen;
    bool ended = false;
    PlayerWatcher watcher([&] { return ReadPlayer(*player_); },
                          [&](const PlayerAction& action) {
                              seen.push_back(action);
                              if (auto* b = std::get_if<PlayButtonAction>(&action)) {
                                  ended = ended || b->state == "three";
                              }
                          });
    player_->Open(TestClips().short_video.string());
    player_->Play();
    ASSERT_TRUE(PumpUntil([&] { return ended; }, 30s));
    PumpFor(300ms);
    EXPECT_EQ(watcher.PlayButtonState(), "End");

    // Leading "one" may come from the stopped player before it starts.
    size_t i = 0;
    while (i < seen.size() && std::holds_alternative<PlayButtonAction>(seen[i]) &&
           std::get<PlayButtonAction>(seen[i]).state == "one") {
        ++i;
    }
    ASSERT_LT(i, seen.size());
    ASSERT_TRUE(std::holds_alternative<PlayButtonAction>(seen[i]));
    EXPECT_EQ(std::get<PlayButtonAction>(seen[i]).state, "two");
    int times = 0, last_position = -1;
    for (++i; i < seen.size() && std::holds_alternative<ShowTimeAction>(seen[i]); ++i) {
        const auto& t = std::get<ShowTimeAction>(seen[i]);
        EXPECT_EQ(t.total, "0:00:01");
        EXPECT_TRUE(t.current == "0:00:00" || t.current == "0:00:01") << t.current;
        EXPECT_GE(t.position, last_position);
        last_position = t.position;
        ++times;
    }
    EXPECT_GE(times, 3);  // 1.5 s at one reading each 250 ms
    ASSERT_EQ(seen.size() - i, 4u);
    EXPECT_EQ(std::get<PlayButtonAction>(seen[i]).state, "three");
    EXPECT_EQ(std::get<EndAnimationAction>(seen[i + 1]).text, "end");
    EXPECT_EQ(std::get<ShowTimeAction>(seen[i + 2]).position, 100);
    EXPECT_TRUE(std::holds_alternative<RedrawVideoAction>(seen[i + 3]));

    // A reset pass tells everything again and leaves the remembered state alone.
    seen.clear();
    watcher.ResetPlayerDisplay();
    ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 5; }, 30s));
    EXPECT_TRUE(std::holds_alternative<RedrawVideoAction>(seen[0]));
    EXPECT_EQ(std::get<PlayButtonAction>(seen[2]).state, "three");
    EXPECT_EQ(watcher.PlayButtonState(), "End");
}

// The window side of the controller: real-time one-shot timers and a record of the calls. A held
// timer fires only when the test releases it.
class FakeHost : public PlayerHost {
  public:
    void StartTimer(int id, int ms) override {
        timers[id] = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        ++started[id];
        requested_ms[id] = ms;
    }
    void KillTimer(int id) override { timers.erase(id); }
    void ShowPlaceholder(bool audio) override { placeholders.push_back(audio); }
    void SetVolumeText(const std::string& text) override { volume_texts.push_back(text); }
    void Beep() override { ++beeps; }
    void OpenFile(const std::filesystem::path& file) override { opened.push_back(file); }
    void ResetPlayerDisplay() override { ++resets; }
    void ReplaySelected() override { ++replays; }

    // Fires due timers the way the main window does.
    void FireDue(PlayerController& controller) {
        const auto now = std::chrono::steady_clock::now();
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->second > now || held.count(it->first)) {
                ++it;
                continue;
            }
            const int id = it->first;
            it = timers.erase(it);
            if (id == kPreviewPauseTimer) controller.OnPreviewPauseTimer();
            if (id == kAspectTimer) controller.OnAspectTimer();
        }
    }

    std::map<int, std::chrono::steady_clock::time_point> timers;
    std::map<int, int> started;
    std::map<int, int> requested_ms;
    std::set<int> held;
    std::vector<bool> placeholders;
    std::vector<std::string> volume_texts;
    std::vector<std::filesystem::path> opened;
    int beeps = 0, resets = 0, replays = 0;
};

class ControllerUi : public PlayerUi {
  protected:
    void SetUp() override {
        PlayerUi::SetUp();
        controller_ = std::make_unique<PlayerController>(*player_, host_);
    }
    void TearDown() override {
        controller_.reset();
        PlayerUi::TearDown();
    }
    bool Run(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
        return PumpUntil(
            [&] {
                host_.FireDue(*controller_);
                return done();
            },
            timeout);
    }
    void RunFor(std::chrono::milliseconds time) {
        Run([] { return false; }, time);
    }
    bool RunState(PlayerState state) {
        return Run([&] { return player_->State() == state; });
    }

    FakeHost host_;
    std::unique_ptr<PlayerController> controller_;
};

// A preview plays muted and stops in pause when its 1.5 s timer fires, not before; a second
// preview of the same file does not start it again; play then starts it from 0 with sound.
TEST_F(ControllerUi, PreviewPausesMutedAfterDelayThenPlayRestarts) {
    const std::string video = TestClips().video.string();
    host_.held.insert(kPreviewPauseTimer);
    controller_->PlayMediaRow(video, false, /*keep_aspect=*/false);
    EXPECT_EQ(host_.placeholders, std::vector<bool>{false});
    EXPECT_EQ(host_.started[kPreviewPauseTimer], 1);
    EXPECT_EQ(host_.started[kAspectTimer], 1);
    ASSERT_TRUE(RunState(PlayerState::Playing));
    EXPECT_TRUE(Run([&] { return RawMute() == 1; }, 30s)) << "preview is not muted";
    EXPECT_EQ(host_.requested_ms[kPreviewPauseTimer], 1500);

    controller_->PlayMediaRow(video, false, false);  // same file: no reload
    EXPECT_EQ(host_.started[kPreviewPauseTimer], 1);
    EXPECT_EQ(host_.started[kAspectTimer], 2);
    EXPECT_EQ(host_.placeholders.size(), 1u);

    RunFor(300ms);
    EXPECT_EQ(player_->State(), PlayerState::Playing) << "paused before its timer fired";
    host_.held.clear();
    ASSERT_TRUE(RunState(PlayerState::Paused));
    RunFor(300ms);
    EXPECT_EQ(player_->State(), PlayerState::Paused);

    // Play from a paused preview's span (1001 to 1999 ms) starts again from 0 with sound.
    player_->SetTime(1500);
    ASSERT_TRUE(Run([&] { return player_->Time() == 1500; }, 30s));
    controller_->PlayerPlay();
    ASSERT_TRUE(RunState(PlayerState::Playing));
    EXPECT_TRUE(Run([&] { return RawMute() == 0; }, 30s)) << "play is not heard";
    EXPECT_FALSE(player_->Muted());
    EXPECT_LT(player_->Time(), 1000);

    // From 1000 ms it goes on from there.
    controller_->PlayerPause();
    ASSERT_TRUE(RunState(PlayerState::Paused));
    player_->SetTime(1000);
    ASSERT_TRUE(Run([&] { return player_->Time() == 1000; }, 30s));
    controller_->PlayerPlay();
    ASSERT_TRUE(RunState(PlayerState::Playing));
    EXPECT_GE(player_->Time(), 900);  // not started again (seeks land near 1000)
}

// Play during a preview cancels the preview's pause, so the user's play goes on.
TEST_F(ControllerUi, PlayDuringPreviewIsNotPausedByIt) {
    controller_->PlayMediaRow(TestClips().video.string(), false, true);
    EXPECT_EQ(host_.started[kAspectTimer], 0);  // "aspect" on: no stretching
    ASSERT_TRUE(RunState(PlayerState::Playing));
    RunFor(300ms);
    controller_->PlayerPlay();
    EXPECT_EQ(host_.timers.count(kPreviewPauseTimer), 0u);
    RunFor(1800ms);
    EXPECT_EQ(player_->State(), PlayerState::Playing);

    // Click in the playing picture pauses; a click on the paused one plays again.
    controller_->ClickInPlayer();
    ASSERT_TRUE(RunState(PlayerState::Paused));
    controller_->ClickInPlayer();
    ASSERT_TRUE(RunState(PlayerState::Playing));

    // Stop, then the window's activation previews the stopped file muted for 1.5 s.
    controller_->PlayerStrop();
    EXPECT_EQ(host_.resets, 1);
    ASSERT_TRUE(RunState(PlayerState::Stopped));
    controller_->OnActivate();
    ASSERT_TRUE(RunState(PlayerState::Playing));
    EXPECT_TRUE(player_->Muted());
    ASSERT_TRUE(RunState(PlayerState::Paused));
    controller_->OnActivate();  // not stopped: nothing
    RunFor(200ms);
    EXPECT_EQ(player_->State(), PlayerState::Paused);
}

TEST_F(ControllerUi, AudioPlaysWithSoundAtStoredVolumeAndEmptyPathPlaysNothing) {
    controller_->PlayMediaRow("", true, true);
    EXPECT_EQ(host_.placeholders, std::vector<bool>{false});
    RunFor(200ms);
    EXPECT_NE(player_->State(), PlayerState::Playing);

    controller_->ApplyVolumeSetting(60);
    controller_->PlayMediaRow(TestClips().audio.string(), true, true);
    EXPECT_EQ(host_.placeholders.back(), true);
    ASSERT_TRUE(RunState(PlayerState::Playing));
    EXPECT_TRUE(Run([&] { return RawVolume() == 60 && RawMute() == 0; }, 30s))
        << RawVolume() << " " << RawMute();

    controller_->VolumeMinus(false);
    controller_->VolumeMute();
    EXPECT_TRUE(Run([&] { return RawVolume() == 50 && RawMute() == 1; }, 30s));
    controller_->VolumeMute();
    EXPECT_EQ(host_.volume_texts, (std::vector<std::string>{"50%", "Выкл.", "Вкл."}));
    EXPECT_TRUE(Run([&] { return RawMute() == 0; }, 30s));

    controller_->MoveMySlider(R"(<invoke name="MoveMySliderBBBBB(50)EEEEE" returntype="xml">)");
    ASSERT_TRUE(Run([&] { return player_->Time() >= 1900; }, 30s)) << player_->Time();
    EXPECT_LT(player_->Time(), 2600);
}

TEST_F(ControllerUi, ScreenshotOnlyWhenPaused) {
    const std::filesystem::path png = TestClips().dir / "shot" / "MovieScreen.png";
    std::filesystem::create_directories(png.parent_path());
    controller_->MakeScreenShot(png);  // stopped
    EXPECT_EQ(host_.beeps, 1);

    controller_->PlayMediaRow(TestClips().video.string(), true, true);
    ASSERT_TRUE(Run([&] { return player_->Time() >= 300; }));  // a picture is up
    controller_->MakeScreenShot(png);
    EXPECT_EQ(host_.beeps, 2);
    EXPECT_TRUE(host_.opened.empty());

    controller_->PlayerPause();
    ASSERT_TRUE(RunState(PlayerState::Paused));
    controller_->MakeScreenShot(png);
    EXPECT_EQ(host_.beeps, 2);
    ASSERT_TRUE(Run([&] { return !host_.opened.empty(); }, 30s));
    EXPECT_EQ(host_.opened[0], png);
    EXPECT_GT(std::filesystem::file_size(png), 0u);

    // A snapshot that cannot be written opens nothing; the next one, asked for after it, opens.
    const std::filesystem::path again = TestClips().dir / "shot" / "Again.png";
    controller_->MakeScreenShot(TestClips().dir / "missing-folder" / "MovieScreen.png");
    controller_->MakeScreenShot(again);
    ASSERT_TRUE(Run([&] { return host_.opened.size() >= 2; }, 30s));
    EXPECT_EQ(host_.opened, (std::vector<std::filesystem::path>{png, again}));
}

// The colour on screen at a point of a window, read from a picture of the whole screen.
wxColour ScreenColour(wxWindow* window, const wxPoint& at) {
    const std::filesystem::path shot = TestClips().dir / "screen.png";
    std::filesystem::remove(shot);
    if (RunProcess({{"import", "-window", "root", shot.string()}}).exit_status != 0)
        return *wxBLACK;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    if (!image.LoadFile(wxString(shot.string()), wxBITMAP_TYPE_PNG)) return *wxBLACK;
    const wxPoint p = window->ClientToScreen(at);
    return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
}

TEST_F(PlayerUi, TheVideoOutputGetsTheAspectWhenItAppears) {
    // A red 4:3 picture fills the 4:3 panel; stretched to 16:9 it leaves black bars above and
    // below. The video output gets the aspect the player was last given when it appears.
    const std::filesystem::path red = TestClips().dir / "red43.mp4";
    if (!std::filesystem::exists(red)) {
        ASSERT_EQ(RunProcess({{"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                               "color=c=red:size=320x240:rate=10:duration=6", "-pix_fmt", "yuv420p",
                               "-y", red.string()}},
                             std::chrono::seconds(60))
                      .exit_status,
                  0);
    }
    wxWindow* panel = frame_->GetChildren().GetFirst()->GetData();
    for (const std::string ratio : {"16:9", ""}) {
        SCOPED_TRACE("aspect \"" + ratio + "\"");
        player_->Stop();
        ASSERT_TRUE(PumpUntil([&] { return !player_->HasVideo(); }, 5s));
        player_->SetAspect(ratio);
        // As when the video output is made while the aspect is being set: it inherits nothing.
        libvlc_video_set_aspect_ratio(player_->Handle(), nullptr);
        player_->Open(red.string());
        player_->Play();
        ASSERT_TRUE(PumpUntil([&] { return player_->HasVideo() && player_->Time() >= 300; }));
        wxColour top, middle;
        EXPECT_TRUE(PumpUntil(
            [&] {
                top = ScreenColour(panel, wxPoint(160, 8));
                middle = ScreenColour(panel, wxPoint(160, 120));
                const bool bar = top.Red() < 40;
                return middle.Red() > 150 && bar == !ratio.empty();
            },
            5s))
            << "top " << top.GetAsString().utf8_str() << ", middle "
            << middle.GetAsString().utf8_str();
    }
}

}  // namespace
}  // namespace vz
