// Mirrors the player into the control bar: every 250 ms a watcher thread reads the player's state,
// time and position and tells the control bar what changed, the way the control movie expects:
// the play button once per change of state, the time texts while playing, the end animation once
// at the end. It also tells when a paused picture has stood still long enough to be kept as a
// still (Player::KeepStill), so that nothing is drawn while nothing moves.
//
// Threads: the watcher thread only reads the player (libvlc's getters are thread-safe) and posts
// the resulting actions to the main thread (vz::PostToMainThread), where the handler given to the
// constructor runs them. Destroying the watcher stops and joins its thread; actions still queued
// then are dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "library/player/player.h"

namespace vz {

struct PlayerReading {
    PlayerState state = PlayerState::Other;
    int64_t time = -1;
    int64_t length = -1;
    double position = 0;
    bool video = false;  // a video output draws the picture
};

PlayerReading ReadPlayer(const Player& player);

// The control bar's calls.
struct ShowTimeAction {  // CallMeFromApplication(current, total, position)
    std::string current;
    std::string total;
    int position = 0;
};
struct PlayButtonAction {  // CallMeFromApplicationSetPlayButton: "two" playing, "one", "three"
    std::string state;
};
struct EndAnimationAction {  // CallMeFromApplicationPlayEndAnimation("end")
    std::string text;
};
struct RedrawVideoAction {};  // repaint the video area
struct VolumeTextAction {     // CallMeFromApplicationSetVolume: "50%", "Вкл." or "Выкл."
    std::string text;
};
struct KeepStillAction {};  // the paused picture stands still: keep it as a still
using PlayerAction = std::variant<ShowTimeAction, PlayButtonAction, EndAnimationAction,
                                  RedrawVideoAction, VolumeTextAction, KeepStillAction>;

// Whether a paused picture stands still: paused, with a video output drawing it, at the same
// time, at this reading and the one before (no seek, no play in between).
bool PictureStandsStill(const PlayerReading& before, const PlayerReading& now);

// The watcher's rule for one reading. play_button is the play-button state last sent ("",
// "Pause", "Play" or "End"); it is updated here.
std::vector<PlayerAction> WatchStep(const PlayerReading& reading, std::string& play_button);

// One pass that puts the whole display back in line with the player, whatever was sent before;
// leaves the remembered play-button state alone.
std::vector<PlayerAction> ResetDisplayStep(const PlayerReading& reading);

class PlayerWatcher {
  public:
    using Reader = std::function<PlayerReading()>;
    using Handler = std::function<void(const PlayerAction&)>;

    // Starts the thread at once. reader runs on the watcher thread; handler on the main thread.
    PlayerWatcher(Reader reader, Handler handler,
                  std::chrono::milliseconds period = std::chrono::milliseconds(250));
    ~PlayerWatcher();
    PlayerWatcher(const PlayerWatcher&) = delete;
    PlayerWatcher& operator=(const PlayerWatcher&) = delete;

    // Asks for one reset pass (ResetDisplayStep) on the watcher thread, without waiting for the
    // next tick. Any thread.
    void ResetPlayerDisplay();

    // The play-button state last sent: "", "Pause", "Play" or "End". Any thread.
    std::string PlayButtonState() const;

  private:
    void Run();
    void Post(std::vector<PlayerAction> actions);

    Reader reader_;
    std::shared_ptr<Handler> handler_;  // posted closures hold it weakly
    std::chrono::milliseconds period_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool reset_ = false;
    std::string play_button_;
    PlayerReading last_;  // the reading of the last tick; watcher thread only
    std::thread thread_;
};

}  // namespace vz
