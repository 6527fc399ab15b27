// The Burner program: wx starts the application object, which runs the burner dialog.
#include <wx/app.h>

#include "burner/ui/CBurnCDApp.h"

int main(int argc, char** argv) {
    wxApp::SetInstance(new CBurnCDApp());
    return wxEntry(argc, argv);
}
