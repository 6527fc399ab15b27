// Answers every message box shown while it exists with OK, keeping its text, instead of showing
// it; other modal dialogs show as usual. Main thread.
#pragma once

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <string>
#include <vector>

namespace vz::testing_support {

class MessageBoxes : public wxModalDialogHook {
  public:
    MessageBoxes() { Register(); }
    ~MessageBoxes() override { Unregister(); }
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    std::vector<std::string> texts;

  protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box) return wxID_NONE;
        texts.push_back(std::string(box->GetMessage().utf8_str()));
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace vz::testing_support
