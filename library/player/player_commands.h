// The player's commands as the control bar and the playlist strip send them to the main window,
// which hands them straight to its player. Main thread only.
#pragma once

namespace vz {

class PlayerCommands {
  public:
    virtual ~PlayerCommands() = default;

    virtual void MoveMySlider(double percent) = 0;  // seek to a percentage of the length
    virtual void PlayerPlay() = 0;
    virtual void PlayerPause() = 0;
    virtual void PlayerStrop() = 0;
    virtual void MakeScreenShot() = 0;
    virtual void VolumeMute() = 0;
    virtual void VolumeMinus() = 0;
    virtual void VolumePlus() = 0;
    // A click on the picture: play or pause by the player's state.
    virtual void ClickInPlayer() = 0;
};

}  // namespace vz
