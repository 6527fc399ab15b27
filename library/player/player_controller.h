// What the main window does with the player: previews and plays of library files, the player's
// one-shot timers, the control bar's commands and the preview on activation. The window turns its
// events into these calls and implements PlayerHost for what only it can do.
//
// Threads: main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "library/player/player.h"

namespace vz {

// Timer ids of the main window that belong to the player.
inline constexpr int kPreviewPauseTimer = 10;  // ends a 1.5-second muted preview
inline constexpr int kVolumeTimer = 15;        // applies the stored volume once after start
inline constexpr int kAspectTimer = 20;        // stretches the picture to 16:9
inline constexpr int kPreviewPauseMs = 1500;
inline constexpr int kAspectMs = 250;

class PlayerHost {
  public:
    virtual ~PlayerHost() = default;
    virtual void StartTimer(int id, int ms) = 0;  // one-shot; restarts a running one
    virtual void KillTimer(int id) = 0;
    virtual void ShowPlaceholder(bool audio) = 0;
    // CallMeFromApplicationSetVolume of the control bar.
    virtual void SetVolumeText(const std::string& text) = 0;
    virtual void Beep() = 0;
    virtual void OpenFile(const std::filesystem::path& file) = 0;
    // Puts the control bar back in line with the player (one reset pass of the watcher).
    virtual void ResetPlayerDisplay() = 0;
    // Plays the media list's selection-mark row again, with sound.
    virtual void ReplaySelected() = 0;
};

class PlayerController {
  public:
    PlayerController(Player& player, PlayerHost& host) : player_(player), host_(host) {}

    // Loads a library file: autoplay plays it with sound; otherwise a muted 1.5-second preview,
    // skipped when the same path was previewed last. keep_aspect is the "aspect" setting: when
    // off, the picture is stretched to 16:9 shortly after. An empty path plays nothing.
    void PlayMediaRow(const std::string& path, bool autoplay, bool keep_aspect);

    // Timers 10 and 20 (the window kills the one-shot timer first).
    void OnPreviewPauseTimer();
    void OnAspectTimer();
    // Timer 15 and after the settings dialog: the stored "volume" as the settings read their
    // numbers (SettingNumber: empty gives 0).
    void ApplyVolumeSetting(int volume);

    // The control bar's commands. MakeScreenShot only asks for the picture; the host opens the
    // file once the player has written it.
    void MoveMySlider(std::string_view request);
    void PlayerPlay();
    void PlayerPause();
    void PlayerStrop();
    void MakeScreenShot(const std::filesystem::path& png);
    void VolumeMute();
    void VolumeMinus(bool amplifier);
    void VolumePlus(bool amplifier);
    void ClickInPlayer();

    // The main window became active (not by a click): a stopped player shows a muted preview.
    void OnActivate();

    const std::string& LastPreviewPath() const { return last_preview_; }

  private:
    void SetVolumeAndTell(int volume);

    Player& player_;
    PlayerHost& host_;
    std::string last_preview_;
};

}  // namespace vz
