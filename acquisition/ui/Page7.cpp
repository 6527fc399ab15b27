/*
 * A dialog that takes a page address, typed or picked up from the clipboard by a half-second poll,
 * and runs a resolver thread on it. When the answer is usable, it hands back the address, media
 * URL and extension and closes. While it resolves, a pulsing gauge takes the edit box's place and
 * the button is disabled. The answer is posted to the main thread through a weak reference, so it
 * finds nothing once the dialog is gone. Esc, the close box and success all stop both timers and
 * end any running resolver first.
 */
#include "acquisition/ui/Page7.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/msgdlg.h>

#include <utility>

#include "common/texts/ui_texts.h"
#include "common/ui/wx_text.h"
#include "platform/main_thread.h"

namespace vz {
namespace {

enum : int { kClipboardTimerId = 1, kMarqueeTimerId = 2 };
constexpr int kClipboardPollMs = 500;
constexpr int kMarqueeMs = 10;

bool BeginsWithHttp(const wxString& text) {
    return text.StartsWith("http:") || text.StartsWith("https:");
}

}  // namespace

// The error box defaults to a modal message box; with an empty hand-back, a usable answer only
// closes the dialog.
Page7::Page7(wxWindow* parent, const wxIconBundle& icons, HandBack hand_back)
    : wxDialog(parent, wxID_ANY, Wx(Texts().m_strDownloadByUrlCaption)),
      m_self(std::make_shared<wxWeakRef<Page7>>(this)),
      m_handBack(std::move(hand_back)),
      m_errorBox([](wxWindow* owner, const std::string& text) {
          wxMessageBox(Wx(text), Wx(Texts().m_strAppTitle), wxOK, owner);
      }) {
    const UiTextTable& t = Texts();
    SetIcons(icons);
    // The layout in dialog units, so it follows the font as the designed 418 x 34 template does.
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(size(418, 34));
    m_group = new wxStaticBox(this, IDC_PAGE7_GROUP, Wx(t.m_strDownloadByUrlPrompt), at(4, 1),
                              size(410, 31));
    m_edit = new wxTextCtrl(this, IDC_PAGE7_URL, "", at(10, 13), size(340, 13));
    // The gauge has the edit box's place and size; ShowResolving swaps the two.
    m_progress = new wxGauge(this, IDC_PAGE7_PROGRESS, 100, at(10, 13), size(340, 13),
                             wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_progress->SetCanFocus(true);
    m_progress->Hide();
    m_button =
        new wxButton(this, IDC_PAGE7_OK, Wx(t.m_strDownloadButton), at(356, 12), size(52, 15));
    m_button->SetDefault();

    SetBackgroundColour(*wxWHITE);
    for (wxWindow* child : GetChildren()) child->SetBackgroundColour(*wxWHITE);

    m_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDownloadClicked(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE) {
            OnCancel();
        } else {
            e.Skip();
        }
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });

    m_clipboardTimer.SetOwner(this, kClipboardTimerId);
    m_marqueeTimer.SetOwner(this, kMarqueeTimerId);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnClipboardTimer(); }, kClipboardTimerId);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { m_progress->Pulse(); }, kMarqueeTimerId);
    m_clipboardTimer.Start(kClipboardPollMs);
    CentreOnParent();
}

Page7::~Page7() { StopThreads(); }

void Page7::OnClipboardTimer() {
    // While another program holds the clipboard this tick is skipped, and the next poll tries
    // again.
    if (!wxTheClipboard->Open()) return;
    wxString text;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) text = data.GetText();
    }
    wxTheClipboard->Close();
    // Only a new http: or https: text replaces the box, so a user's edit is not overwritten on
    // every poll by the same clipboard content.
    if (!BeginsWithHttp(text) || text == m_lastClipboardText) return;
    m_lastClipboardText = text;
    // Copied addresses often end in a line end, which a single-line box would show.
    m_edit->ChangeValue(Wx(TrimPageAddress(Utf8(text))));
}

void Page7::OnDownloadClicked() {
    // One resolve at a time; the button is also disabled while it runs.
    if (m_resolver) return;
    m_resolvingAddress = TrimPageAddress(Utf8(m_edit->GetValue()));
    ShowResolving(true);
    const std::shared_ptr<wxWeakRef<Page7>> self = m_self;
    m_resolver = std::make_unique<ResolveUrlThread>(
        PageAddressCommand(m_resolvingAddress), [self](PageAddressAnswer answer) {
            PostToMainThread([self, answer = std::move(answer)] {
                // The weak reference is null once the dialog is destroyed, so a late answer is
                // dropped.
                if (Page7* dialog = self->get()) dialog->OnResolved(answer);
            });
        });
}

void Page7::OnResolved(const PageAddressAnswer& answer) {
    // An answer of a run that was stopped meanwhile (the dialog was closed) is not ours.
    if (!m_resolver) return;
    // Joined and dropped before the outcome is handled, so the StopThreads in OnOK finds no
    // resolver to kill.
    m_resolver->Join();
    m_resolver.reset();
    ShowResolving(false);
    if (answer.Usable()) {
        if (m_handBack) m_handBack({m_resolvingAddress, answer.mediaUrl, answer.extension});
        OnOK();
        return;
    }
    // On an unusable answer the dialog stays open with the box shown again, so the user can retry.
    if (m_errorBox) m_errorBox(this, Texts().m_strDownloadByUrlError);
}

void Page7::ShowResolving(bool resolving) {
    m_button->Enable(!resolving);
    m_edit->Show(!resolving);
    m_progress->Show(resolving);
    // With the box hidden and the button disabled no other control can hold the focus, and
    // without a focused control GTK hands Esc to no one.
    if (resolving) m_progress->SetFocus();
    if (resolving) {
        m_progress->Pulse();
        m_marqueeTimer.Start(kMarqueeMs);
    } else {
        m_marqueeTimer.Stop();
        m_progress->SetValue(0);
        m_edit->SetFocus();
    }
}

void Page7::StopThreads() {
    m_clipboardTimer.Stop();
    m_marqueeTimer.Stop();
    if (m_resolver) {
        // The process is killed before the join, so the join does not wait for the resolve to run
        // to its end.
        m_resolver->KillYoutubeDlProcess();
        m_resolver->Join();
        m_resolver.reset();
    }
}

void Page7::OnOK() {
    StopThreads();
    // Works shown either way: modeless, the dialog is only hidden, with the return code set for
    // its owner to read.
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}

void Page7::OnCancel() {
    StopThreads();
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    } else {
        SetReturnCode(wxID_CANCEL);
        Hide();
    }
}

}  // namespace vz
