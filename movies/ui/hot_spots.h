// Clickable areas of a movie: hover, press and release tracking with a tooltip per area, so that
// each movie only lays out its areas and says what a click does.
#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class wxWindow;

namespace vz {

struct HotSpot {
    wxRect rect;
    wxString tip;
    std::function<void()> on_click;
};

class HotSpots {
  public:
    // Binds the mouse events of window. make_spots lays the areas out for the window's current
    // size and state; it is asked again at every mouse event and by Update().
    HotSpots(wxWindow* window, std::function<std::vector<HotSpot>()> make_spots);

    // Lays the areas out again (paint handlers call it before drawing).
    void Update();
    int Hover() const { return hover_; }
    int Pressed() const { return pressed_; }
    const std::vector<HotSpot>& Spots() const { return spots_; }

  private:
    int Find(const wxPoint& p) const;
    void OnMotion(wxMouseEvent& e);
    void OnLeave(wxMouseEvent& e);
    void OnDown(wxMouseEvent& e);
    void OnUp(wxMouseEvent& e);
    void SetHover(int index);

    wxWindow* window_;
    std::function<std::vector<HotSpot>()> make_spots_;
    std::vector<HotSpot> spots_;
    int hover_ = -1;
    int pressed_ = -1;
};

}  // namespace vz
