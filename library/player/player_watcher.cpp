/*
 * Mirrors the player into control-bar actions from a background thread. ReadPlayer samples the
 * player, WatchStep and ResetDisplayStep turn one reading into a list of actions, and
 * PlayerWatcher's thread wakes once per period or on a reset request, reads the player, builds the
 * actions and posts them to the main thread. stop_, reset_ and play_button_ are shared under
 * mutex_. last_ is touched only by the watcher thread.
 */
#include "library/player/player_watcher.h"

#include "library/player/player_rules.h"
#include "platform/main_thread.h"

namespace vz {

PlayerReading ReadPlayer(const Player& player) {
    PlayerReading r;
    r.state = player.State();
    r.length = player.Length();
    r.time = player.Time();
    r.position = player.Position();
    r.video = player.HasVideo();
    return r;
}

// On the first tick, before is a default reading (state Other, no video), so the first tick never
// reports a still.
bool PictureStandsStill(const PlayerReading& before, const PlayerReading& now) {
    return before.state == PlayerState::Paused && now.state == PlayerState::Paused &&
           before.video && now.video && before.time == now.time;
}

namespace {

ShowTimeAction TimeOf(const PlayerReading& r) {
    return {FormatPlayerTime(r.time), FormatPlayerTime(r.length), PositionPercent(r.position)};
}

// The end sequence: the end animation, then empty time texts with the position at 100.
void AddEnd(std::vector<PlayerAction>& out) {
    out.push_back(EndAnimationAction{"end"});
    out.push_back(ShowTimeAction{"", "", 100});
}

}  // namespace

// The play button is sent only when the remembered state changes, and the time only while playing.
// For example, two Playing readings in a row send "two" plus the time, then the time alone. A
// repeated Ended sends nothing.
std::vector<PlayerAction> WatchStep(const PlayerReading& reading, std::string& play_button) {
    std::vector<PlayerAction> out;
    switch (reading.state) {
        case PlayerState::Playing:
            if (play_button != "Pause") out.push_back(PlayButtonAction{"two"});
            play_button = "Pause";
            out.push_back(TimeOf(reading));
            break;
        case PlayerState::Paused:
        case PlayerState::Stopped:
            if (play_button != "Play") out.push_back(PlayButtonAction{"one"});
            play_button = "Play";
            break;
        case PlayerState::Ended:
            if (play_button != "End") {
                out.push_back(PlayButtonAction{"three"});
                AddEnd(out);
                out.push_back(RedrawVideoAction{});
            }
            play_button = "End";
            break;
        case PlayerState::Other:
            break;
    }
    return out;
}

// Always starts with a redraw and the time, then sends the button for the current state whatever
// was sent before. Ended also adds the end sequence.
std::vector<PlayerAction> ResetDisplayStep(const PlayerReading& reading) {
    std::vector<PlayerAction> out{RedrawVideoAction{}, TimeOf(reading)};
    switch (reading.state) {
        case PlayerState::Playing:
            out.push_back(PlayButtonAction{"two"});
            break;
        case PlayerState::Paused:
        case PlayerState::Stopped:
            out.push_back(PlayButtonAction{"one"});
            break;
        case PlayerState::Ended:
            out.push_back(PlayButtonAction{"three"});
            AddEnd(out);
            break;
        case PlayerState::Other:
            break;
    }
    return out;
}

// thread_ is the last member, so every member Run uses is already built when the thread starts.
PlayerWatcher::PlayerWatcher(Reader reader, Handler handler, std::chrono::milliseconds period)
    : reader_(std::move(reader)),
      handler_(std::make_shared<Handler>(std::move(handler))),
      period_(period),
      thread_([this] { Run(); }) {}

PlayerWatcher::~PlayerWatcher() {
    {
        std::lock_guard lock(mutex_);
        // stop_ is set under the mutex so the wait predicate cannot miss it. join then waits out
        // any pass in progress, including a reader_ call.
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PlayerWatcher::ResetPlayerDisplay() {
    {
        std::lock_guard lock(mutex_);
        reset_ = true;
    }
    wake_.notify_all();
}

std::string PlayerWatcher::PlayButtonState() const {
    std::lock_guard lock(mutex_);
    return play_button_;
}

void PlayerWatcher::Run() {
    auto next = std::chrono::steady_clock::now() + period_;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Returns at the deadline or as soon as stop_ or reset_ is set; the predicate absorbs
        // spurious wakeups.
        wake_.wait_until(lock, next, [this] { return stop_ || reset_; });
        if (stop_) return;
        const bool reset = reset_;
        reset_ = false;
        // With a 250 ms period and next at 1000: a wake at 1010 ticks and moves next to 1250. If
        // that pass ends at 1300, next is reset to 1550 and the missed tick is not replayed.
        const bool tick = std::chrono::steady_clock::now() >= next;
        if (tick) next += period_;
        if (tick && next < std::chrono::steady_clock::now()) {
            next = std::chrono::steady_clock::now() + period_;  // fell behind: do not catch up
        }
        // The reader and the posting run unlocked, so ResetPlayerDisplay and PlayButtonState never
        // wait on a slow reader.
        lock.unlock();
        const PlayerReading reading = reader_();
        std::vector<PlayerAction> actions;
        if (reset) actions = ResetDisplayStep(reading);
        if (tick) {
            // Called while the lock is released; std::mutex is not recursive, so calling it under
            // the lock would deadlock.
            std::string button = PlayButtonState();
            std::vector<PlayerAction> more = WatchStep(reading, button);
            actions.insert(actions.end(), more.begin(), more.end());
            if (PictureStandsStill(last_, reading)) actions.push_back(KeepStillAction{});
            last_ = reading;
            std::lock_guard guard(mutex_);
            play_button_ = button;
        }
        // A reset without a tick posts only the reset actions and leaves play_button_ unchanged.
        Post(std::move(actions));
        lock.lock();
    }
}

// Closures still queued after the watcher is destroyed find the weak handler expired and drop
// their actions.
void PlayerWatcher::Post(std::vector<PlayerAction> actions) {
    if (actions.empty()) return;
    std::weak_ptr<Handler> weak = handler_;
    PostToMainThread([weak, actions = std::move(actions)] {
        std::shared_ptr<Handler> handler = weak.lock();
        if (!handler) return;
        for (const PlayerAction& action : actions) (*handler)(action);
    });
}

}  // namespace vz
