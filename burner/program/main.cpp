// The Burner program: one copy per user; wx runs the application object and its dialog.
#include <wx/app.h>

#include "burner/ui/CBurnCDApp.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
    // An image past the file-size limit fails its write with the reason instead of ending Burner.
    vz::IgnoreFileSizeSignal();
    CBurnCDApp::HoldTerminationSignal();
    if (!CBurnCDApp::IsFirstBurnerInstance()) return 0;
    return wxEntry(argc, argv);
}
