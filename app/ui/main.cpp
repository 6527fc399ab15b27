// The main program's entry: X11 set-up that must come before any toolkit call, then wx.
#include <X11/Xlib.h>

#include <cstdlib>

#include "app/ui/CMyProjApp.h"
#include "platform/signals.h"

wxIMPLEMENT_APP_NO_MAIN(vz::CMyProjApp);

int main(int argc, char** argv) {
    // First of all: a write past the file-size limit fails ("Disk full") rather than ending us.
    vz::IgnoreFileSizeSignal();
    // The player draws into native X11 windows, and libvlc calls Xlib from its own threads.
    ::setenv("GDK_BACKEND", "x11", 1);
    XInitThreads();
    const int code = wxEntry(argc, argv);
    if (code == -1 && vz::StartEndedSilently()) return 0;
    return code;
}
