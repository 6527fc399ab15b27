#include "shell/ui/tray_balloon.h"

#include <libnotify/notify.h>

#include <cstring>

#include "common/texts/ui_texts.h"

namespace vz {

namespace {

constexpr const char* kIcon = "dialog-information";
// The action a notification service invokes for a click on the notification itself.
constexpr const char* kClickAction = "default";

}  // namespace

TrayBalloon::TrayBalloon(std::function<void()> on_click) : on_click_(std::move(on_click)) {}

TrayBalloon::~TrayBalloon() {
    if (!notification_) return;
    // The service may still answer for a balloon on screen: nothing of this object is called then.
    notify_notification_clear_actions(notification_);
    g_object_unref(notification_);
}

bool TrayBalloon::Show(const std::string& title, const std::string& text) {
    if (!notify_is_initted() && !notify_init("Vezudidirez")) return false;
    if (!notification_) {
        notification_ = notify_notification_new(title.c_str(), text.c_str(), kIcon);
        if (!notification_) return false;
        notify_notification_set_urgency(notification_, NOTIFY_URGENCY_LOW);
        notify_notification_set_timeout(notification_, NOTIFY_EXPIRES_DEFAULT);
        // Services that show actions as buttons do not show the default one; its label names
        // what a click does, for those that read it out.
        const UiTextTable& texts = Texts();
        const std::string label = texts.m_strTrayShow + texts.m_strAppTitle;
        notify_notification_add_action(notification_, kClickAction, label.c_str(),
                                       &TrayBalloon::OnAction, this, nullptr);
    } else {
        notify_notification_update(notification_, title.c_str(), text.c_str(), kIcon);
    }
    return notify_notification_show(notification_, nullptr);
}

void TrayBalloon::OnAction(NotifyNotification*, char* action, void* self) {
    auto* balloon = static_cast<TrayBalloon*>(self);
    if (action && std::strcmp(action, kClickAction) == 0 && balloon->on_click_)
        balloon->on_click_();
}

}  // namespace vz
