// The Burner program: one copy per user; wx runs the application object and its dialog.
#include <wx/app.h>

#include "burner/ui/CBurnCDApp.h"

int main(int argc, char** argv) {
    CBurnCDApp::HoldTerminationSignal();
    if (!CBurnCDApp::IsFirstBurnerInstance()) return 0;
    return wxEntry(argc, argv);
}
