// The Burner application: one copy per user ("RivovudevurAZ"); it runs the burner dialog and ends
// when the dialog closes. SIGTERM closes the dialog as the user would, so a running burn is
// cancelled and waited for first.
#pragma once

#include <wx/app.h>

class CBurnCDDlg;

class CBurnCDApp : public wxApp {
  public:
    // Takes the single-instance guard before wx starts. A second copy asks the first to show
    // itself and gets false: it is to end with exit code 0.
    static bool IsFirstBurnerInstance();
    // Keeps SIGTERM from interrupting any thread; OnInit waits for it on a thread of its own.
    // Called first in main, before any thread starts.
    static void HoldTerminationSignal();

    bool OnInit() override;
    int OnExit() override;

    CBurnCDDlg* Dialog() const { return m_dialog; }
    // Brings the dialog to the front (restored, shown, raised).
    void ShowDialog();

  private:
    CBurnCDDlg* m_dialog = nullptr;
};

wxDECLARE_APP(CBurnCDApp);

// The application object.
CBurnCDApp& theBurnerApp();
