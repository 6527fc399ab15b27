/*
 * Tracks hover and press over the areas a movie lays out: each mouse event asks the layout
 * callback again, keeps hover and tooltip while the areas are unchanged, and runs an area's
 * on_click when press and release land on it.
 */
#include "movies/ui/hot_spots.h"

#include <wx/window.h>

namespace vz {

HotSpots::HotSpots(wxWindow* window, std::function<std::vector<HotSpot>()> make_spots)
    : window_(window), make_spots_(std::move(make_spots)) {
    window_->Bind(wxEVT_MOTION, &HotSpots::OnMotion, this);
    window_->Bind(wxEVT_LEAVE_WINDOW, &HotSpots::OnLeave, this);
    window_->Bind(wxEVT_LEFT_DOWN, &HotSpots::OnDown, this);
    // A quick second click arrives as a double-click instead of a down, so it presses too.
    window_->Bind(wxEVT_LEFT_DCLICK, &HotSpots::OnDown, this);
    window_->Bind(wxEVT_LEFT_UP, &HotSpots::OnUp, this);
}

void HotSpots::Update() {
    std::vector<HotSpot> spots = make_spots_();
    // Keep hover and tooltip while the areas stay as they were.
    bool same = spots.size() == spots_.size();
    for (size_t i = 0; same && i < spots.size(); ++i)
        same = spots[i].rect == spots_[i].rect && spots[i].tip == spots_[i].tip;
    spots_ = std::move(spots);
    if (!same) {
        hover_ = -1;
        pressed_ = -1;
        window_->UnsetToolTip();
    }
}

int HotSpots::Find(const wxPoint& p) const {
    for (size_t i = 0; i < spots_.size(); ++i)
        if (spots_[i].rect.Contains(p)) return static_cast<int>(i);
    return -1;
}

void HotSpots::SetHover(int index) {
    if (index == hover_) return;
    hover_ = index;
    if (index >= 0 && !spots_[index].tip.empty())
        window_->SetToolTip(spots_[index].tip);
    else
        window_->UnsetToolTip();
    // wxNullCursor gives the window back its default cursor.
    window_->SetCursor(index >= 0 ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    window_->Refresh(false);
}

void HotSpots::OnMotion(wxMouseEvent& e) {
    Update();
    SetHover(Find(e.GetPosition()));
    // Skipped so other handlers bound to the window still see the event.
    e.Skip();
}

void HotSpots::OnLeave(wxMouseEvent& e) {
    SetHover(-1);
    e.Skip();
}

void HotSpots::OnDown(wxMouseEvent& e) {
    Update();
    pressed_ = Find(e.GetPosition());
    window_->Refresh(false);
    e.Skip();
}

void HotSpots::OnUp(wxMouseEvent& e) {
    Update();
    const int hit = Find(e.GetPosition());
    // A click counts only when the release lands in the area that was pressed: press on area 2 and
    // release on 3, and nothing runs. pressed_ is cleared before on_click runs.
    const int pressed = pressed_;
    pressed_ = -1;
    window_->Refresh(false);
    if (hit >= 0 && hit == pressed && spots_[hit].on_click) spots_[hit].on_click();
    e.Skip();
}

}  // namespace vz
