/*
 * Runs the burner dialog: it lists recorders, lets the user collect files and folders, shows the
 * capacity for the chosen media size, and starts and cancels a burn. A folder scan and a burn each
 * run on a worker thread of their own, and their results reach the dialog only as tasks posted to
 * the main thread. Each posted task first checks a weak view of m_alive, so it does nothing once
 * the dialog is gone. The burn thread reads the cancel flag directly, under m_cancelLock, and the
 * scan thread reads m_scanStop. While m_burning is set the Burn button acts as Cancel, and a close
 * is put off until the burn's finish report arrives.
 */
#include "burner/ui/CBurnCDDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/iconbndl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <ctime>

#include "burner/dialog_model.h"
#include "burner/ui/CFileListBox.h"
#include "burner/ui/CapacityMeter.h"
#include "common/ui/wx_text.h"
#include "platform/main_thread.h"

namespace {

// A device entry's recorder, owned by the device list.
struct RecorderData : wxClientData {
    // Held as the device entry's client object, so the recorder stays with its entry;
    // OnDeviceChanged and OnBurn reach it through the selected entry.
    explicit RecorderData(std::unique_ptr<vz::IDiscRecorder> r) : recorder(std::move(r)) {}
    std::unique_ptr<vz::IDiscRecorder> recorder;
};

// The burn thread's way to the dialog: every report is posted to the main thread, where it does
// nothing if the dialog is gone; the cancel flag is read directly (it has its own lock).
class DialogReporter : public vz::BurnReporter {
  public:
    // Keeps only a weak view of the dialog's m_alive, so a task posted later can tell whether the
    // dialog still exists.
    DialogReporter(CBurnCDDlg* dialog, std::weak_ptr<bool> alive)
        : m_dialog(dialog), m_alive(std::move(alive)) {}

    void Status(const std::string& text) override {
        Post([text](CBurnCDDlg* d) { d->OnBurnStatus(text); });
    }
    // The record is captured by value because the task runs later on the main thread. The return
    // value (true to go on) comes from the cancel flag at this moment, not from the posted task.
    bool Progress(int action, const vz::BurnProgressRecord& record) override {
        Post([action, record](CBurnCDDlg* d) { d->OnBurnProgress(action, record); });
        return !m_dialog->IsCancelRequested();
    }
    void Finished(vz::HResult code, const std::string& text) override {
        Post([code, text](CBurnCDDlg* d) { d->OnBurnFinished(code, text); });
    }
    bool IsCancelRequested() override { return m_dialog->IsCancelRequested(); }

  private:
    // The pointer and the weak token are captured by value; on the main thread an expired token
    // means the dialog is gone, and the report is dropped without touching it.
    void Post(std::function<void(CBurnCDDlg*)> report) {
        vz::PostToMainThread([dialog = m_dialog, alive = m_alive, report = std::move(report)] {
            if (!alive.expired()) report(dialog);
        });
    }

    CBurnCDDlg* m_dialog;
    std::weak_ptr<bool> m_alive;
};

}  // namespace

CBurnCDDlg::CBurnCDDlg(wxWindow* parent, vz::IDiscLayer& layer)
    : wxDialog(parent, wxID_ANY, "Vezudidirez DVD Burner", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX | wxRESIZE_BORDER),
      m_layer(layer) {
    // Every message box goes through this hook, so ErrorBox and the remove question share one
    // place that shows them.
    m_messageBox = [this](const wxString& text, long style) {
        return wxMessageBox(text, "Burner", style, this);
    };
    // Made before any burn can start; the burn thread uses *m_reporter, which stays valid because
    // StopThreads joins that thread before the members are destroyed.
    m_reporter = std::make_unique<DialogReporter>(this, m_alive);
    CreateControls();

    wxIconBundle icons;
    // Only the sizes the art provider actually returns go into the bundle.
    for (const int size : {16, 32, 48}) {
        const wxIcon icon = wxArtProvider::GetIcon(wxART_CDROM, wxART_OTHER, wxSize(size, size));
        if (icon.IsOk()) icons.AddIcon(icon);
    }
    SetIcons(icons);

    // OnClose may veto the close during a burn; the control handlers are bound by id, so each
    // reacts only to its own control.
    Bind(wxEVT_CLOSE_WINDOW, &CBurnCDDlg::OnClose, this);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnDeviceChanged(); }, IDC_DEVICE);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnMediaTypeChanged(); }, IDC_MEDIA_SIZE);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { OnFileListSelChange(); }, IDC_FILE_LIST);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddFiles(); }, IDC_ADD_FILES);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddFolder(); }, IDC_ADD_FOLDER);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveFiles(); }, IDC_REMOVE_FILES);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBurn(); }, IDC_BURN);
}

// Joins both workers before any member goes. A scan that was still running never reached
// OnFolderScanned, so its busy cursor is ended here.
CBurnCDDlg::~CBurnCDDlg() {
    StopThreads();
    if (m_scanning) wxEndBusyCursor();
}

// Builds the layout once. Sizes go through FromDIP so they scale with the screen's DPI, and the
// controls inside a static box are made with that box as their parent.
void CBurnCDDlg::CreateControls() {
    SetBackgroundColour(*wxWHITE);
    const int gap = FromDIP(8);
    const int small = FromDIP(4);

    // Files to burn, with their buttons and the disc's label.
    auto* files = new wxStaticBoxSizer(
        wxVERTICAL, this, "Files to Burn (select already converted files with DVD profile)");
    wxStaticBox* fbox = files->GetStaticBox();
    auto* list_row = new wxBoxSizer(wxHORIZONTAL);
    // A thin grey frame around the list, as around the other input fields.
    auto* frame = new wxPanel(fbox);
    frame->SetBackgroundColour(wxColour(0xC8, 0xCC, 0xD2));
    m_fileList = new CFileListBox(frame, IDC_FILE_LIST);
    m_fileList->SetMinSize(FromDIP(wxSize(340, 170)));
    auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
    // The one-pixel border lets the panel's grey background show around the list as its frame.
    frame_sizer->Add(m_fileList, 1, wxEXPAND | wxALL, 1);
    frame->SetSizer(frame_sizer);
    list_row->Add(frame, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_addFiles = new wxButton(fbox, IDC_ADD_FILES, "Add Files...");
    m_addFolder = new wxButton(fbox, IDC_ADD_FOLDER, "Add Folder...");
    m_removeFiles = new wxButton(fbox, IDC_REMOVE_FILES, "Remove File(s)");
    buttons->Add(m_addFiles, 0, wxEXPAND | wxBOTTOM, small);
    buttons->Add(m_addFolder, 0, wxEXPAND | wxBOTTOM, small);
    buttons->Add(m_removeFiles, 0, wxEXPAND);
    list_row->Add(buttons, 0, wxLEFT, gap);
    files->Add(list_row, 1, wxEXPAND | wxALL, gap);
    auto* label_row = new wxBoxSizer(wxHORIZONTAL);
    label_row->Add(new wxStaticText(fbox, wxID_ANY, "Volume Label:"), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    m_volumeLabelEdit =
        new wxTextCtrl(fbox, IDC_VOLUME_LABEL, vz::Wx(vz::DefaultVolumeLabel(std::time(nullptr))));
    label_row->Add(m_volumeLabelEdit, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    m_closeMediaCheck = new wxCheckBox(fbox, IDC_CLOSE_MEDIA, "Close Media");
    label_row->Add(m_closeMediaCheck, 0, wxALIGN_CENTER_VERTICAL);
    files->Add(label_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);

    // The device, its media and the capacity meter.
    auto* device = new wxStaticBoxSizer(wxVERTICAL, this, "Device");
    wxStaticBox* dbox = device->GetStaticBox();
    // wxCB_SORT orders the entries by text, so an entry's position does not match the master's
    // device index; that is why each entry carries its own recorder.
    m_deviceCombo = new wxChoice(dbox, IDC_DEVICE, wxDefaultPosition, FromDIP(wxSize(260, -1)), 0,
                                 nullptr, wxCB_SORT);
    device->Add(m_deviceCombo, 0, wxEXPAND | wxALL, gap);
    device->Add(new wxStaticText(dbox, wxID_ANY, "Supported Media Types:"), 0, wxLEFT | wxRIGHT,
                gap);
    m_supportedMedia = new wxStaticText(dbox, IDC_SUPPORTED_MEDIA, "");
    m_supportedMedia->SetForegroundColour(wxColour(0x45, 0x4B, 0x54));
    device->AddSpacer(small);
    device->Add(m_supportedMedia, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    device->AddSpacer(gap);
    device->Add(new wxStaticText(dbox, wxID_ANY, "Select Media Type:"), 0, wxLEFT | wxRIGHT, gap);
    m_mediaSize = new wxChoice(dbox, IDC_MEDIA_SIZE);
    device->AddSpacer(small);
    device->Add(m_mediaSize, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    // The stretch spacer pushes the scale and the meter to the bottom of the device box.
    device->AddStretchSpacer(1);
    auto* ends = new wxBoxSizer(wxHORIZONTAL);
    ends->Add(new wxStaticText(dbox, wxID_ANY, "0"), 0);
    ends->AddStretchSpacer(1);
    m_maxSize =
        new wxStaticText(dbox, IDC_MAX_SIZE, "", wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    ends->Add(m_maxSize, 0);
    device->Add(ends, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    m_capacity = new CapacityMeter(dbox, IDC_CAPACITY);
    device->Add(m_capacity, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    device->GetStaticBox()->SetMinSize(FromDIP(wxSize(280, -1)));

    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    groups->Add(files, 1, wxEXPAND | wxRIGHT, gap);
    groups->Add(device, 0, wxEXPAND);

    // Burning: the button, the times, the eject choice, the status and the write progress.
    auto* burn_row = new wxBoxSizer(wxHORIZONTAL);
    m_burnButton =
        new wxButton(this, IDC_BURN, "Burn", wxDefaultPosition, FromDIP(wxSize(110, -1)));
    m_burnButton->SetFont(m_burnButton->GetFont().Bold());
    burn_row->Add(m_burnButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2 * gap);
    burn_row->Add(new wxStaticText(this, wxID_ANY, "Estimated:"), 0, wxALIGN_CENTER_VERTICAL);
    m_estimated = new wxStaticText(this, IDC_ESTIMATED, "00:00", wxDefaultPosition,
                                   FromDIP(wxSize(48, -1)), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    burn_row->Add(m_estimated, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2 * gap);
    burn_row->Add(new wxStaticText(this, wxID_ANY, "Time Left:"), 0, wxALIGN_CENTER_VERTICAL);
    m_timeLeft = new wxStaticText(this, IDC_TIME_LEFT, "00:00", wxDefaultPosition,
                                  FromDIP(wxSize(48, -1)), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    burn_row->Add(m_timeLeft, 0, wxALIGN_CENTER_VERTICAL);
    burn_row->AddStretchSpacer(1);
    m_ejectCheck = new wxCheckBox(this, IDC_EJECT, "Eject when finished");
    burn_row->Add(m_ejectCheck, 0, wxALIGN_CENTER_VERTICAL);

    m_status = new wxStaticText(this, IDC_STATUS, "", wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    // Long texts (a failure naming a deep path) wrap onto more lines rather than being cut.
    m_status->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // Deferred until the size event is done, so that WrapStatus reads the control's new width.
        CallAfter([this] { WrapStatus(); });
    });
    // The initial range of 100 holds only until ShowProgress sets the burn's sector count as the
    // range.
    m_progress = new wxGauge(this, IDC_PROGRESS, 100, wxDefaultPosition, FromDIP(wxSize(-1, 10)));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(groups, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
    top->Add(burn_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
    top->Add(m_status, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
    top->Add(m_progress, 0, wxEXPAND | wxALL, 2 * gap);
    SetSizerAndFit(top);
}

int CBurnCDDlg::ErrorBox(const wxString& text) { return m_messageBox(text, wxOK | wxICON_ERROR); }

// Returns false only when the disc master cannot start; OnInit then destroys the dialog and ends.
// The labels are cleared first so that an empty device list leaves nothing stale on show.
bool CBurnCDDlg::OnInitDialog() {
    SetStatus("");
    m_supportedMedia->SetLabel("");
    m_maxSize->SetLabel("");
    m_capacity->SetRange(100);
    if (!FillDeviceCombo()) return false;
    // Nothing is selected yet, so this turns Remove off.
    OnFileListSelChange();
    UpdateBurnButton();
    return true;
}

// A failing master is the only fatal case. No devices with error text, or an empty id, shows the
// error and goes on. A recorder that fails to initialise is reported only when it is the sole
// device; with several drives it just drops out of the list.
bool CBurnCDDlg::FillDeviceCombo() {
    m_deviceCombo->Clear();  // deletes the entries' recorders
    std::unique_ptr<vz::IDiscMaster> master = m_layer.NewMaster();
    if (!master->Initialize()) {
        ErrorBox(vz::Wx(master->GetErrorText()));
        return false;
    }
    const int count = master->GetDeviceCount();
    if (count == 0 && !master->GetErrorText().empty()) ErrorBox(vz::Wx(master->GetErrorText()));
    for (int i = 0; i < count; ++i) {
        const std::string id = master->GetDeviceId(i);
        if (id.empty()) {
            if (!master->GetErrorText().empty()) ErrorBox(vz::Wx(master->GetErrorText()));
            continue;
        }
        std::unique_ptr<vz::IDiscRecorder> recorder = m_layer.NewRecorder();
        if (recorder->Initialize(id)) {
            std::string paths;
            for (int p = 0; p < recorder->GetVolumePathCount(); ++p) {
                // The paths are joined by commas, then the product id goes in brackets: paths "a"
                // and "b" with product "P" give "a,b [P]".
                if (p) paths += ",";
                paths += recorder->GetVolumePath(p);
            }
            const wxString entry = vz::Wx(paths + " [" + recorder->GetProductId() + "]");
            m_deviceCombo->Append(entry, new RecorderData(std::move(recorder)));
        } else if (count == 1 && recorder->GetLastResult() < 0) {
            // The failing result is shown as eight hex digits of its unsigned value.
            ErrorBox(wxString::Format(
                "Failed to initialize recorder - Error:0x%08x\n\nRecorder Unique ID:%s",
                static_cast<unsigned>(recorder->GetLastResult()), vz::Wx(id)));
        }
    }
    if (count > 0 && m_deviceCombo->GetCount() > 0) {
        // SetSelection sends no wxEVT_CHOICE, so OnDeviceChanged is called by hand to fill the
        // media sizes.
        m_deviceCombo->SetSelection(0);
        OnDeviceChanged();
    }
    return true;
}

void CBurnCDDlg::OnDeviceChanged() {
    // The flags are cleared first, so a device whose writer fails to start leaves none of them
    // set.
    m_cdSeen = m_dvdSeen = m_dualLayerSeen = false;
    m_mediaSize->Clear();
    const int selected = m_deviceCombo->GetSelection();
    auto* data = selected == wxNOT_FOUND
                     ? nullptr
                     : static_cast<RecorderData*>(m_deviceCombo->GetClientObject(selected));
    bool usable = false;
    if (data && data->recorder) {
        // The format writer is made only for this query and is dropped at the end of this block.
        std::unique_ptr<vz::IDiscFormatData> writer = m_layer.NewFormatData();
        if (writer->Initialize(data->recorder.get(), vz::kClientName)) {
            usable = true;
            std::vector<int> types;
            for (int i = 0; i < writer->GetSupportedMediaTypeCount(); ++i)
                types.push_back(writer->GetSupportedMediaType(i));
            const vz::MediaSummary summary = vz::SummarizeMediaTypes(types);
            m_supportedMedia->SetLabel(vz::Wx(summary.text));
            m_supportedMedia->Wrap(m_deviceCombo->GetSize().x);
            m_cdSeen = summary.flags.cd;
            m_dvdSeen = summary.flags.dvd;
            m_dualLayerSeen = summary.flags.dual_layer;
            for (const int index : vz::MediaSizeEntries(summary.flags)) {
                // Each entry stores its media table index in the client data pointer itself, cast
                // through intptr_t; OnMediaTypeChanged casts it back.
                m_mediaSize->Append(vz::MediaSizeAt(index).entry,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(index)));
            }
            // The DVD size when there is a choice; a CD-only drive gets its CD size.
            const int entry = vz::DefaultMediaEntry(static_cast<int>(m_mediaSize->GetCount()));
            // A negative entry leaves nothing selected, and OnMediaTypeChanged then sets the index
            // to -1.
            if (entry >= 0) m_mediaSize->SetSelection(entry);
            OnMediaTypeChanged();
        }
    }
    if (!usable) {
        // No media information for this device: nothing of the previous one stays on show.
        m_supportedMedia->SetLabel("");
        // -1 means no media size, and UpdateCapacity computes its view with that index.
        m_mediaSizeIndex = -1;
        UpdateCapacity();
    }
    Layout();
}

void CBurnCDDlg::OnMediaTypeChanged() {
    const int selected = m_mediaSize->GetSelection();
    m_mediaSizeIndex =
        selected == wxNOT_FOUND
            ? -1
            : static_cast<int>(reinterpret_cast<intptr_t>(m_mediaSize->GetClientData(selected)));
    UpdateCapacity();
}

void CBurnCDDlg::UpdateCapacity() {
    std::uint64_t total = 0;
    // The total is summed again over every item on each change rather than kept up to date.
    for (const auto& item : m_fileList->Items()) total += item->GetSizeOnDisc();
    const vz::CapacityView view = vz::ComputeCapacity(total, m_mediaSizeIndex);
    m_maxSize->SetLabel(vz::Wx(view.max_text));
    m_capacity->SetRange(100);
    m_capacity->SetValue(view.position);
    m_capacity->SetError(view.error);  // an over-full meter does not block Burn
    m_maxSize->GetContainingSizer()->Layout();
}

void CBurnCDDlg::UpdateBurnButton() {
    // During a burn the button stays enabled as Cancel. Otherwise it needs at least one item and
    // no running scan, because a scan's tree is not in the list until it ends.
    m_burnButton->Enable(m_burning || (m_fileList->GetCount() > 0 && !m_scanning));
}

void CBurnCDDlg::OnFileListSelChange() {
    // Remove needs a selection and no running burn.
    m_removeFiles->Enable(!m_burning && m_fileList->GetSelection() != wxNOT_FOUND);
}

void CBurnCDDlg::AddFilePath(const std::filesystem::path& path) {
    // A FIFO, socket or device has no size on disc and could hold the burn up for good.
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file passes. When status itself fails
    // (ec is set) the check is skipped and the path is added.
    const auto status = std::filesystem::status(path, ec);
    if (!ec && status.type() != std::filesystem::file_type::regular) {
        ErrorBox(wxString::Format("\"%s\" is not a regular file and cannot be burned.",
                                  vz::Wx(path.string())));
        return;
    }
    m_fileList->AddItem(std::make_shared<vz::CFileObject>(path));
    UpdateCapacity();
    UpdateBurnButton();
}

void CBurnCDDlg::AddFolderPath(const std::filesystem::path& path) {
    // One scan at a time: a request during a scan is ignored. An earlier, finished thread is
    // joined first, because assigning to a joinable std::thread calls std::terminate.
    if (m_scanning) return;
    if (m_scanThread.joinable()) m_scanThread.join();
    m_scanning = true;
    m_scanStop = false;
    wxBeginBusyCursor();
    m_addFolder->Disable();
    UpdateBurnButton();
    std::weak_ptr<bool> alive = m_alive;
    m_scanThread = std::thread([this, path, alive] {
        // The tree is built on this worker thread, with m_scanStop as its stop test; StopThreads
        // sets it.
        auto tree = std::make_shared<vz::CDirObject>(path, [this] { return m_scanStop.load(); });
        vz::PostToMainThread([this, alive, tree] {
            // When the dialog is gone, the tree is released with the task's last shared_ptr.
            if (!alive.expired()) OnFolderScanned(tree);
        });
    });
}

void CBurnCDDlg::OnFolderScanned(std::shared_ptr<vz::CDirObject> tree) {
    if (!m_scanning) return;
    m_scanning = false;
    wxEndBusyCursor();
    // Posting this result was the worker's last act, so the join waits at most for the thread to
    // return.
    if (m_scanThread.joinable()) m_scanThread.join();
    // Add Folder stays off when a burn started while the scan ran.
    m_addFolder->Enable(!m_burning);
    // A stopped or incomplete scan adds nothing; the capacity and the button are updated either
    // way.
    if (tree->Complete()) m_fileList->AddItem(std::move(tree));
    UpdateCapacity();
    UpdateBurnButton();
}

void CBurnCDDlg::OnAddFiles() {
    wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString,
                        "All Files (*.*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    // fn_str gives the path in the file name encoding that std::filesystem is handed.
    AddFilePath(std::filesystem::path(dialog.GetPath().fn_str().data()));
}

void CBurnCDDlg::OnAddFolder() {
    wxDirDialog dialog(this, wxDirSelectorPromptStr, wxEmptyString,
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    AddFolderPath(std::filesystem::path(dialog.GetPath().fn_str().data()));
}

void CBurnCDDlg::OnRemoveFiles() {
    const int selected = m_fileList->GetSelection();
    vz::CBaseObject* item = m_fileList->GetObject(selected);
    // With no object at the selection there is nothing to remove.
    if (!item) return;
    const wxString question =
        wxString::Format("Are you sure you want to remove \"%s\"?", CFileListBox::DrawnName(*item));
    if (m_messageBox(question, wxYES_NO | wxICON_QUESTION) != wxYES) return;
    m_fileList->RemoveItem(selected);
    OnFileListSelChange();
    UpdateBurnButton();
    UpdateCapacity();
}

bool CBurnCDDlg::IsCancelRequested() {
    // The burn thread reads this through the reporter while the main thread writes it, hence the
    // lock.
    std::lock_guard lock(m_cancelLock);
    return m_cancel;
}

void CBurnCDDlg::SetCancelRequested(bool cancel) {
    std::lock_guard lock(m_cancelLock);
    m_cancel = cancel;
}

void CBurnCDDlg::EnableUI(bool enable) {
    m_deviceCombo->Enable(enable);
    m_fileList->Enable(enable);
    m_mediaSize->Enable(enable);
    m_addFiles->Enable(enable);
    // Add Folder stays off during a scan even when the rest is enabled.
    m_addFolder->Enable(enable && !m_scanning);
    m_removeFiles->Enable(enable);
    m_ejectCheck->Enable(enable);
    m_closeMediaCheck->Enable(enable);
    m_volumeLabelEdit->Enable(enable);
    m_burnButton->SetLabel(enable ? "Burn" : "Cancel");
    // Always enabled here, because during a burn it is the Cancel button.
    m_burnButton->Enable();
    // Remove is judged again by the selection rather than turned on for every item.
    if (enable) OnFileListSelChange();
}

void CBurnCDDlg::OnBurn() {
    // A press during a burn only sets the cancel flag; the burn ends through its own Finished
    // report.
    if (m_burning) {
        SetCancelRequested(true);
        return;
    }
    SetCancelRequested(false);
    m_burning = true;
    // The options are read into members before the controls are disabled, and the request carries
    // these values to the burn thread.
    m_volumeLabel = vz::Utf8(m_volumeLabelEdit->GetValue());
    m_closeMedia = m_closeMediaCheck->GetValue();
    m_ejectWhenFinished = m_ejectCheck->GetValue();
    EnableUI(false);

    vz::BurnRequest request;
    const int selected = m_deviceCombo->GetSelection();
    // With no device selected, recorder_id is left unset and the request says so.
    request.device_selected = selected != wxNOT_FOUND;
    if (request.device_selected) {
        auto* data = static_cast<RecorderData*>(m_deviceCombo->GetClientObject(selected));
        if (data && data->recorder) request.recorder_id = data->recorder->GetUniqueId();
    }
    request.volume_label = m_volumeLabel;
    request.close_media = m_closeMedia;
    request.eject_when_finished = m_ejectWhenFinished;
    request.items = m_fileList->Items();
    // Normally already joined in OnBurnFinished; this keeps the assignment below from meeting a
    // joinable thread.
    if (m_burnThread.joinable()) m_burnThread.join();
    m_burnThread = std::thread(&CBurnCDDlg::BurnThread, this, std::move(request));
}

void CBurnCDDlg::BurnThread(vz::BurnRequest request) {
    // Runs on the burn thread; its only way back to the dialog is m_reporter.
    vz::BurnJob(std::move(request), m_layer, *m_reporter).Run();
}

void CBurnCDDlg::OnBurnStatus(const std::string& text) { SetStatus(vz::Wx(text)); }

void CBurnCDDlg::OnBurnProgress(int action, const vz::BurnProgressRecord& record) {
    // Only writing-data reports move the times and the bar. The written count is last written
    // minus start: LBAs 1000 to 1500 give 500 of sector_count. Other actions change the status
    // only when ActionStatusText has text for them.
    if (action == vz::kActionWritingData) {
        ShowTimes(record.total_time, record.remaining_time);
        ShowProgress(record.last_written_lba - record.start_lba, record.sector_count);
        return;
    }
    const std::string text = vz::ActionStatusText(action);
    if (!text.empty()) SetStatus(vz::Wx(text));
}

void CBurnCDDlg::SetStatus(const wxString& text) {
    // The unwrapped text is kept so every resize wraps it again from the start.
    m_statusText = text;
    WrapStatus();
}

void CBurnCDDlg::WrapStatus() {
    const int width = m_status->GetClientSize().x;
    // Before the control is laid out its width is 0; its first size event wraps the text then.
    if (width <= 0) return;
    const std::vector<std::string> lines = vz::WrapText(
        vz::Utf8(m_statusText), width,
        [this](const std::string& piece) { return m_status->GetTextExtent(vz::Wx(piece)).x; });
    wxString shown;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) shown += '\n';
        shown += vz::Wx(lines[i]);
    }
    // Set only when the text differs, to spare a redraw.
    if (shown != m_status->GetLabelText()) m_status->SetLabelText(shown);
    const int height = static_cast<int>(lines.size()) * m_status->GetCharHeight();
    // When the height is unchanged the work stops here, so the size event that Layout may send
    // ends on its next pass.
    if (m_status->GetMinSize().y == height) return;
    // A minimum width of 1 keeps the status from widening the dialog; wrapping deals with the
    // width.
    m_status->SetMinSize(wxSize(1, height));
    // The dialog grows when the text needs more lines than it has room for.
    const wxSize needed = GetSizer()->GetMinSize();
    // Going from one line to three adds two character heights to the minimum, and the window grows
    // when it is shorter than that.
    SetMinClientSize(needed);
    const wxSize now = GetClientSize();
    if (now.y < needed.y) SetClientSize(now.x, needed.y);
    Layout();
}

void CBurnCDDlg::ShowTimes(int total, int remaining) {
    m_estimated->SetLabel(vz::Wx(vz::FormatMinutes(total)));
    m_timeLeft->SetLabel(vz::Wx(vz::FormatMinutes(remaining)));
}

void CBurnCDDlg::ShowProgress(int written, int total) {
    static int last_total = 0;  // the bar's range, kept across burns
    // A zero total leaves the range as it was.
    if (total != 0 && total != last_total) {
        m_progress->SetRange(total);
        last_total = total;
    }
    // The written count can fall below 0 (last written before start) or pass the range; clamping
    // gives -1 as 0.
    m_progress->SetValue(std::clamp(written, 0, m_progress->GetRange()));
    SetStatus(vz::Wx(vz::ProgressText(written, total)));
}

void CBurnCDDlg::OnBurnFinished(vz::HResult code, const std::string& text) {
    const wxString shown = vz::Wx(vz::FinishedText(code, text));
    SetStatus(shown);
    // Cleared before EnableUI and UpdateBurnButton, so the button is judged by the rule for no
    // running burn.
    m_burning = false;
    if (m_burnThread.joinable()) m_burnThread.join();  // its report was its last act
    EnableUI(true);
    UpdateBurnButton();
    if (m_closeWhenFinished) {
        // The window was closed during the burn: what the burn left behind (a disc or file that
        // holds part of the image) is said before the window goes.
        if (code < 0) ErrorBox(shown);
        // Forced, so it cannot be vetoed; with m_burning cleared, OnClose goes on to stop the
        // threads and destroy the window.
        Close(true);
    }
}

void CBurnCDDlg::StopThreads() {
    // Both stop signals are set before any join, so no join waits on a worker that was never told
    // to stop.
    m_scanStop = true;
    SetCancelRequested(true);
    if (m_scanThread.joinable()) m_scanThread.join();
    if (m_burnThread.joinable()) m_burnThread.join();
}

void CBurnCDDlg::OnClose(wxCloseEvent& event) {
    // A close that cannot be vetoed skips the wait and goes straight to StopThreads, which cancels
    // and joins the burn.
    if (m_burning && event.CanVeto()) {
        // The burn ends first (cancelled); its end report closes the dialog.
        SetCancelRequested(true);
        m_closeWhenFinished = true;
        event.Veto();
        return;
    }
    StopThreads();
    // Destroy lets wx delete the window once pending events are handled, rather than at once.
    Destroy();
}
