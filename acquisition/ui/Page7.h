// Page7: the modal "download by page address" dialog. It fills its address box from the clipboard
// (a 500 ms timer on the main thread: GTK's clipboard belongs to the main thread), runs the
// page-address tool on a ResolveUrlThread when Download is pressed, and on success hands the
// addresses back through hand_back and ends with wxID_OK. A failed run shows the error box and
// the dialog stays. Esc or closing ends with wxID_CANCEL, stops the tool and hands nothing back.
// Main thread only; the worker's answer arrives through PostToMainThread.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/iconbndl.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>

#include "acquisition/page_address.h"

namespace vz {

// Control ids of the dialog.
enum : int {
    IDC_PAGE7_OK = 1001,
    IDC_PAGE7_URL = 1002,
    IDC_PAGE7_PROGRESS = 1174,
    IDC_PAGE7_GROUP = 1187,
};

// What a successful run hands back.
struct ResolvedPage {
    std::string pageUrl;    // the address as typed, trimmed
    std::string mediaUrl;   // the media address the tool printed
    std::string extension;  // with its dot, from the tool
};

class Page7 : public wxDialog {
  public:
    using HandBack = std::function<void(const ResolvedPage&)>;
    using ErrorBox = std::function<void(wxWindow* parent, const std::string& text)>;

    // hand_back runs on the main thread just before the dialog ends with wxID_OK.
    Page7(wxWindow* parent, const wxIconBundle& icons, HandBack hand_back);
    ~Page7() override;

    // The error box; a modal message box unless replaced (tests).
    void SetErrorBox(ErrorBox box) { m_errorBox = std::move(box); }

    // Button 1001 (and Enter): starts the tool on the address in the box.
    void OnDownloadClicked();
    // Esc, the close button and a successful run end here.
    void OnOK();
    void OnCancel();

    bool IsResolving() const { return m_resolver != nullptr; }
    wxTextCtrl* AddressBox() const { return m_edit; }
    wxGauge* Progress() const { return m_progress; }
    wxButton* DownloadButton() const { return m_button; }
    wxStaticBox* GroupBox() const { return m_group; }

  private:
    void OnClipboardTimer();  // ClipboardWatchThread: one poll
    void OnResolved(const PageAddressAnswer& answer);
    void ShowResolving(bool resolving);
    // Stops the clipboard poll, the marquee and the tool, and joins the worker.
    void StopThreads();

    wxStaticBox* m_group = nullptr;
    wxTextCtrl* m_edit = nullptr;
    wxGauge* m_progress = nullptr;
    wxButton* m_button = nullptr;
    wxTimer m_clipboardTimer;
    wxTimer m_marqueeTimer;
    // The clipboard text last put into the box: a later poll sets the box only when the clipboard
    // holds something else, so an edit of the pasted address stays.
    wxString m_lastClipboardText;
    std::unique_ptr<ResolveUrlThread> m_resolver;
    std::string m_resolvingAddress;
    // What the worker's posted answer reaches the dialog by; empty once the dialog is gone.
    std::shared_ptr<wxWeakRef<Page7>> m_self;
    HandBack m_handBack;
    ErrorBox m_errorBox;
};

}  // namespace vz
