// CMyProjApp: the application object of the main program. It holds the UI text table, runs the
// start-up in its fixed order and shows the main window. The one object is theApp().
#pragma once

#include <wx/app.h>

#include <memory>
#include <string>

#include "common/texts/ui_texts.h"

namespace vz {

class SingleInstanceGuard;

class CMyProjApp : public wxApp, public UiTextTable {
  public:
    CMyProjApp();
    ~CMyProjApp() override;

    // The start-up; false ends the program before any window exists, silently (exit code 0).
    bool OnInit() override;
    int OnExit() override;

    std::string m_strLanguage;

  private:
    std::unique_ptr<SingleInstanceGuard> m_guard;
};

// Whether the start-up ended the program on purpose before the main window (no settings key,
// another copy running): wx then reports -1, but the program ends with exit code 0.
bool StartEndedSilently();

}  // namespace vz

wxDECLARE_APP(vz::CMyProjApp);

namespace vz {
// The application object (wx creates and deletes it).
inline CMyProjApp& theApp() { return wxGetApp(); }
}  // namespace vz
