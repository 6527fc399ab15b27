// The program's one media player over libvlc 3. It is made once, drawn into a native X window,
// and used by every part of the program that plays, pauses or seeks.
//
// Threads: every call is made on the main thread, except the read-only ones (State, Time, Length,
// Position, HasVideo), which the watcher threads may call at any time. libvlc reports events on its
// own threads, sometimes from inside the libvlc call that caused them; the player passes them to
// the main thread with vz::PostToMainThread and handles them there. No call waits for libvlc to
// draw: what waits for a picture (stills, snapshots) runs on the player's own worker thread, whose
// results come back the same way; a newer call makes an older wait's result count for nothing.
//
// Volume and mute: libvlc 3 forgets them while no audio output exists, and PulseAudio resets them
// on each new start. The player keeps the wanted values and applies them again each time
// playback starts, so Volume() and Muted() always give what was last set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

struct libvlc_instance_t;
struct libvlc_media_player_t;

namespace vz {

// Player states as libvlc reports them; Other covers nothing loaded, opening, buffering, error.
enum class PlayerState { Other, Playing, Paused, Stopped, Ended };

// A paused picture kept in place of libvlc's video output (Player::KeepStill).
struct PlayerStill {
    std::string png;  // the picture as PNG, at the video's display size
    unsigned width = 0;
    unsigned height = 0;
    int serial = 0;  // another number for every new still
};

class Player {
  public:
    // Makes the libvlc instance with "-I", "dummy", "--ignore-config", "--no-video-title-show"
    // and "--gl=none", "--gles2=none" (the video drawn by XVideo or X11, not OpenGL), and one
    // media player. Ok() is false when libvlc could not start; every call then does
    // nothing and the read-only calls give "nothing loaded".
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool Ok() const;

    // The X window the video is drawn into (0: libvlc opens its own).
    void SetWindow(uint32_t xid);

    // Hands the player a new media made from path; the media held before is released.
    void Open(const std::string& path);
    // The path last opened, empty at first.
    std::string MediaPath() const;

    void Play();
    void Pause();  // pauses; never resumes (libvlc's own pause call toggles)
    void Stop();

    PlayerState State() const;
    int64_t Time() const;     // milliseconds, -1 without media
    int64_t Length() const;   // milliseconds, -1 or 0 when unknown
    double Position() const;  // 0 to 1
    void SetTime(int64_t ms);
    // Seeks to length x percent / 100.
    void SeekPercent(double percent);

    // 0 to 200; applied now when audio output exists, and again at each start.
    void SetVolume(int volume);
    int Volume() const;
    void SetMute(bool mute);
    bool Muted() const;

    // "16:9" and the like; empty gives the source's own aspect ratio. Applied now, and again to
    // each video output as it appears.
    void SetAspect(const std::string& ratio);

    // Writes a PNG of the current picture at the video's own size (of the still, while one is
    // kept), on the worker thread, then calls done on the main thread: false when there is no
    // video or libvlc drew no picture in time; the file then does not exist (an older file of
    // that name is removed first, so a failure never leaves a stale picture). done is not called
    // once the player is gone.
    void TakeSnapshot(const std::filesystem::path& png, std::function<void(bool written)> done);
    // True while libvlc has a video output drawing into the window.
    bool HasVideo() const;
    // The video's own size; false when there is no video output and no still.
    bool VideoSize(unsigned* width, unsigned* height) const;

    // A paused video costs CPU for as long as it shows: libvlc's video output draws its picture
    // again more than ten times a second. KeepStill asks for the paused picture as a still: the
    // worker waits for libvlc's next drawing of it, and if nothing moved meanwhile the output goes
    // (the video track off) while the player stays paused where it is; the still listener is told
    // and the window shows the still instead. When no picture comes in time (a loaded machine),
    // the picture stays libvlc's and a later call tries again, waiting longer after each failure.
    // Play brings the output back and plays on from there. A seek brings it back too: the player
    // plays muted until libvlc has drawn a picture, pauses and seeks there again, which shows the
    // picture at the new place (all this again when libvlc shows none, a few times at most);
    // meanwhile it reads as paused at that place, and its time stays that place until the still
    // is kept again; later seeks move the place, Pause changes nothing and Play plays from the
    // place with sound. Stop and Open drop the still. Nothing happens unless the player is
    // paused with a picture. Main thread.
    void KeepStill();
    // The still while one stands in for the video output, else null. Main thread.
    const PlayerStill* Still() const;
    // The aspect ratio last set ("16:9"; empty: the source's own). Main thread.
    std::string Aspect() const;

    // Called on the main thread when a still starts to stand in for the video output, and when
    // one goes without the output coming back (Stop, Open): the window repaints its area then. A
    // still that goes for a seek or a play needs no repaint: libvlc's picture covers the area.
    void SetStillListener(std::function<void()> listener);

    // Called on the main thread after each state event of libvlc (playing, paused, stopped,
    // ended, error), after the player has handled it; not for the muted play and the pause with
    // which a seek brings a still's picture back. Tests and the window may listen.
    void SetStateListener(std::function<void(PlayerState)> listener);

    // The raw handles for the parts that drive libvlc themselves; owned by the player.
    libvlc_instance_t* Instance() const;
    libvlc_media_player_t* Handle() const;

    struct Core;  // shared with posted event handlers, so a late event finds a dead core

  private:
    std::shared_ptr<Core> core_;
};

}  // namespace vz
