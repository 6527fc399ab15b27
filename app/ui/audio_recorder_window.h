// Hooks the audio recorder window to the main window.
#pragma once

namespace vz {

// Registers the audio recorder's window factory; called once at start-up.
void RegisterAudioRecorderWindow();

}  // namespace vz
