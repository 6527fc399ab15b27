// Members of the main window that belong to the embedded player and its control bar. Not built
// yet: each does nothing.
#include "shell/ui/Page2.h"

namespace vz {

void Page2::InitPlayer() {}
void Page2::PlacePlayerArea(int y) {}
void Page2::PlayMediaRow(int row, bool autoplay) {}
void Page2::PreviewOnActivation() {}
void Page2::PausePreview() {}
void Page2::ApplyStoredVolume() {}
void Page2::SetAspect169() {}
void Page2::PlayForCutter(const std::string& path) {}
void Page2::PauseForCutter() {}
void Page2::SetPlayerVolume(int volume) {}
void Page2::PlayerSeekPercent(double percent) {}
void Page2::PlayerPlay() {}
void Page2::PlayerPause() {}
void Page2::PlayerReplay() {}
void Page2::PlayerStop() {}
void Page2::MakeScreenShot() {}
void Page2::VolumeMute() {}
void Page2::VolumeMinus() {}
void Page2::VolumePlus() {}
void Page2::ClickInPlayer() {}
void Page2::PlayListClick(int index) {}

}  // namespace vz
