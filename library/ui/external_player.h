// Opening a library file in the desktop's own player: the application the desktop names for the
// file's type (GIO), or, when it names none, the desktop's "Open With" chooser. Main thread.
#pragma once

#include <wx/window.h>

#include <filesystem>

namespace vz {

// Starts the default application for the file; without one, shows the chooser owned by parent
// and starts what the user picks. False when nothing was started (no file, the chooser
// cancelled, or the application failed to start).
bool OpenInDesktopPlayer(wxWindow* parent, const std::filesystem::path& file);

}  // namespace vz
