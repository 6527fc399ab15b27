#include "library/player/player.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/main_thread.h"

namespace vz {

namespace {

// How long after a start the player keeps putting back its volume and mute when the audio output
// reports other values (PulseAudio sets up its stream a little after libvlc says "playing").
constexpr std::chrono::milliseconds kAudioSettle{2000};

PlayerState FromVlc(libvlc_state_t state) {
    switch (state) {
        case libvlc_Playing:
            return PlayerState::Playing;
        case libvlc_Paused:
            return PlayerState::Paused;
        case libvlc_Stopped:
            return PlayerState::Stopped;
        case libvlc_Ended:
            return PlayerState::Ended;
        default:
            return PlayerState::Other;
    }
}

// After a still could not be had, the next try waits this long, twice as long after each further
// failure up to kStillRetryMost: a loaded machine draws late, and each try waits for a drawing.
constexpr std::chrono::milliseconds kStillRetry{250};
constexpr std::chrono::milliseconds kStillRetryMost{4000};
// A try that fails at once (no video output) is not made again sooner than this.
constexpr std::chrono::milliseconds kQuickestTry{100};
// How long a still waits at most for the seek that ends a wake to land.
constexpr std::chrono::milliseconds kLandingWait{2000};
// How often a seek while a still stood is tried again when it shows no picture.
constexpr int kMostRewakes = 3;
// The width of the small picture that only tells that libvlc has drawn one.
constexpr unsigned kProbeWidth = 32;

// A PNG of the picture libvlc's video output draws next, at width x height (0: the video's own),
// or nullopt when it draws none within libvlc's own wait (about half a second). Blocks: worker
// thread only. The picture passes through an anonymous memory file, so no folder can be missing
// or full.
std::optional<std::string> SnapshotPng(libvlc_media_player_t* mp, unsigned width, unsigned height) {
    const int fd = ::memfd_create("vz-picture", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    std::string png;
    struct stat st {};
    if (libvlc_video_take_snapshot(mp, 0, name.c_str(), width, height) == 0 &&
        ::fstat(fd, &st) == 0 && st.st_size > 0) {
        png.resize(static_cast<size_t>(st.st_size));
        if (::pread(fd, png.data(), png.size(), 0) != static_cast<ssize_t>(png.size())) png.clear();
    }
    ::close(fd);
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return std::nullopt;
    return png;
}

// Width and height from a PNG's header.
void PngSize(const std::string& png, unsigned* width, unsigned* height) {
    auto be32 = [&png](size_t at) {
        unsigned v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    *width = be32(16);
    *height = be32(20);
}

// Runs jobs one after another on a thread of its own. Destroying it waits for the job that runs
// and drops the others.
class JobThread {
  public:
    JobThread() : thread_([this] { Run(); }) {}
    ~JobThread() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;  // last: it runs on the members above
};

constexpr libvlc_event_type_t kEvents[] = {
    libvlc_MediaPlayerPlaying,    libvlc_MediaPlayerPaused,           libvlc_MediaPlayerStopped,
    libvlc_MediaPlayerEndReached, libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerAudioVolume,
    libvlc_MediaPlayerMuted,      libvlc_MediaPlayerUnmuted,          libvlc_MediaPlayerVout,
};

}  // namespace

struct Player::Core {
    libvlc_instance_t* instance = nullptr;
    libvlc_media_player_t* mp = nullptr;
    libvlc_media_t* media = nullptr;  // main thread only
    std::weak_ptr<Core> self;         // what libvlc's event threads hand to posted handlers

    mutable std::mutex path_mutex;
    std::string path;

    std::atomic<int> volume{100};
    std::atomic<bool> mute{false};
    std::chrono::steady_clock::time_point started{};  // main thread only
    std::function<void(PlayerState)> listener;        // main thread only
    std::optional<std::string> aspect;                // the last SetAspect; main thread only

    // Every call that moves the player or changes what it shows adds one; a result of the worker
    // that was asked for under an older number counts for nothing. Written on the main thread.
    std::atomic<uint64_t> generation{0};

    // The still that stands in for the video output and the video track to select again; whether
    // the worker is taking one, and when the next try may be after failures. Main thread only.
    std::optional<PlayerStill> still;
    int still_track = -1;
    int still_serial = 0;
    bool still_job = false;
    int still_failures = 0;
    std::chrono::steady_clock::time_point next_still_try{};
    std::function<void()> still_listener;

    // A seek while a still stood: the player plays muted from `at` until libvlc has drawn a
    // picture (a video track selected again while paused shows none), then pauses (`pausing`)
    // and seeks to `at` once paused. Main thread only; `waking` tells the reading threads.
    struct Wake {
        int64_t at = 0;
        bool pausing = false;
    };
    std::optional<Wake> wake;
    std::atomic<bool> waking{false};
    bool wake_job = false;  // the worker waits for the wake's picture
    // The place such a seek asked for, which the player reads as its time from the seek on: while
    // the wake plays, and after it until the paused player keeps a still again or moves (libvlc
    // reads the time it played to until the seek back has landed). -1: libvlc's own time.
    std::atomic<int64_t> shown_at{-1};
    // Where the wake had played to when it paused, and until when a still waits for the seek
    // back to land (libvlc's time moves from there), so that no still is taken of that picture.
    // -1: no seek back. Main thread only.
    int64_t played_to = -1;
    std::chrono::steady_clock::time_point landing_until{};
    // libvlc at times draws no picture after a seek while paused: the still then finds none, and
    // the wake is made again, a few times at most for one seek. Main thread only.
    int rewakes = 0;

    std::unique_ptr<JobThread> worker;  // gone first (~Player): its jobs use mp and this core

    void Moved() {
        ++generation;
        shown_at = -1;
        played_to = -1;
        rewakes = 0;
        still_failures = 0;
        next_still_try = {};
    }

    void StillChanged() {
        if (still_listener) still_listener();
    }

    // Selects the video track again and seeks there (a track selected again starts decoding at
    // the next seek); the still goes. Nothing when no still is kept.
    void ReturnVideo(int64_t at) {
        if (!still) return;
        libvlc_video_set_track(mp, still_track);
        libvlc_media_player_set_time(mp, at < 0 ? 0 : at);
        still.reset();
    }

    // The still stands no more, and no video comes back for it.
    void DropStill() {
        if (!still) return;
        still.reset();
        StillChanged();
    }

    // Starts a wake at `at`, with the video of the still, or with the video output that showed
    // no picture after the last wake's seek back.
    void StartWake(int64_t at) {
        wake = Wake{at < 0 ? 0 : at};
        waking = true;
        shown_at = wake->at;
        ApplyAudio();  // muted while the wake plays
        if (still) {
            ReturnVideo(wake->at);
        } else {
            libvlc_media_player_set_time(mp, wake->at);
        }
        libvlc_media_player_set_pause(mp, 0);
        AskWakePicture();  // or at the video output's event
    }

    // The wake is over (done, or overtaken by play, stop, a new file or the end); the sound is
    // as asked again.
    void EndWake() {
        if (!wake) return;
        wake.reset();
        waking = false;
        ApplyAudio();
    }

    // Has the worker wait for libvlc's next drawing while the wake plays.
    void AskWakePicture() {
        if (!wake || wake->pausing || wake_job || libvlc_media_player_has_vout(mp) <= 0) return;
        wake_job = true;
        const uint64_t asked = generation;
        worker->Post([this, asked] {
            const auto start = std::chrono::steady_clock::now();
            const bool drawn = generation == asked && SnapshotPng(mp, kProbeWidth, 0).has_value();
            if (!drawn) std::this_thread::sleep_until(start + kQuickestTry);
            PostToMainThread([weak = self, asked, drawn] {
                if (std::shared_ptr<Core> core = weak.lock()) core->OnWakePicture(asked, drawn);
            });
        });
    }

    void OnWakePicture(uint64_t asked, bool drawn) {
        wake_job = false;
        if (!wake || wake->pausing) return;
        if (!drawn || asked != generation) {  // not yet, or drawn before a later seek
            AskWakePicture();
            return;
        }
        wake->pausing = true;
        libvlc_media_player_set_pause(mp, 1);  // then the paused event seeks
    }

    void AskStill() {
        still_job = true;
        const uint64_t asked = generation;
        const int64_t time = libvlc_media_player_get_time(mp);
        worker->Post([this, asked, time] {
            std::optional<std::string> png;
            if (generation == asked) png = SnapshotPng(mp, 0, 0);
            PostToMainThread([weak = self, asked, time, png = std::move(png)]() mutable {
                if (std::shared_ptr<Core> core = weak.lock())
                    core->OnStillPicture(asked, time, std::move(png));
            });
        });
    }

    // The next try at a still waits longer after each one that came to nothing.
    void StillFailed() {
        still_failures = std::min(still_failures + 1, 5);
        next_still_try = std::chrono::steady_clock::now() +
                         std::min(kStillRetry * (1 << (still_failures - 1)), kStillRetryMost);
    }

    void OnStillPicture(uint64_t asked, int64_t time, std::optional<std::string> png) {
        still_job = false;
        if (asked != generation || still || wake) return;  // moved meanwhile: asked again anew
        if (!png && played_to >= 0 && shown_at.load() >= 0 && rewakes < kMostRewakes &&
            libvlc_media_player_get_state(mp) == libvlc_Paused) {
            ++rewakes;
            played_to = -1;
            StartWake(shown_at.load());
            return;
        }
        if (!png || libvlc_media_player_get_state(mp) != libvlc_Paused ||
            libvlc_media_player_get_time(mp) != time || libvlc_media_player_has_vout(mp) <= 0) {
            StillFailed();
            return;
        }
        const int track = libvlc_video_get_track(mp);
        if (track < 0 || libvlc_video_set_track(mp, -1) != 0) {
            StillFailed();
            return;
        }
        PlayerStill kept;
        kept.png = std::move(*png);
        PngSize(kept.png, &kept.width, &kept.height);
        kept.serial = ++still_serial;
        still = std::move(kept);
        still_track = track;
        still_failures = 0;
        shown_at = -1;  // the seek back has landed: libvlc reads the still's own time
        played_to = -1;
        rewakes = 0;
        StillChanged();
    }

    // A video output made while the aspect was being set may have missed it: each new one gets
    // the wanted aspect again.
    void ApplyAspect() {
        if (aspect) libvlc_video_set_aspect_ratio(mp, aspect->empty() ? nullptr : aspect->c_str());
    }

    // The mute libvlc is to have: the one asked for, or on while a wake plays.
    bool OutputMuted() const { return mute.load() || wake.has_value(); }

    void ApplyAudio() {
        libvlc_audio_set_volume(mp, volume.load());
        libvlc_audio_set_mute(mp, OutputMuted() ? 1 : 0);
    }

    // Main thread, after libvlc reported the event.
    void Handle(libvlc_event_type_t type) {
        switch (type) {
            case libvlc_MediaPlayerPlaying:
                started = std::chrono::steady_clock::now();
                ApplyAudio();
                if (!wake) Notify(PlayerState::Playing);
                break;
            case libvlc_MediaPlayerAudioVolume:
            case libvlc_MediaPlayerMuted:
            case libvlc_MediaPlayerUnmuted: {
                if (libvlc_media_player_get_state(mp) != libvlc_Playing) break;
                if (std::chrono::steady_clock::now() - started > kAudioSettle) break;
                const int now_volume = libvlc_audio_get_volume(mp);
                const int now_mute = libvlc_audio_get_mute(mp);
                if (now_volume < 0) break;  // no audio output (yet)
                if (now_volume != volume.load() || (now_mute == 1) != OutputMuted()) ApplyAudio();
                break;
            }
            case libvlc_MediaPlayerVout:
                if (libvlc_media_player_has_vout(mp) > 0) {
                    ApplyAspect();
                    AskWakePicture();
                }
                break;
            case libvlc_MediaPlayerPaused:
                if (wake) {
                    // The wake's own pause: a seek while paused now draws its picture.
                    if (!wake->pausing) break;
                    const int64_t at = wake->at;
                    EndWake();
                    played_to = libvlc_media_player_get_time(mp);
                    landing_until = std::chrono::steady_clock::now() + kLandingWait;
                    libvlc_media_player_set_time(mp, at);
                    break;
                }
                Notify(PlayerState::Paused);
                break;
            case libvlc_MediaPlayerStopped:
                EndWake();
                shown_at = -1;
                Notify(PlayerState::Stopped);
                break;
            case libvlc_MediaPlayerEndReached:
                EndWake();
                shown_at = -1;
                Notify(PlayerState::Ended);
                break;
            case libvlc_MediaPlayerEncounteredError:
                EndWake();
                shown_at = -1;
                Notify(PlayerState::Other);
                break;
            default:
                break;
        }
    }

    void Notify(PlayerState state) {
        if (listener) listener(state);
    }

    // libvlc's thread, or inside the libvlc call that caused the event: never call libvlc here.
    static void OnEvent(const libvlc_event_t* event, void* opaque) {
        std::weak_ptr<Core> weak = static_cast<Core*>(opaque)->self;
        const libvlc_event_type_t type = event->type;
        PostToMainThread([weak, type] {
            if (std::shared_ptr<Core> core = weak.lock()) core->Handle(type);
        });
    }
};

Player::Player() : core_(std::make_shared<Core>()) {
    core_->self = core_;
    // No OpenGL for the video: libvlc then draws with XVideo where the X server has it, else
    // with plain X11. Without a graphics card OpenGL is Mesa's software renderer, which maps LLVM
    // and holds some 75 MB from the first video on. The output is chosen by these two because
    // binding the player to a window resets libvlc's own "vout" choice.
    const char* const args[] = {
        "-I", "dummy", "--ignore-config", "--no-video-title-show", "--gl=none", "--gles2=none"};
    core_->instance = libvlc_new(6, args);
    if (!core_->instance) return;
    core_->mp = libvlc_media_player_new(core_->instance);
    if (!core_->mp) return;
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(core_->mp);
    for (libvlc_event_type_t type : kEvents) {
        libvlc_event_attach(events, type, &Core::OnEvent, core_.get());
    }
    core_->worker = std::make_unique<JobThread>();
}

Player::~Player() {
    Core& c = *core_;
    c.worker.reset();  // a snapshot under way ends within libvlc's own wait
    if (c.mp) {
        // libvlc runs listeners under its event lock, so once detached none is running.
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(c.mp);
        for (libvlc_event_type_t type : kEvents) {
            libvlc_event_detach(events, type, &Core::OnEvent, core_.get());
        }
        libvlc_media_player_stop(c.mp);
        libvlc_media_player_release(c.mp);
    }
    if (c.media) libvlc_media_release(c.media);
    if (c.instance) libvlc_release(c.instance);
}

bool Player::Ok() const { return core_->mp != nullptr; }

void Player::SetWindow(uint32_t xid) {
    if (!core_->mp) return;
    libvlc_media_player_set_xwindow(core_->mp, xid);
    // The video window leaves the mouse and the keys to the window it is drawn into, so that a
    // click on the picture reaches the program.
    libvlc_video_set_mouse_input(core_->mp, 0);
    libvlc_video_set_key_input(core_->mp, 0);
}

void Player::Open(const std::string& path) {
    Core& c = *core_;
    if (!c.mp || path.empty()) return;
    libvlc_media_t* media = libvlc_media_new_path(c.instance, path.c_str());
    if (!media) return;
    c.Moved();
    c.EndWake();
    c.DropStill();                               // a new input selects its own tracks
    libvlc_media_player_set_media(c.mp, media);  // the player keeps its own reference
    if (c.media) libvlc_media_release(c.media);
    c.media = media;
    std::lock_guard lock(c.path_mutex);
    c.path = path;
}

std::string Player::MediaPath() const {
    std::lock_guard lock(core_->path_mutex);
    return core_->path;
}

void Player::Play() {
    Core& c = *core_;
    if (!c.mp) return;
    c.Moved();
    if (c.wake) {
        // It plays muted from a little after the place; it goes on from the place, heard.
        const int64_t at = c.wake->at;
        c.EndWake();
        libvlc_media_player_set_time(c.mp, at);
    } else {
        c.ReturnVideo(libvlc_media_player_get_time(c.mp));
    }
    libvlc_media_player_play(c.mp);
}

void Player::Pause() {
    Core& c = *core_;
    if (!c.mp || c.wake) return;  // a wake ends paused by itself
    libvlc_media_player_set_pause(c.mp, 1);
}

void Player::Stop() {
    Core& c = *core_;
    if (!c.mp) return;
    c.Moved();
    c.EndWake();
    c.DropStill();
    libvlc_media_player_stop(c.mp);
}

PlayerState Player::State() const {
    if (!core_->mp) return PlayerState::Other;
    const PlayerState state = FromVlc(libvlc_media_player_get_state(core_->mp));
    // A wake plays only to draw a paused picture.
    if (core_->waking.load() && state == PlayerState::Playing) return PlayerState::Paused;
    return state;
}

int64_t Player::Time() const {
    if (!core_->mp) return -1;
    const int64_t shown_at = core_->shown_at.load();
    return shown_at >= 0 ? shown_at : libvlc_media_player_get_time(core_->mp);
}

int64_t Player::Length() const {
    return core_->mp ? libvlc_media_player_get_length(core_->mp) : -1;
}

double Player::Position() const {
    if (!core_->mp) return 0.0;
    const int64_t shown_at = core_->shown_at.load();
    const int64_t length = shown_at >= 0 ? Length() : 0;
    if (length > 0)
        return std::min(1.0, static_cast<double>(shown_at) / static_cast<double>(length));
    return libvlc_media_player_get_position(core_->mp);
}

void Player::SetTime(int64_t ms) {
    Core& c = *core_;
    if (!c.mp) return;
    c.Moved();
    if (c.wake) {
        c.wake->at = ms < 0 ? 0 : ms;
        c.shown_at = c.wake->at;
        // Once pausing, the paused event seeks to the latest place.
        if (!c.wake->pausing) libvlc_media_player_set_time(c.mp, c.wake->at);
    } else if (c.still) {
        c.StartWake(ms);
    } else {
        libvlc_media_player_set_time(c.mp, ms);
    }
}

void Player::SeekPercent(double percent) {
    if (!core_->mp) return;
    SetTime(static_cast<int64_t>(static_cast<double>(Length()) * percent / 100.0));
}

void Player::SetVolume(int volume) {
    core_->volume = volume;
    if (core_->mp) libvlc_audio_set_volume(core_->mp, volume);
}

int Player::Volume() const { return core_->volume; }

void Player::SetMute(bool mute) {
    core_->mute = mute;
    if (core_->mp) libvlc_audio_set_mute(core_->mp, core_->OutputMuted() ? 1 : 0);
}

bool Player::Muted() const { return core_->mute; }

void Player::SetAspect(const std::string& ratio) {
    core_->aspect = ratio;
    if (core_->mp) core_->ApplyAspect();
}

bool Player::HasVideo() const { return core_->mp && libvlc_media_player_has_vout(core_->mp) > 0; }

bool Player::VideoSize(unsigned* width, unsigned* height) const {
    if (!core_->mp) return false;
    if (const PlayerStill* still = Still()) {
        *width = still->width;
        *height = still->height;
        return true;
    }
    unsigned w = 0, h = 0;
    if (libvlc_video_get_size(core_->mp, 0, &w, &h) != 0 || w == 0 || h == 0) return false;
    *width = w;
    *height = h;
    return true;
}

void Player::TakeSnapshot(const std::filesystem::path& png, std::function<void(bool)> done) {
    Core& c = *core_;
    std::optional<std::string> still;
    if (c.still) still = c.still->png;
    unsigned width = 0, height = 0;
    const bool video = !still && VideoSize(&width, &height);
    auto report = [weak = c.self, done = std::move(done)](bool written) {
        PostToMainThread([weak, done, written] {
            if (weak.lock() && done) done(written);
        });
    };
    auto write = [mp = c.mp, png, still = std::move(still), video, width, height, report] {
        std::error_code ec;
        std::filesystem::remove(png, ec);
        bool written = false;
        if (still) {
            std::ofstream(png, std::ios::binary) << *still;
            written = std::filesystem::file_size(png, ec) == still->size() && !ec;
        } else if (video) {
            written = libvlc_video_take_snapshot(mp, 0, png.c_str(), width, height) == 0 &&
                      std::filesystem::file_size(png, ec) > 0 && !ec;
        }
        if (!written) std::filesystem::remove(png, ec);
        report(written);
    };
    if (c.worker) {
        c.worker->Post(std::move(write));
    } else {
        report(false);
    }
}

void Player::KeepStill() {
    Core& c = *core_;
    if (!c.mp || c.still || c.wake || c.still_job) return;
    if (State() != PlayerState::Paused || !HasVideo()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < c.next_still_try) return;
    // A wake's seek back that has not landed yet would give the still of the place played to.
    if (c.played_to >= 0 && c.played_to != c.shown_at.load() && now < c.landing_until &&
        libvlc_media_player_get_time(c.mp) == c.played_to)
        return;
    c.AskStill();
}

const PlayerStill* Player::Still() const { return core_->still ? &*core_->still : nullptr; }

std::string Player::Aspect() const { return core_->aspect.value_or(std::string()); }

void Player::SetStillListener(std::function<void()> listener) {
    core_->still_listener = std::move(listener);
}

void Player::SetStateListener(std::function<void(PlayerState)> listener) {
    core_->listener = std::move(listener);
}

libvlc_instance_t* Player::Instance() const { return core_->instance; }
libvlc_media_player_t* Player::Handle() const { return core_->mp; }

}  // namespace vz
