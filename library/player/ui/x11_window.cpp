/*
 * Gives the X window id of a wx window's GTK widget, realizing the widget first so its GDK window
 * exists; returns 0 when there is no window, no widget or no X11 GDK window.
 */
#include "library/player/ui/x11_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>

namespace vz {

uint32_t X11WindowId(wxWindow* window) {
    if (!window) return 0;
    GtkWidget* widget = window->GetHandle();
    if (!widget) return 0;
    gtk_widget_realize(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return 0;
    return static_cast<uint32_t>(gdk_x11_window_get_xid(gdk));
}

}  // namespace vz
