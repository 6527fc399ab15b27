// The control bar's calls as the invoke requests its movie reads.
#pragma once

#include <string>

#include "library/player/player_watcher.h"

namespace vz {

// The request for one action: CallMeFromApplication(string, string, number),
// CallMeFromApplicationSetPlayButton(string), CallMeFromApplicationPlayEndAnimation(string),
// CallMeFromApplicationSetVolume(string). Empty for RedrawVideoAction and KeepStillAction, which
// are no movie calls.
std::string PlayControlRequest(const PlayerAction& action);

}  // namespace vz
