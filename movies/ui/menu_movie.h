// MENU_EN / MENU: the command menu, a dark sidebar of icon buttons. Each button sends one command;
// the host decides what it does. The stage is 50 wide; the buttons fill its visible part.
#pragma once

#include <string>

#include "movies/ui/hot_spots.h"
#include "movies/ui/movie.h"

namespace vz {

class MenuMovie : public Movie {
  public:
    // language "EN" gives English tips (MENU_EN); any other gives Russian (MENU).
    MenuMovie(wxWindow* parent, const std::string& language);

    struct Item {
        const char* command;
        int icon;  // art::Icon
        const char* tip_en;
        const char* tip_ru;
        bool group_start;  // a rule is drawn above the item
    };
    static const std::vector<Item>& Items();

    // The button area of each item in the current layout (for tests and hit-testing).
    std::vector<wxRect> ButtonRects() const;

  private:
    std::vector<HotSpot> MakeSpots();
    void OnPaint(wxPaintEvent& e);

    bool english_;
    HotSpots spots_;
};

}  // namespace vz
