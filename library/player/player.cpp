#include "library/player/player.h"

#include <unistd.h>
#include <vlc/vlc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

// How long a seek while a still is kept may play (muted) until its picture is drawn.
constexpr std::chrono::milliseconds kPictureWait{3000};
// How often a still is tried at one place before the player gives up there: a loaded machine
// may take a while to draw the picture of a seek, and each try waits for one.
constexpr int kStillTries = 10;

// A PNG of the picture the video output shows now, at its display size; nullopt when it has none
// (libvlc waits a little for one to be drawn). The file is made by this process alone and goes.
std::optional<std::string> SnapshotPng(libvlc_media_player_t* mp, unsigned width, unsigned height) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::string name = (folder / "vz-picture-XXXXXX.png").string();
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    std::string png;
    std::error_code ec;
    if (libvlc_video_take_snapshot(mp, 0, name.c_str(), width, height) == 0 &&
        std::filesystem::file_size(name, ec) > 0 && !ec) {
        std::ifstream in(name, std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(name, ec);
    if (png.size() < 24) return std::nullopt;  // not even a PNG header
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

    // The still that stands in for the video output, the video track to select again, and how
    // often a still could not be taken at one time (a few tries there, then no more). Main
    // thread only.
    std::optional<PlayerStill> still;
    int still_track = -1;
    int still_serial = 0;
    int64_t still_failed_at = -1;
    int still_failures = 0;

    // Selects the video track again and seeks there (a track selected again starts decoding at
    // the next seek); the still goes. Nothing when no still is kept.
    bool ReturnVideo(int64_t at) {
        if (!still) return false;
        libvlc_video_set_track(mp, still_track);
        libvlc_media_player_set_time(mp, at < 0 ? 0 : at);
        still.reset();
        return true;
    }

    // A video track selected again while paused shows no picture until it plays: it plays muted
    // until a picture is drawn and pauses, then seeks to at again, which a paused player whose
    // video decodes shows at once.
    void DrawPausedPicture(int64_t at) {
        libvlc_audio_set_mute(mp, 1);
        libvlc_media_player_set_pause(mp, 0);
        auto ended = [this] {
            const libvlc_state_t state = libvlc_media_player_get_state(mp);
            return state == libvlc_Ended || state == libvlc_Error || state == libvlc_Stopped;
        };
        const auto end = std::chrono::steady_clock::now() + kPictureWait;
        while (std::chrono::steady_clock::now() < end && !ended()) {
            // A snapshot returns once the output has drawn a picture.
            if (libvlc_media_player_has_vout(mp) > 0 && SnapshotPng(mp, 0, 0)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        libvlc_media_player_set_pause(mp, 1);
        while (std::chrono::steady_clock::now() < end && !ended() &&
               libvlc_media_player_get_state(mp) != libvlc_Paused)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!ended()) libvlc_media_player_set_time(mp, at);
        libvlc_audio_set_mute(mp, mute.load() ? 1 : 0);
    }

    // A seek while a still is kept draws its picture on the next turn of the main loop, unless a
    // play comes first (a play draws its own pictures); a later seek moves it.
    std::optional<int64_t> pending_picture;

    void DrawPendingPicture() {
        if (!pending_picture) return;
        const int64_t at = *pending_picture;
        pending_picture.reset();
        if (libvlc_media_player_get_state(mp) == libvlc_Paused) DrawPausedPicture(at);
    }

    void DropStill() {
        still.reset();
        still_failures = 0;
        pending_picture.reset();
    }

    // A video output made while the aspect was being set may have missed it: each new one gets
    // the wanted aspect again.
    void ApplyAspect() {
        if (aspect) libvlc_video_set_aspect_ratio(mp, aspect->empty() ? nullptr : aspect->c_str());
    }

    void ApplyAudio() {
        libvlc_audio_set_volume(mp, volume.load());
        libvlc_audio_set_mute(mp, mute.load() ? 1 : 0);
    }

    // Main thread, after libvlc reported the event.
    void Handle(libvlc_event_type_t type) {
        switch (type) {
            case libvlc_MediaPlayerPlaying:
                started = std::chrono::steady_clock::now();
                ApplyAudio();
                Notify(PlayerState::Playing);
                break;
            case libvlc_MediaPlayerAudioVolume:
            case libvlc_MediaPlayerMuted:
            case libvlc_MediaPlayerUnmuted: {
                if (libvlc_media_player_get_state(mp) != libvlc_Playing) break;
                if (std::chrono::steady_clock::now() - started > kAudioSettle) break;
                const int now_volume = libvlc_audio_get_volume(mp);
                const int now_mute = libvlc_audio_get_mute(mp);
                if (now_volume < 0) break;  // no audio output (yet)
                if (now_volume != volume.load() || (now_mute == 1) != mute.load()) ApplyAudio();
                break;
            }
            case libvlc_MediaPlayerVout:
                if (libvlc_media_player_has_vout(mp) > 0) ApplyAspect();
                break;
            case libvlc_MediaPlayerPaused:
                Notify(PlayerState::Paused);
                break;
            case libvlc_MediaPlayerStopped:
                Notify(PlayerState::Stopped);
                break;
            case libvlc_MediaPlayerEndReached:
                Notify(PlayerState::Ended);
                break;
            case libvlc_MediaPlayerEncounteredError:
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
}

Player::~Player() {
    Core& c = *core_;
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
    c.DropStill();  // a new input selects its own tracks
    libvlc_media_t* media = libvlc_media_new_path(c.instance, path.c_str());
    if (!media) return;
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
    c.ReturnVideo(libvlc_media_player_get_time(c.mp));
    c.still_failures = 0;
    c.pending_picture.reset();
    libvlc_media_player_play(c.mp);
}

void Player::Pause() {
    if (core_->mp) libvlc_media_player_set_pause(core_->mp, 1);
}

void Player::Stop() {
    Core& c = *core_;
    if (!c.mp) return;
    c.DropStill();
    libvlc_media_player_stop(c.mp);
}

PlayerState Player::State() const {
    if (!core_->mp) return PlayerState::Other;
    return FromVlc(libvlc_media_player_get_state(core_->mp));
}

int64_t Player::Time() const { return core_->mp ? libvlc_media_player_get_time(core_->mp) : -1; }

int64_t Player::Length() const {
    return core_->mp ? libvlc_media_player_get_length(core_->mp) : -1;
}

double Player::Position() const {
    return core_->mp ? libvlc_media_player_get_position(core_->mp) : 0.0;
}

void Player::SetTime(int64_t ms) {
    Core& c = *core_;
    if (!c.mp) return;
    c.still_failures = 0;
    if (c.pending_picture) {
        c.pending_picture = ms;
        libvlc_media_player_set_time(c.mp, ms);
        return;
    }
    if (c.ReturnVideo(ms)) {
        c.pending_picture = ms;
        PostToMainThread([weak = c.self] {
            if (std::shared_ptr<Core> core = weak.lock()) core->DrawPendingPicture();
        });
        return;
    }
    libvlc_media_player_set_time(c.mp, ms);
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
    if (core_->mp) libvlc_audio_set_mute(core_->mp, mute ? 1 : 0);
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

bool Player::TakeSnapshot(const std::filesystem::path& png) {
    std::error_code ec;
    std::filesystem::remove(png, ec);
    if (const PlayerStill* still = Still()) {
        std::ofstream(png, std::ios::binary) << still->png;
        if (std::filesystem::file_size(png, ec) == still->png.size() && !ec) return true;
        std::filesystem::remove(png, ec);
        return false;
    }
    unsigned width = 0, height = 0;
    if (!VideoSize(&width, &height)) return false;
    if (libvlc_video_take_snapshot(core_->mp, 0, png.c_str(), width, height) != 0 ||
        std::filesystem::file_size(png, ec) == 0 || ec) {
        std::filesystem::remove(png, ec);
        return false;
    }
    return true;
}

bool Player::KeepStill() {
    Core& c = *core_;
    if (!c.mp || c.still || c.pending_picture || State() != PlayerState::Paused || !HasVideo())
        return false;
    const int64_t time = Time();
    if (time != c.still_failed_at) c.still_failures = 0;
    if (c.still_failures >= kStillTries) return false;
    std::optional<std::string> png = SnapshotPng(c.mp, 0, 0);
    const int track = libvlc_video_get_track(c.mp);
    if (!png || track < 0 || libvlc_video_set_track(c.mp, -1) != 0) {
        c.still_failed_at = time;
        ++c.still_failures;
        return false;
    }
    PlayerStill still;
    still.png = std::move(*png);
    PngSize(still.png, &still.width, &still.height);
    still.serial = ++c.still_serial;
    c.still = std::move(still);
    c.still_track = track;
    return true;
}

const PlayerStill* Player::Still() const { return core_->still ? &*core_->still : nullptr; }

std::string Player::Aspect() const { return core_->aspect.value_or(std::string()); }

void Player::SetStateListener(std::function<void(PlayerState)> listener) {
    core_->listener = std::move(listener);
}

libvlc_instance_t* Player::Instance() const { return core_->instance; }
libvlc_media_player_t* Player::Handle() const { return core_->mp; }

}  // namespace vz
