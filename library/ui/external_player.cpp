/*
 * Opens a file in the desktop's own application through GIO. It queries the file's content type
 * and launches the default application for it; when there is none, it runs GTK's modal application
 * chooser and launches whatever the user picks. GPtr releases each GObject reference on every
 * return path.
 */
#include "library/ui/external_player.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

namespace vz {

namespace {

// The deleter skips null, so a failed GIO call can be held in a GPtr without a check.
template <class T>
struct GUnref {
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

bool Launch(GAppInfo* app, GFile* file) {
    // A one-node GList on the stack with zeroed links, so nothing needs freeing afterwards.
    GList files{};
    files.data = file;
    GError* error = nullptr;
    const bool ok = g_app_info_launch(app, &files, nullptr, &error);
    // Only success or failure is reported; the error's message is dropped.
    if (error) g_error_free(error);
    return ok;
}

}  // namespace

bool OpenInDesktopPlayer(wxWindow* parent, const std::filesystem::path& path) {
    if (path.empty()) return false;
    GPtr<GFile> file(g_file_new_for_path(path.c_str()));
    // xdg-open reports success even when it found no application; GIO says whether there is one.
    GPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                           G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    // A failed query leaves info null and goes straight to the chooser.
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (type) {
        GPtr<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
        if (app) return Launch(app.get(), file.get());
    }
    // The chooser is made transient for parent's top-level GTK window, so it stays modal over it.
    GtkWindow* owner = parent ? GTK_WINDOW(gtk_widget_get_toplevel(parent->GetHandle())) : nullptr;
    GtkWidget* chooser = gtk_app_chooser_dialog_new(owner, GTK_DIALOG_MODAL, file.get());
    bool started = false;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_OK) {
        GPtr<GAppInfo> app(gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(chooser)));
        if (app) started = Launch(app.get(), file.get());
    }
    // The dialog is destroyed after every response, including a cancel.
    gtk_widget_destroy(chooser);
    return started;
}

}  // namespace vz
