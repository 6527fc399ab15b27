#include "library/player/player.h"

#include <vlc/vlc.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>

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
    const char* const args[] = {"-I", "dummy", "--ignore-config", "--no-video-title-show"};
    core_->instance = libvlc_new(4, args);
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
    if (core_->mp) libvlc_media_player_play(core_->mp);
}

void Player::Pause() {
    if (core_->mp) libvlc_media_player_set_pause(core_->mp, 1);
}

void Player::Stop() {
    if (core_->mp) libvlc_media_player_stop(core_->mp);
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
    if (core_->mp) libvlc_media_player_set_time(core_->mp, ms);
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
    unsigned w = 0, h = 0;
    if (libvlc_video_get_size(core_->mp, 0, &w, &h) != 0 || w == 0 || h == 0) return false;
    *width = w;
    *height = h;
    return true;
}

bool Player::TakeSnapshot(const std::filesystem::path& png) {
    std::error_code ec;
    std::filesystem::remove(png, ec);
    unsigned width = 0, height = 0;
    if (!VideoSize(&width, &height)) return false;
    if (libvlc_video_take_snapshot(core_->mp, 0, png.c_str(), width, height) != 0 ||
        std::filesystem::file_size(png, ec) == 0 || ec) {
        std::filesystem::remove(png, ec);
        return false;
    }
    return true;
}

void Player::SetStateListener(std::function<void(PlayerState)> listener) {
    core_->listener = std::move(listener);
}

libvlc_instance_t* Player::Instance() const { return core_->instance; }
libvlc_media_player_t* Player::Handle() const { return core_->mp; }

}  // namespace vz
