// Page3: the settings dialog. It shows every option as a check box, a slider or the quality
// choice, and stores them all when the user saves. Runs modally on the main thread.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <map>

#include "shell/settings_dialog_model.h"

namespace vz {

class Page3 : public wxDialog {
  public:
    // Control ids of the dialog that show no setting (a setting's control is in its table row).
    enum : int {
        kVolumeMaxLabel = 1137,
        kVolumeLabel = 1156,
        kNamingDepthLabel = 1157,
        kDefaultsButton = 1001,
    };
    // The volume slider has a mark every 5 percent over its whole range.
    static constexpr int kVolumeTickStep = 5;

    explicit Page3(wxWindow* parent);

    void LoadSettingsToControls();
    // Stores every control's value in one write. False when the key exists but the write failed
    // (a full disk, a folder that may not be written): nothing was stored then. Without the key
    // nothing is stored and it returns true, as every write without the key does nothing.
    bool SaveSettings();
    void OnDefaults();
    void OnAmplifierClicked();
    void OnVolumeReleased();
    void OnNamingDepthReleased();
    void OnNamingVideosClicked();
    // "Save and Close": stores the values and closes with OK; when they could not be stored it
    // says so and stays open, so that the user's choices are not lost.
    void OnBnClickedOk();

    // What the controls show, as the model sees it.
    SettingsDialogState StateFromControls() const;

    wxCheckBox* Box(int id) const;
    wxSlider* VolumeSlider() const { return m_volume; }
    wxSlider* NamingDepthSlider() const { return m_namingDepth; }
    wxChoice* QualityChoice() const { return m_quality; }

  private:
    void CreateControls();
    void ShowState(const SettingsDialogState& state);
    void ShowVolume(int position, int max, const std::string& label_number);

    wxChoice* m_quality = nullptr;
    wxSlider* m_volume = nullptr;
    wxSlider* m_namingDepth = nullptr;
    wxStaticText* m_volumeLabel = nullptr;
    wxStaticText* m_volumeMaxLabel = nullptr;
    wxStaticText* m_namingDepthLabel = nullptr;
    std::map<int, wxCheckBox*> m_boxes;
};

}  // namespace vz
