/*
 * Wires the player, its controller, its watcher and the video surface together for the main
 * window. Control-bar commands go to the controller, binding the player to the area's X window
 * first where a play may start. Watcher actions come back on the main thread through OnAction,
 * which redraws the area, keeps a still, or forwards a request to the control sink. The player's
 * timers run on the window's Timers when it supplies them, else on three wxTimers handled by
 * OnTimer.
 */
#include "library/player/ui/main_window_player.h"

#include <wx/utils.h>

#include "common/globals.h"
#include "common/settings.h"
#include "library/player/play_control_requests.h"
#include "library/player/player_rules.h"
#include "library/player/ui/video_surface.h"

namespace vz {

// player_ is declared before controller_, so the player exists when the controller takes its
// reference. The cast selects the private PlayerHost base.
MainWindowPlayer::MainWindowPlayer(wxWindow* window, ControlSink control,
                                   std::function<void()> replay_selected, Timers timers)
    : surface_(new VideoSurface(window)),
      control_(std::move(control)),
      replay_selected_(std::move(replay_selected)),
      player_(std::make_unique<Player>()),
      controller_(std::make_unique<PlayerController>(*player_, static_cast<PlayerHost&>(*this))),
      preview_timer_(this, kPreviewPauseTimer),
      volume_timer_(this, kVolumeTimer),
      aspect_timer_(this, kAspectTimer),
      timers_(std::move(timers)) {
    // The three wxTimers were created with this as owner, so their events arrive here, told apart
    // by id.
    Bind(wxEVT_TIMER, &MainWindowPlayer::OnTimer, this);
    // A kept still stands for the picture from the moment it is taken: the video output may need
    // a moment to go, and where it drew in a window of its own inside the area, the area is
    // painted again when that window goes (while libvlc may still report its output).
    surface_->SetVideoShown(
        [player = player_.get()] { return player->HasVideo() && !player->Still(); });
    // The still pointer is handed out afresh on each paint, so the surface never holds a still the
    // player has since replaced.
    surface_->SetStill([player = player_.get()]() -> std::optional<VideoSurface::Still> {
        const PlayerStill* still = player->Still();
        if (!still) return std::nullopt;
        return VideoSurface::Still{still, player->Aspect()};
    });
    // A still that comes, or goes without the video coming back, shows at once.
    player_->SetStillListener([this] {
        // surface_ is a weak reference and reads null once the window has destroyed the area.
        if (surface_) surface_->RedrawVideoArea();
    });
    // A click on the picture plays or pauses, as the playlist strip's "ClickInPlayer" does.
    surface_->SetOnClick([this] { ClickInPlayer(); });
    // This may fail while the area is not realized; it is retried before every play, click and
    // activation.
    BindWindow();
    Player* player = player_.get();
    // Created last, so the player it reads already exists. The reader runs on the watcher thread;
    // the handler runs on the main thread.
    watcher_ = std::make_unique<PlayerWatcher>([player] { return ReadPlayer(*player); },
                                               [this](const PlayerAction& a) { OnAction(a); });
}

MainWindowPlayer::~MainWindowPlayer() {
    // Callbacks are cleared first so later paints or clicks do not reach a player being torn down.
    if (surface_) {
        surface_->SetVideoShown(nullptr);
        surface_->SetStill(nullptr);
        surface_->SetOnClick(nullptr);
    }
    player_->SetStillListener(nullptr);
    // The controller goes before the player because it holds a reference to it.
    watcher_.reset();  // its thread reads the player
    controller_.reset();
    player_.reset();
}

void MainWindowPlayer::BindWindow() {
    if (window_bound_) return;
    const uint32_t xid = surface_ ? surface_->WindowId() : 0;
    // window_bound_ stays false, so the next call tries again.
    if (xid == 0) return;  // not realized yet: bound before the first play
    player_->SetWindow(xid);
    window_bound_ = true;
}

void MainWindowPlayer::PlacePlayerArea(int y) {
    if (surface_) surface_->PlacePlayerArea(y);
}

void MainWindowPlayer::PlayMediaRow(const std::string& path, bool autoplay) {
    BindWindow();
    // g_bAspect is read at each call, so a change applies to the next file played.
    controller_->PlayMediaRow(path, autoplay, g_bAspect.load());
}

void MainWindowPlayer::StartVolumeTimer() { StartTimer(kVolumeTimer, kVolumeTimerMs); }

void MainWindowPlayer::ApplyVolumeSetting() {
    controller_->ApplyVolumeSetting(ReadSettingNumber("volume"));
}

void MainWindowPlayer::OnPreviewPauseTimer() { controller_->OnPreviewPauseTimer(); }

void MainWindowPlayer::OnAspectTimer() { controller_->OnAspectTimer(); }

void MainWindowPlayer::MoveMySlider(double percent) {
    // For example, a 120000 ms file at 25 percent seeks to 30000 ms.
    player_->SetTime(SeekTime(player_->Length(), percent));
}

void MainWindowPlayer::PlayerPlay() {
    BindWindow();
    controller_->PlayerPlay();
}

void MainWindowPlayer::PlayerPause() { controller_->PlayerPause(); }
void MainWindowPlayer::PlayerStrop() { controller_->PlayerStrop(); }
void MainWindowPlayer::MakeScreenShot() { controller_->MakeScreenShot(ScreenShotPath()); }
void MainWindowPlayer::VolumeMute() { controller_->VolumeMute(); }
void MainWindowPlayer::VolumeMinus() { controller_->VolumeMinus(g_bAmplifier.load()); }
void MainWindowPlayer::VolumePlus() { controller_->VolumePlus(g_bAmplifier.load()); }

void MainWindowPlayer::ClickInPlayer() {
    BindWindow();
    controller_->ClickInPlayer();
}

void MainWindowPlayer::OnActivate() {
    BindWindow();
    controller_->OnActivate();
}

void MainWindowPlayer::ResetPlayerDisplay() { watcher_->ResetPlayerDisplay(); }

std::filesystem::path MainWindowPlayer::ScreenShotPath() const {
    std::filesystem::path folder = g_strProgramFolder;
    // With no program folder set, the screenshot goes to the current working directory.
    if (folder.empty()) folder = std::filesystem::current_path();
    return folder / "MovieScreen.png";
}

wxTimer* MainWindowPlayer::TimerFor(int id) {
    switch (id) {
        case kPreviewPauseTimer:
            return &preview_timer_;
        case kVolumeTimer:
            return &volume_timer_;
        case kAspectTimer:
            return &aspect_timer_;
        default:
            return nullptr;
    }
}

void MainWindowPlayer::StartTimer(int id, int ms) {
    // The window's timers take precedence; the built-in ones are one-shot.
    if (timers_.start) {
        timers_.start(id, ms);
    } else if (wxTimer* timer = TimerFor(id)) {
        timer->StartOnce(ms);
    }
}

void MainWindowPlayer::KillTimer(int id) {
    if (timers_.kill) {
        timers_.kill(id);
    } else if (wxTimer* timer = TimerFor(id)) {
        timer->Stop();
    }
}

void MainWindowPlayer::OnTimer(wxTimerEvent& event) {
    const int id = event.GetId();
    // Each timer is stopped before it is handled, so it fires once even where the window's timer
    // repeats.
    KillTimer(id);
    switch (id) {
        case kPreviewPauseTimer:
            OnPreviewPauseTimer();
            break;
        case kVolumeTimer:
            ApplyVolumeSetting();
            break;
        case kAspectTimer:
            OnAspectTimer();
            break;
        default:
            // Unknown ids are passed on to other handlers.
            event.Skip();
            break;
    }
}

void MainWindowPlayer::ShowPlaceholder(bool audio) {
    if (surface_) surface_->ShowPlaceholder(audio);
}

// The volume text takes the same route as the watcher's actions, through PlayControlRequest to the
// control sink.
void MainWindowPlayer::SetVolumeText(const std::string& text) { OnAction(VolumeTextAction{text}); }

void MainWindowPlayer::Beep() { wxBell(); }

void MainWindowPlayer::OpenFile(const std::filesystem::path& file) {
    wxLaunchDefaultApplication(wxString::FromUTF8(file.string()));
}

void MainWindowPlayer::ReplaySelected() {
    if (replay_selected_) replay_selected_();
}

void MainWindowPlayer::OnAction(const PlayerAction& action) {
    if (std::holds_alternative<RedrawVideoAction>(action)) {
        if (surface_) surface_->RedrawVideoArea();
    } else if (std::holds_alternative<KeepStillAction>(action)) {
        player_->KeepStill();  // the still listener redraws the area when the still stands
    } else if (control_) {
        control_(PlayControlRequest(action));
    }
}

}  // namespace vz
