/*
 * Turns the window's events and control-bar commands into player calls, keeping one piece of
 * state: the path of the last muted preview, so that reselecting the same row does not restart it.
 * Previews play muted and are paused by the one-shot kPreviewPauseTimer; every user play or pause
 * kills that timer first so it cannot pause them later. The host supplies timers, placeholder,
 * volume text and file opening.
 */
#include "library/player/player_controller.h"

#include "library/player/player_rules.h"

namespace vz {

void PlayerController::PlayMediaRow(const std::string& path, bool autoplay, bool keep_aspect) {
    const bool audio = IsAudioPath(path);
    // Autoplay reloads even the last previewed path and leaves last_preview_ untouched.
    if (autoplay) {
        host_.ShowPlaceholder(audio);
        if (!path.empty()) {
            // A preview's pending timer would otherwise pause this play with sound 1.5 seconds
            // after it started.
            host_.KillTimer(kPreviewPauseTimer);
            player_.SetMute(false);
            player_.Open(path);
            player_.Play();
        }
    } else if (path != last_preview_) {
        host_.ShowPlaceholder(audio);
        if (!path.empty()) {
            player_.SetMute(true);
            player_.Open(path);
            player_.Play();
            host_.StartTimer(kPreviewPauseTimer, kPreviewPauseMs);
        }
        // Set for an empty path too: preview "a.mp4", then an empty row, then "a.mp4" again, and
        // the third call previews again.
        last_preview_ = path;
    }
    // Runs whether or not anything was loaded.
    if (!keep_aspect) host_.StartTimer(kAspectTimer, kAspectMs);
}

void PlayerController::OnPreviewPauseTimer() { player_.Pause(); }

void PlayerController::OnAspectTimer() { player_.SetAspect("16:9"); }

void PlayerController::ApplyVolumeSetting(int volume) { player_.SetVolume(volume); }

void PlayerController::MoveMySlider(std::string_view request) {
    if (std::optional<double> percent = SliderPercent(request)) {
        // "BBBBB(50)EEEEE" with a length of 120000 ms seeks to 60000 ms; a request without both
        // markers changes nothing.
        player_.SetTime(SeekTime(player_.Length(), *percent));
    }
}

void PlayerController::PlayerPlay() {
    // The user's play must not be paused by a preview's timer still running.
    host_.KillTimer(kPreviewPauseTimer);
    // A time from 1001 to 1999 ms starts over at 0.
    if (RestartsFromZero(player_.Time())) player_.SetTime(0);
    player_.SetMute(false);
    player_.Play();
}

void PlayerController::PlayerPause() {
    host_.KillTimer(kPreviewPauseTimer);
    player_.Pause();
}

void PlayerController::PlayerStrop() {
    player_.Stop();
    host_.ResetPlayerDisplay();
}

void PlayerController::MakeScreenShot(const std::filesystem::path& png) {
    // Snapshots are taken only of a paused picture; any other state just beeps.
    if (player_.State() != PlayerState::Paused) {
        host_.Beep();
        return;
    }
    // The player lives no longer than its host, and calls back only while it lives.
    player_.TakeSnapshot(png, [host = &host_, png](bool written) {
        if (written) host->OpenFile(png);
    });
}

void PlayerController::VolumeMute() {
    const bool was_muted = player_.Muted();
    player_.SetMute(!was_muted);
    // The text shows the new state, so it is chosen from the inverse of was_muted.
    host_.SetVolumeText(was_muted ? "Вкл." : "Выкл.");
}

void PlayerController::VolumeMinus(bool amplifier) {
    SetVolumeAndTell(VolumeDown(player_.Volume(), amplifier));
}

void PlayerController::VolumePlus(bool amplifier) {
    SetVolumeAndTell(VolumeUp(player_.Volume(), amplifier));
}

void PlayerController::SetVolumeAndTell(int volume) {
    player_.SetVolume(volume);
    host_.SetVolumeText(std::to_string(volume) + "%");
}

void PlayerController::ClickInPlayer() {
    switch (player_.State()) {
        case PlayerState::Playing:
            // Killing the timer leaves no preview timer behind the user's pause.
            host_.KillTimer(kPreviewPauseTimer);
            player_.Pause();
            break;
        case PlayerState::Paused:
        case PlayerState::Stopped:
            // A stopped player plays again through PlayerPlay, unmuted.
            PlayerPlay();
            break;
        case PlayerState::Ended:
            // Ended replays the selected row through the host rather than the current media.
            host_.ReplaySelected();
            break;
        case PlayerState::Other:
            break;
    }
}

void PlayerController::OnActivate() {
    // Plays the media already loaded, without Open, and leaves last_preview_ as it is.
    if (player_.State() != PlayerState::Stopped) return;
    player_.SetMute(true);
    player_.Play();
    host_.StartTimer(kPreviewPauseTimer, kPreviewPauseMs);
}

}  // namespace vz
