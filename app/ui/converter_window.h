// Hooks the converter window to the main window: what it converts comes from the media list.
#pragma once

namespace vz {

// Registers GEARS_EN and the converter's window factory; called once at start-up.
void RegisterConverterWindow();

}  // namespace vz
