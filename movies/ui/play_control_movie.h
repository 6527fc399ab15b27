// PLAYCONTROL: the player's control bar. It sends the player commands and shows what the host
// tells it through its functions:
//   CallMeFromApplication(string time, string total, number position 0..100)
//   CallMeFromApplicationSetPlayButton(string "one" paused/stopped, "two" playing, "three" ended)
//   CallMeFromApplicationPlayEndAnimation(string "end")
//   CallMeFromApplicationSetVolume(string: a volume followed by "%", or "Вкл." sound on, "Выкл."
//   off)
// The stage is 840 x 34; its controls line up with the video area, which starts 202 units in.
#pragma once

#include <wx/timer.h>

#include <string>

#include "movies/ui/hot_spots.h"
#include "movies/ui/movie.h"

namespace vz {

class PlayControlMovie : public Movie {
  public:
    explicit PlayControlMovie(wxWindow* parent);

    // What the bar shows (for tests).
    const std::string& PlayButton() const { return play_button_; }
    const std::string& TimeText() const { return time_; }
    const std::string& TotalText() const { return total_; }
    int Position() const { return position_; }
    const std::string& VolumeText() const { return volume_; }
    bool Muted() const { return muted_; }

    // The seek track in the current layout.
    wxRect TrackRect() const { return ComputeLayout().track; }

    // The seek command for a position in percent: "MoveMySliderBBBBB(" + percent + ")EEEEE".
    static std::string SeekCommand(double percent);

  protected:
    bool OnFunction(const InvokeRequest& call) override;

  private:
    struct Layout {
        wxRect play, stop, time, track, camera, external, mute, minus, volume, plus;
    };
    Layout ComputeLayout() const;
    std::vector<HotSpot> MakeSpots();
    void OnPaint(wxPaintEvent& e);
    void OnTrackDown(wxMouseEvent& e);
    void OnTrackMotion(wxMouseEvent& e);
    void OnTrackUp(wxMouseEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent& e);
    double PercentAt(int x) const;

    HotSpots spots_;
    wxTimer end_glow_;
    std::string play_button_ = "one";
    std::string time_ = "0:00:00";
    std::string total_ = "0:00:00";
    int position_ = 0;
    std::string volume_;
    bool muted_ = false;
    bool dragging_ = false;
    double drag_percent_ = 0;
};

}  // namespace vz
