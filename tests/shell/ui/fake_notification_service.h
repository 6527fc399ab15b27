// A desktop notification service for window tests: a private D-Bus session bus (dbus-daemon with a
// configuration of its own, listening on a socket in a temporary folder) and, on it, a service
// named org.freedesktop.Notifications that records each Notify call and can send the signals a
// real service sends when the user clicks a notification. Construct it before the code under test
// first talks to the session bus: it points DBUS_SESSION_BUS_ADDRESS at its bus.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace vz::testing_support {

// The constructor writes the bus configuration, starts dbus-daemon, waits for its socket, sets the
// environment, then starts the service thread and waits for Serve to report. The destructor stops
// these in reverse order. mutex_ guards every field shared with the service thread: started_,
// owned_, stop_, loop_, connection_, last_id_ and notifications_.
class FakeNotificationService {
  public:
    struct Notification {
        // Set by the service: the replaced id when replaces_id is non-zero, otherwise the next
        // number counting up from 1.
        uint32_t id = 0;
        uint32_t replaces_id = 0;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;  // key, label, key, label ...
    };

    FakeNotificationService() {
        const std::filesystem::path config = dir_ / "bus.conf";
        const std::filesystem::path socket = dir_ / "bus";
        // The default policy lets any connection send to any destination, eavesdrop, and own any
        // name, so both the program under test and this service can use the bus without further
        // rules.
        testing::WriteFile(config,
                           "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\" \"http://www.freedesktop.org/"
                           "standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path=" +
                               socket.string() +
                               "</listen><auth>EXTERNAL</auth>"
                               "<policy context=\"default\"><allow send_destination=\"*\" "
                               "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                               "<allow own=\"*\"/></policy></busconfig>\n");
        ProcessSpec spec;
        spec.argv = {"dbus-daemon", "--nofork", "--config-file=" + config.string()};
        daemon_ = ChildProcess::Start(spec);
        // If dbus-daemon cannot start, no address is set and no service thread runs, so Ok stays
        // false.
        if (!daemon_) return;
        ChildProcess* daemon = daemon_.get();
        // The daemon's output is read and dropped on a thread of its own, so the daemon never
        // waits on a full pipe.
        reader_ = std::thread([daemon] { daemon->ReadOutput([](std::string_view) {}); });
        // Polls every 20 ms, for at most 20 s, until the daemon has created its socket.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        address_ = "unix:path=" + socket.string();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        // The process's own session bus connection (the one libnotify uses) would end the process
        // when this bus goes at the end of the test.
        session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // Because DBUS_SESSION_BUS_ADDRESS was set just before, the shared session connection is
        // opened to this bus, provided nothing in the process had opened one earlier.
        if (session_) g_dbus_connection_set_exit_on_close(session_, FALSE);
        service_ = std::thread([this] { Serve(); });
        std::unique_lock lock(mutex_);
        // Waits at most 20 s for Serve to own the name, lose it, or give up without a connection.
        // Each of these outcomes sets started_.
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return started_; });
    }

    ~FakeNotificationService() {
        {
            std::lock_guard lock(mutex_);
            // stop_ lets Serve skip running the loop if it has not started it yet. The service
            // thread is joined before the daemon gets SIGTERM with a 2 s limit, and the output
            // reader is joined after that.
            if (loop_) g_main_loop_quit(loop_);
            stop_ = true;
        }
        if (service_.joinable()) service_.join();
        if (daemon_) daemon_->Stop(SIGTERM, std::chrono::milliseconds(2000));
        if (reader_.joinable()) reader_.join();
        if (session_) g_object_unref(session_);
    }
    FakeNotificationService(const FakeNotificationService&) = delete;
    FakeNotificationService& operator=(const FakeNotificationService&) = delete;

    // Whether the service holds its name on the bus.
    bool Ok() {
        std::lock_guard lock(mutex_);
        return owned_;
    }

    std::vector<Notification> Notifications() {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the caller can read it while the service thread keeps appending.
        return notifications_;
    }

    // What a service sends when the user clicks the notification (action "default") or one of
    // its buttons.
    void InvokeAction(uint32_t id, const std::string& action) {
        GDBusConnection* connection = nullptr;
        {
            std::lock_guard lock(mutex_);
            connection = connection_;
        }
        // Does nothing until Serve has connected. The signal has no destination, so it goes out as
        // a broadcast from the service's object path. The flush waits until the signal has been
        // written, so a caller can pump right after.
        if (!connection) return;
        g_dbus_connection_emit_signal(connection, nullptr, kPath, kInterface, "ActionInvoked",
                                      g_variant_new("(us)", id, action.c_str()), nullptr);
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    }

  private:
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    // Introspection data for the notification interface: four methods and two signals. Serve
    // registers the first interface parsed from it, and OnCall answers its methods.
    static constexpr const char* kXml =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
        "<arg type='u' direction='out'/></method>"
        "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/></method>"
        "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
        "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
        "</interface></node>";

    // Runs on the service thread with a main context of its own, pushed as the thread default so
    // that the object's calls and the name callbacks are dispatched by this thread's loop. It
    // connects by address as a message-bus client, registers the object, asks for the name, and
    // publishes the loop and the connection under the lock. It then runs until the destructor
    // quits the loop, and tears everything down.
    void Serve() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
        guint owner = 0;
        if (connection && node) {
            // Static because the vtable must outlive the registration. Only method calls are
            // handled: there is no property getter or setter.
            static const GDBusInterfaceVTable vtable = {
                &FakeNotificationService::OnCall, nullptr, nullptr, {}};
            g_dbus_connection_register_object(connection, kPath, node->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
            // Acquiring the name sets both owned_ and started_, while losing it sets only
            // started_. Either way the constructor's wait ends, and Ok tells which outcome
            // happened.
            owner = g_bus_own_name_on_connection(
                connection, kInterface, G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer self) {
                    auto* service = static_cast<FakeNotificationService*>(self);
                    std::lock_guard lock(service->mutex_);
                    service->owned_ = true;
                    service->started_ = true;
                    service->changed_.notify_all();
                },
                [](GDBusConnection*, const gchar*, gpointer self) {
                    auto* service = static_cast<FakeNotificationService*>(self);
                    std::lock_guard lock(service->mutex_);
                    service->started_ = true;
                    service->changed_.notify_all();
                },
                this, nullptr);
        }
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        bool stop;
        {
            std::lock_guard lock(mutex_);
            connection_ = connection;
            loop_ = loop;
            // Without a connection or interface data the name is never requested, so started_ is
            // set here to release the constructor.
            if (!connection || !node) {
                started_ = true;
                changed_.notify_all();
            }
            stop = stop_;
        }
        // If stop_ was already set, the loop never runs and teardown follows at once.
        if (!stop) g_main_loop_run(loop);
        {
            // The fields are cleared under the lock before the objects are freed, so InvokeAction
            // and the destructor no longer reach them through these fields.
            std::lock_guard lock(mutex_);
            loop_ = nullptr;
            connection_ = nullptr;
        }
        // Teardown runs in the reverse order of setup: give up the name, free the loop and the
        // interface data, close the connection, then pop and free the context.
        if (owner) g_bus_unown_name(owner);
        g_main_loop_unref(loop);
        if (node) g_dbus_node_info_unref(node);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // GetCapabilities advertises "actions" and "body", GetServerInformation returns fixed strings,
    // and CloseNotification only replies. Notify records the call and returns its id. Any other
    // method gets an UnknownMethod error.
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer self) {
        auto* service = static_cast<FakeNotificationService*>(self);
        const std::string name = method;
        if (name == "GetCapabilities") {
            const gchar* caps[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(^as)", const_cast<gchar**>(caps)));
        } else if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ssss)", "fake", "vz-tests", "1", "1.2"));
        } else if (name == "CloseNotification") {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else if (name == "Notify") {
            const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            guint32 replaces = 0;
            GVariantIter* actions = nullptr;
            GVariant* hints = nullptr;
            gint32 timeout = 0;
            // The "&s" formats borrow strings from parameters, so they are copied into n before
            // the call returns. The actions iterator and the hints value are freed right after
            // use.
            g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary,
                          &body, &actions, &hints, &timeout);
            Notification n;
            n.replaces_id = replaces;
            n.summary = summary;
            n.body = body;
            const gchar* action = nullptr;
            while (g_variant_iter_next(actions, "&s", &action)) n.actions.push_back(action);
            g_variant_iter_free(actions);
            g_variant_unref(hints);
            {
                std::lock_guard lock(service->mutex_);
                // A replacing call keeps the id it replaces, while a new one takes the next
                // number. For example, two new calls get 1 and 2, and a call replacing 1 is
                // appended again with id 1. Every call is appended, replacements included.
                n.id = replaces ? replaces : ++service->last_id_;
                service->notifications_.push_back(n);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
        } else {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
        }
    }

    // Declared first, so it is destroyed last, after everything that used its configuration file
    // and socket.
    testing::TempDir dir_;
    std::unique_ptr<ChildProcess> daemon_;
    std::thread reader_;
    std::string address_;
    // Holds the process's shared session connection, with exit-on-close off, until destruction.
    GDBusConnection* session_ = nullptr;
    std::thread service_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool owned_ = false;
    bool stop_ = false;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    uint32_t last_id_ = 0;
    std::vector<Notification> notifications_;
};

}  // namespace vz::testing_support
