#include "acquisition/ui/Page6.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <ctime>

#include "common/texts/ui_texts.h"
#include "common/ui/wx_text.h"
#include "platform/main_thread.h"

namespace vz {

Page6::Page6(wxWindow* parent, std::filesystem::path records_folder,
             std::vector<std::filesystem::path> tools)
    : wxDialog(parent, wxID_ANY, Wx(Texts().m_strAudioRecorderCaption), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      m_brush(*wxWHITE),
      m_recordsFolder(std::move(records_folder)),
      m_tools(std::move(tools)) {
    const UiTextTable& texts = Texts();
    SetBackgroundColour(*wxWHITE);
    // The dialog template's size and places, in dialog units.
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxSize(x, y)); };
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    SetClientSize(du(274, 100));

    m_group =
        new wxStaticBox(this, IDC_PAGE6_GROUP, Wx(texts.m_strChooseDevice), at(7, 4), du(260, 66));
    m_listDevices = new wxListCtrl(this, IDC_PAGE6_DEVICES, at(14, 15), du(246, 49),
                                   wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SIMPLE);
    m_listDevices->InsertColumn(0, Wx(texts.m_strDeviceListColumn), wxLIST_FORMAT_LEFT, 370);
    m_listDevices->EnableCheckBoxes(true);
    m_formatLabel = new wxStaticText(this, IDC_PAGE6_FORMAT_LABEL, Wx(texts.m_strRecordFormatLabel),
                                     at(9, 80), du(85, 10));
    m_comboFormat = new wxChoice(this, IDC_PAGE6_FORMAT, at(95, 77), du(50, 14));
    m_comboFormat->Append("MP3");
    m_comboFormat->Append("WAV");
    m_comboFormat->SetSelection(0);
    m_button = new wxButton(this, IDC_PAGE6_RECORD, Wx(texts.m_strStartRecording), at(167, 76),
                            du(100, 16));
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_group, m_formatLabel, m_listDevices})
        w->SetBackgroundColour(*wxWHITE);
    // Start waits for the device list, so that an empty list means there are no devices.
    m_button->Disable();

    m_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRecordClicked(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    // Esc closes as the close box does, whichever control has the focus: the window has no
    // Cancel button for wx to press on its behalf.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE && e.GetModifiers() == wxMOD_NONE) {
            OnCancel();
        } else {
            e.Skip();
        }
    });

    // ffmpeg takes a moment to list the devices: it does so on a worker.
    m_lister = std::thread([self = m_self, tools = m_tools] {
        std::vector<AudioDevice> devices = ListAudioDevices(tools);
        PostToMainThread([self, devices = std::move(devices)]() mutable {
            if (Page6* window = *self) window->ShowDevices(std::move(devices));
        });
    });
}

Page6::~Page6() {
    *m_self = nullptr;
    if (m_recording) m_recording->Close();
    if (m_lister.joinable()) m_lister.join();
}

void Page6::ShowDevices(std::vector<AudioDevice> devices) {
    m_devices = std::move(devices);
    m_listDevices->DeleteAllItems();
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        const AudioDevice& d = m_devices[i];
        const long row = m_listDevices->InsertItem(
            static_cast<long>(i), Wx(d.description.empty() ? d.name : d.description));
        if (d.ticked) m_listDevices->CheckItem(row, true);
    }
    m_listed = true;
    m_button->Enable();
}

std::string Page6::DeviceName(long row) const {
    return row >= 0 && row < static_cast<long>(m_devices.size()) ? m_devices[row].name
                                                                 : std::string();
}

void Page6::Message(const std::string& text) {
    if (m_messageBox)
        m_messageBox(this, text);
    else
        wxMessageBox(Wx(text), Wx(Texts().m_strAppTitle), wxOK, this);
}

void Page6::OnRecordClicked() {
    const UiTextTable& texts = Texts();
    if (m_recording) {
        // Stop: ffmpeg finishes the file; the window is idle again once it has ended.
        m_button->Disable();
        m_recording->Stop();
        return;
    }
    if (m_listDevices->GetItemCount() == 0) {
        Message(texts.m_strNoAudioDevices);
        return;
    }
    std::vector<std::string> sources;
    for (long row = 0; row < m_listDevices->GetItemCount(); ++row)
        if (m_listDevices->IsItemChecked(row)) sources.push_back(DeviceName(row));
    if (sources.empty()) {
        Message(texts.m_strSelectDevice);
        return;
    }
    const std::string format(m_comboFormat->GetStringSelection().utf8_str());
    const std::filesystem::path output =
        AudioRecordPath(m_recordsFolder, std::time(nullptr), format);

    AudioRecording::Events events;
    events.progress = [self = m_self](const std::string& caption) {
        PostToMainThread([self, caption] {
            if (Page6* window = *self; window && window->m_recording) window->SetTitle(Wx(caption));
        });
    };
    events.ended = [self = m_self](bool by_stop, const std::string& last_line) {
        PostToMainThread([self, by_stop, last_line] {
            if (Page6* window = *self) window->OnRecordingEnded(by_stop, last_line);
        });
    };
    std::string error;
    m_recording = AudioRecording::Start(sources, output, m_tools, std::move(events), &error);
    if (!m_recording) {
        Message(texts.m_strRecordingEnded + error);
        return;
    }
    SetTitle("REC..00:00");
    m_button->SetLabel(Wx(texts.m_strStop));
}

void Page6::OnRecordingEnded(bool by_stop, const std::string& last_line) {
    if (!m_recording) return;
    m_recording->Close();  // its threads have done their work; this only joins them
    m_recording.reset();
    ShowIdle();
    // ffmpeg stopped on its own (a device went away, the sound server ended): say so.
    if (!by_stop) Message(Texts().m_strRecordingEnded + last_line);
}

void Page6::ShowIdle() {
    const UiTextTable& texts = Texts();
    SetTitle(Wx(texts.m_strAudioRecorderCaption));
    m_button->SetLabel(Wx(texts.m_strStartRecording));
    m_button->Enable();
}

void Page6::OnCancel() {
    // A running recording ends first: ffmpeg finishes the file and no report reaches the window
    // after this.
    if (m_recording) {
        m_recording->Close();
        m_recording.reset();
    }
    *m_self = nullptr;  // reports still on their way find no window
    Hide();
    Destroy();
}

}  // namespace vz
