// The notification-area icon of the main window: a double click hides or brings back the window
// (a single click does nothing), the menu offers the same and "Exit". Where the desktop has no tray
// the icon is not added, and the window minimizes instead of hiding.
#pragma once

#include <wx/taskbar.h>

#include "shell/tray_rules.h"

namespace vz {

class Page2;

class TrayIcon : public wxTaskBarIcon {
  public:
    explicit TrayIcon(Page2* owner);

    // Adds the icon when the desktop has a tray; false when it has none.
    bool Add();

    // Menu item ids.
    enum : int { kToggleItem = 1, kExitItem = 2 };

    // The first item's text for the window's current state.
    wxString ToggleItemText() const;
    // What the menu items and a double click do (also for tests).
    void Toggle();
    void Exit();

    // The menu, its labels taken literally ("&" shows as itself).
    wxMenu* CreatePopupMenu() override;

  private:
    Page2* owner_;
    TrayDoubleClick clicks_;
};

}  // namespace vz
