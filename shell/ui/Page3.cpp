/*
 * Builds and runs the settings dialog. The constructor lays out four groups of controls and then
 * fills them from the stored settings. Check boxes are registered by control id in m_boxes, and
 * the settings table reaches them through Box(row.control). Values move through
 * SettingsDialogState: StateFromControls reads the controls, and ShowState writes a loaded or
 * default state back to them. Save stores that state and closes the dialog only when the write
 * succeeds, while the slider and check box handlers keep labels, ranges and enabled states in step
 * with the controls.
 */
#include "shell/ui/Page3.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>

#include "common/texts/ui_texts.h"
#include "common/ui/wx_text.h"
#include "platform/settings_store.h"
#include "shell/ui/app_icon.h"

namespace vz {
namespace {

// Extension boxes in the order the dialog shows them, with their captions.
constexpr struct {
    // The control id under which box() registers the check box; the settings table finds the box
    // again by this same id.
    int id;
    const char* caption;
} kExtensionBoxes[] = {
    {1147, "MP4"}, {1073, "FLV"}, {1074, "WEBM"}, {1075, "M4V"}, {1076, "MOV"}, {1148, "OGV"},
    {1149, "MPG"}, {1079, "MKV"}, {1150, "WMV"},  {1151, "MP3"}, {1090, "AVI"},
};

}  // namespace

// CreateControls must run before LoadSettingsToControls, because ShowState dereferences every
// control pointer and every box in m_boxes.
Page3::Page3(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Wx(Texts().m_strSettingsTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    SetBackgroundColour(*wxWHITE);
    SetIcons(MakeAppIcons());
    CreateControls();
    LoadSettingsToControls();
}

void Page3::CreateControls() {
    const UiTextTable& t = Texts();
    // Each check box is stored in m_boxes under its id; a second box with the same id would
    // replace the first entry.
    auto box = [this](wxWindow* parent, int id, const std::string& text) {
        auto* b = new wxCheckBox(parent, id, Wx(text));
        m_boxes[id] = b;
        return b;
    };
    auto group = [this](int id, const std::string& title) {
        return new wxStaticBoxSizer(new wxStaticBox(this, id, Wx(title)), wxVERTICAL);
    };
    // The 6-pixel gap is scaled to the screen's DPI, and every margin below is a multiple of it.
    const int gap = FromDIP(6);

    // YouTube.
    wxStaticBoxSizer* youtube = group(1181, t.m_strSettingsYoutubeGroup);
    // Controls in a group are created with the group's static box as their parent.
    wxWindow* yt = youtube->GetStaticBox();
    auto* quality_row = new wxBoxSizer(wxHORIZONTAL);
    quality_row->Add(new wxStaticText(yt, 1182, Wx(t.m_strSettingsYoutubeQuality)), 0,
                     wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    // The choice uses the "youtube" setting's control id. Its item indices follow kQualityItems,
    // and s.quality stores those indices.
    m_quality = new wxChoice(yt, FindSetting("youtube")->control);
    // The item whose code is empty shows the translated "best quality" text; every other item
    // shows its own text.
    for (const QualityItem& item : kQualityItems)
        m_quality->Append(item.code.empty() ? Wx(t.m_strSettingsBestQuality)
                                            : Wx(std::string(item.text)));
    quality_row->Add(m_quality, 1, wxALIGN_CENTER_VERTICAL);
    youtube->Add(quality_row, 0, wxEXPAND | wxALL, gap);

    // Other websites.
    wxStaticBoxSizer* sites = group(1183, t.m_strSettingsOtherSitesGroup);
    wxWindow* st = sites->GetStaticBox();
    sites->Add(box(st, 1141, t.m_strSettingsDownloadHttp), 0, wxALL, gap);
    // Six columns, so the eleven extension boxes fill one row of 6 and a second row of 5.
    auto* extensions = new wxGridSizer(6, gap, gap * 2);
    for (const auto& e : kExtensionBoxes) extensions->Add(box(st, e.id, e.caption));
    sites->Add(extensions, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap * 3);
    for (auto [id, text] : {std::pair{1142, &t.m_strSettingsDownloadRtmp},
                            {1144, &t.m_strSettingsAccelerator},
                            {1146, &t.m_strSettingsRepairVideos},
                            {1145, &t.m_strSettingsNamingVideos}})
        sites->Add(box(st, id, *text), 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    // The label text and the slider both start at 50; ShowState replaces both with the loaded
    // value.
    m_namingDepthLabel =
        new wxStaticText(st, kNamingDepthLabel, Wx(t.m_strSettingsNamingDepth + "50"));
    const Setting& depth = *FindSetting("namingdepth");
    // The slider's range comes from the "namingdepth" row's min and max.
    m_namingDepth = new wxSlider(st, depth.control, 50, depth.min, depth.max);
    sites->Add(m_namingDepthLabel, 0, wxLEFT | wxRIGHT | wxTOP, gap);
    sites->Add(m_namingDepth, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);

    // Player.
    wxStaticBoxSizer* player = group(1185, t.m_strSettingsPlayerGroup);
    wxWindow* pl = player->GetStaticBox();
    for (auto [id, text] : {std::pair{1066, &t.m_strSettingsStretch},
                            {1067, &t.m_strSettingsAmplifier},
                            {1056, &t.m_strSettingsCutPreview}})
        player->Add(box(pl, id, *text), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    // Starts at 100% to match the slider's initial value; ShowVolume replaces the number.
    m_volumeLabel = new wxStaticText(pl, kVolumeLabel, Wx(t.m_strSettingsVolume + "100%"));
    player->Add(m_volumeLabel, 0, wxLEFT | wxRIGHT | wxTOP, gap * 2);
    const Setting& volume = *FindSetting("volume");
    m_volume = new wxSlider(pl, volume.control, 100, volume.min, volume.max, wxDefaultPosition,
                            wxDefaultSize, wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    m_volume->SetTickFreq(kVolumeTickStep);
    auto* volume_row = new wxBoxSizer(wxHORIZONTAL);
    volume_row->Add(new wxStaticText(pl, wxID_ANY, "0%"), 0, wxALIGN_CENTER_VERTICAL);
    volume_row->Add(m_volume, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, gap);
    // Kept as a member because ShowVolume rewrites it whenever the slider's maximum changes.
    m_volumeMaxLabel = new wxStaticText(pl, kVolumeMaxLabel, "100%");
    volume_row->Add(m_volumeMaxLabel, 0, wxALIGN_CENTER_VERTICAL);
    player->Add(volume_row, 0, wxEXPAND | wxALL, gap);

    // Usability.
    wxStaticBoxSizer* usability = group(1186, t.m_strSettingsUsabilityGroup);
    wxWindow* us = usability->GetStaticBox();
    for (auto [id, text] : {std::pair{1155, &t.m_strSettingsDragAndDrop},
                            {1138, &t.m_strSettingsAutoOpenFolder},
                            {1139, &t.m_strSettingsNoBalloons},
                            {1140, &t.m_strSettingsNoConfirmations},
                            {1153, &t.m_strSettingsRestoreWindow}})
        usability->Add(box(us, id, *text), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    usability->AddSpacer(gap);

    // Two equal columns: the sites group on the left and the usability group on the right take
    // whatever height is left after the group above them.
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(youtube, 0, wxEXPAND | wxBOTTOM, gap * 2);
    left->Add(sites, 1, wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(player, 0, wxEXPAND | wxBOTTOM, gap * 2);
    right->Add(usability, 1, wxEXPAND);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(left, 1, wxEXPAND | wxRIGHT, gap * 2);
    columns->Add(right, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, kDefaultsButton, Wx(t.m_strSettingsDefaults)));
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL, Wx(t.m_strSettingsCancel)), 0, wxRIGHT, gap);
    auto* save = new wxButton(this, wxID_OK, Wx(t.m_strSettingsSave));
    // Makes Save the default button, so pressing Enter activates it.
    save->SetDefault();
    buttons->Add(save);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(columns, 1, wxEXPAND | wxALL, gap * 2);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap * 2);
    SetSizerAndFit(top);
    CentreOnParent();

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kDefaultsButton);
    // This handler does not call Skip, so wxDialog's own OK handling does not run. The dialog
    // closes only through EndModal in OnBnClickedOk, after a successful save.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedOk(); }, wxID_OK);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAmplifierClicked(); },
        FindSetting("amplifier")->control);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnNamingVideosClicked(); },
        FindSetting("namingvideos")->control);
    // The labels follow every change of position, by mouse or keyboard.
    Bind(
        wxEVT_SLIDER, [this](wxCommandEvent&) { OnVolumeReleased(); }, m_volume->GetId());
    Bind(
        wxEVT_SLIDER, [this](wxCommandEvent&) { OnNamingDepthReleased(); }, m_namingDepth->GetId());
}

// Returns nullptr for an id that box() never registered. StateFromControls and ShowState
// dereference the result, so every check box row in SettingsTable must have been created here.
wxCheckBox* Page3::Box(int id) const {
    auto it = m_boxes.find(id);
    return it == m_boxes.end() ? nullptr : it->second;
}

SettingsDialogState Page3::StateFromControls() const {
    SettingsDialogState s;
    // A choice with no selection yields wxNOT_FOUND, which is -1.
    s.quality = m_quality->GetSelection();
    for (const Setting& row : SettingsTable())
        if (IsCheckBox(row)) s.boxes[std::string(row.name)] = Box(row.control)->GetValue();
    s.naming_depth = m_namingDepth->GetValue();
    s.volume = m_volume->GetValue();
    s.volume_max = m_volume->GetMax();
    // The volume as plain text, for example 100 becomes "100", which ShowVolume puts into the
    // label.
    s.volume_text = std::to_string(s.volume);
    return s;
}

// The range is set before the value, so the value is clamped into the new range. For example, max
// 200 and position 250 put the slider at 200 and the end label at "200%". The main label shows
// label_number exactly as it is passed.
void Page3::ShowVolume(int position, int max, const std::string& label_number) {
    m_volume->SetRange(0, max);
    // GTK keeps the marks made for the old range: they are made again for the whole new one.
    m_volume->SetTickFreq(kVolumeTickStep);
    m_volume->SetValue(std::clamp(position, 0, max));
    m_volumeMaxLabel->SetLabel(std::to_string(max) + "%");
    m_volumeLabel->SetLabel(Wx(Texts().m_strSettingsVolume + label_number + "%"));
}

void Page3::ShowState(const SettingsDialogState& s) {
    // A negative quality clears the selection instead of selecting an index.
    m_quality->SetSelection(s.quality >= 0 ? s.quality : wxNOT_FOUND);
    for (const Setting& row : SettingsTable())
        if (IsCheckBox(row)) Box(row.control)->SetValue(s.Box(row.name));
    m_namingDepth->SetValue(s.naming_depth);
    // The label reads the slider back after SetValue, so it shows the value the slider actually
    // accepted.
    m_namingDepthLabel->SetLabel(
        Wx(Texts().m_strSettingsNamingDepth + std::to_string(m_namingDepth->GetValue())));
    ShowVolume(s.volume, s.volume_max, s.volume_text);
    m_namingDepth->Enable(s.NamingDepthEnabled());
    m_namingDepthLabel->Enable(s.NamingDepthEnabled());
    // Layout is needed because the new label texts can change their widths.
    Layout();
}

void Page3::LoadSettingsToControls() {
    ShowState(LoadSettingsState([](std::string_view name) { return ReadSetting(name); }));
}

bool Page3::SaveSettings() {
    // Without the settings key nothing is written, and the save counts as a success.
    if (!SettingsKeyExists()) return true;
    return WriteSettings(SettingsToStore(StateFromControls()));
}

// Only the default values are shown; nothing is stored until the user saves.
void Page3::OnDefaults() { ShowState(DefaultSettingsState()); }

void Page3::OnAmplifierClicked() {
    // SetAmplifier changes only the volume fields of a state read from the controls, and only
    // those fields are shown again; every other control keeps its current value.
    SettingsDialogState s = StateFromControls();
    SetAmplifier(s, Box(FindSetting("amplifier")->control)->GetValue());
    ShowVolume(s.volume, s.volume_max, s.volume_text);
    Layout();
}

// Bound to wxEVT_SLIDER, so this runs on every change of position, not only when the slider is
// released.
void Page3::OnVolumeReleased() {
    m_volumeLabel->SetLabel(
        Wx(Texts().m_strSettingsVolume + std::to_string(m_volume->GetValue()) + "%"));
    Layout();
}

void Page3::OnNamingDepthReleased() {
    m_namingDepthLabel->SetLabel(
        Wx(Texts().m_strSettingsNamingDepth + std::to_string(m_namingDepth->GetValue())));
    Layout();
}

// The depth slider and its label are enabled or disabled together with the naming check box.
void Page3::OnNamingVideosClicked() {
    const bool on = Box(FindSetting("namingvideos")->control)->GetValue();
    m_namingDepth->Enable(on);
    m_namingDepthLabel->Enable(on);
}

void Page3::OnBnClickedOk() {
    // On failure, the message names the settings file and the dialog stays open with the user's
    // choices intact.
    if (!SaveSettings()) {
        const UiTextTable& t = Texts();
        wxMessageBox(Wx(t.m_strSettingsSaveFailed + SettingsFilePath().string()),
                     Wx(t.m_strSettingsTitle), wxOK | wxICON_ERROR, this);
        return;
    }
    EndModal(wxID_OK);
}

}  // namespace vz
