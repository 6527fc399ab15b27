// MONITOR_EN / MONITOR: the monitoring switch. A click asks the host to switch: "Disable" while
// monitoring is on, "Enable" while it is off. The switch shows what the host last set through
// SetFlashMonitoringEnabled / SetFlashMonitoringDisabled (one string argument, "1").
// The stage is 600 x 50; only its bottom strip shows above the media list.
#pragma once

#include <string>

#include "movies/ui/hot_spots.h"
#include "movies/ui/movie.h"

namespace vz {

class MonitorMovie : public Movie {
  public:
    MonitorMovie(wxWindow* parent, const std::string& language);

    bool Enabled() const { return enabled_; }
    // The clickable switch in the current layout.
    wxRect SwitchRect() const;

  protected:
    bool OnFunction(const InvokeRequest& call) override;

  private:
    std::vector<HotSpot> MakeSpots();
    void OnPaint(wxPaintEvent& e);

    bool english_;
    bool enabled_ = false;
    HotSpots spots_;
};

}  // namespace vz
