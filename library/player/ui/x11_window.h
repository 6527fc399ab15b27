// The native X window behind a wx window, for libvlc to draw into.
#pragma once

#include <cstdint>

class wxWindow;

namespace vz {

// The X window id of a shown, realized wx window on GTK 3 with the X11 backend; 0 otherwise.
uint32_t X11WindowId(wxWindow* window);

}  // namespace vz
