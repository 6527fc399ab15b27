/*
 * Turns each player action into the invoke request text that the control bar's movie reads. A
 * visitor has one overload per action type: four of them build a named call with their string and
 * number arguments, and the redraw and keep-still actions give an empty text.
 */
#include "library/player/play_control_requests.h"

#include "movies/invoke.h"

namespace vz {

namespace {

struct RequestOf {
    std::string operator()(const ShowTimeAction& a) const {
        return BuildInvokeRequest("CallMeFromApplication", {InvokeArgument::String(a.current),
                                                            InvokeArgument::String(a.total),
                                                            InvokeArgument::Number(a.position)});
    }
    std::string operator()(const PlayButtonAction& a) const {
        return BuildInvokeRequest("CallMeFromApplicationSetPlayButton",
                                  {InvokeArgument::String(a.state)});
    }
    std::string operator()(const EndAnimationAction& a) const {
        return BuildInvokeRequest("CallMeFromApplicationPlayEndAnimation",
                                  {InvokeArgument::String(a.text)});
    }
    std::string operator()(const VolumeTextAction& a) const {
        return BuildInvokeRequest("CallMeFromApplicationSetVolume",
                                  {InvokeArgument::String(a.text)});
    }
    std::string operator()(const RedrawVideoAction&) const { return {}; }
    std::string operator()(const KeepStillAction&) const { return {}; }
};

}  // namespace

std::string PlayControlRequest(const PlayerAction& action) {
    // std::visit needs an overload in RequestOf for every alternative of PlayerAction, so a new
    // action type does not compile until it gets one here.
    return std::visit(RequestOf{}, action);
}

}  // namespace vz
