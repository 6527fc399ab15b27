// The tray icon's balloon as a desktop notification (libnotify). One notification serves every
// balloon: a new one replaces the one still showing, as the tray icon shows one balloon at a time.
// A click on the balloon (the desktop's "default" action) calls on_click.
//
// Threads: main thread only. The desktop's answers arrive through GLib's main loop, which the
// window system runs on the main thread.
#pragma once

#include <functional>
#include <string>

typedef struct _NotifyNotification NotifyNotification;

namespace vz {

class TrayBalloon {
  public:
    explicit TrayBalloon(std::function<void()> on_click);
    ~TrayBalloon();
    TrayBalloon(const TrayBalloon&) = delete;
    TrayBalloon& operator=(const TrayBalloon&) = delete;

    // Shows the balloon with the title and text, replacing the one before. False when no
    // notification service took it (none runs, or no session bus): nothing shows then.
    bool Show(const std::string& title, const std::string& text);

  private:
    static void OnAction(NotifyNotification* notification, char* action, void* self);

    std::function<void()> on_click_;
    NotifyNotification* notification_ = nullptr;
};

}  // namespace vz
