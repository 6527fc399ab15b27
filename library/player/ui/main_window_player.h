// The player as the main window holds it: the player area, the libvlc player drawing into it, the
// watcher mirroring it into the control bar, the player's one-shot timers (10: end of a preview,
// 15: stored volume, 20: 16:9 picture) and the control bar's commands. The main window creates
// one after its lists, hands it the player commands and previews, and gives it two ways
// back: a sink for the control bar's calls and a way to play its selection-mark row again.
//
// Threads: main thread only. The watcher's thread only reads the player and posts to the main
// thread (vz::PostToMainThread).
#pragma once

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "library/player/player.h"
#include "library/player/player_commands.h"
#include "library/player/player_controller.h"
#include "library/player/player_watcher.h"
#include "library/player/ui/video_surface.h"

namespace vz {

inline constexpr int kVolumeTimerMs = 5000;

class MainWindowPlayer : public wxEvtHandler, public PlayerCommands, private PlayerHost {
  public:
    // Hands an invoke request to the control bar movie (PLAYCONTROL): CallMeFromApplication,
    // CallMeFromApplicationSetPlayButton, ...PlayEndAnimation, ...SetVolume.
    using ControlSink = std::function<void(const std::string& request)>;

    // The window's own one-shot timers, when it keeps them (its timer handler then calls
    // OnPreviewPauseTimer, ApplyVolumeSetting and OnAspectTimer for ids 10, 15 and 20). Without
    // them the player runs its own.
    struct Timers {
        std::function<void(int id, int ms)> start;
        std::function<void(int id)> kill;
    };

    // Creates the player area as a child of window, then the player and its watcher.
    MainWindowPlayer(wxWindow* window, ControlSink control, std::function<void()> replay_selected,
                     Timers timers = {});
    ~MainWindowPlayer() override;

    // Layout: the area goes to (59, y), 640x360.
    void PlacePlayerArea(int y);

    // Preview (autoplay false) or play (autoplay true) of a library file by its full path.
    void PlayMediaRow(const std::string& path, bool autoplay);

    // Timer 15: started once at start-up; applies the stored "volume" when it fires.
    void StartVolumeTimer();
    // Applies the stored "volume" (timer 15, and after the settings dialog).
    void ApplyVolumeSetting();
    // Timer 10: a preview's time is up. Timer 20: the picture goes 16:9.
    void OnPreviewPauseTimer();
    void OnAspectTimer();

    // PlayerCommands: the control bar's and the playlist strip's player commands.
    void MoveMySlider(double percent) override;
    void PlayerPlay() override;
    void PlayerPause() override;
    void PlayerStrop() override;
    void MakeScreenShot() override;
    void VolumeMute() override;
    void VolumeMinus() override;
    void VolumePlus() override;
    void ClickInPlayer() override;
    // The main window became active by other means than a click.
    void OnActivate();

    // One pass that puts the control bar back in line with the player (after a stop, and when
    // screen recording starts).
    void ResetPlayerDisplay();

    // Where "MakeScreenShot" writes: the program folder's "MovieScreen.png".
    std::filesystem::path ScreenShotPath() const;

    Player& GetPlayer() { return *player_; }
    VideoSurface* Surface() const { return surface_.get(); }
    PlayerController& Controller() { return *controller_; }

  private:
    // PlayerHost
    void StartTimer(int id, int ms) override;
    void KillTimer(int id) override;
    void ShowPlaceholder(bool audio) override;
    void SetVolumeText(const std::string& text) override;
    void Beep() override;
    void OpenFile(const std::filesystem::path& file) override;
    void ReplaySelected() override;

    void OnTimer(wxTimerEvent& event);
    void OnAction(const PlayerAction& action);
    void BindWindow();
    wxTimer* TimerFor(int id);

    wxWeakRef<VideoSurface> surface_;  // owned by the window, which may go first
    ControlSink control_;
    std::function<void()> replay_selected_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<PlayerController> controller_;
    std::unique_ptr<PlayerWatcher> watcher_;
    wxTimer preview_timer_, volume_timer_, aspect_timer_;
    Timers timers_;
    bool window_bound_ = false;
};

}  // namespace vz
