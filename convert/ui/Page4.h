// Page4: the converter window. It lists the files to convert with their output paths, offers the
// profiles of "profiles.xml" as a tree, fills the eight parameter boxes from the chosen profile,
// lets the user pick the output folder, an effect and (for one file) a time range, and runs the
// conversion (convert/convert_run.h) with its progress in the caption and the GEARS_EN movie.
//
// Modeless; the main window makes it through SetConverterWindowFactory and hands it what it needs
// from the main window (ConverterInput), so this window knows nothing of the main window. Main
// thread only; the run's thread reaches it through posts that find it gone after it closed.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/convert_range.h"
#include "convert/convert_run.h"
#include "convert/profiles.h"

class wxCheckBox;
class wxChoice;
class wxButton;
class wxListCtrl;
class wxStaticBitmap;
class wxStaticText;
class wxTimePickerCtrl;
class wxTreeCtrl;
class wxTreeEvent;
class wxDateEvent;

namespace vz {

class Movie;
class Player;

// Control ids of the converter window.
enum : int {
    IDC_CONV_CHANGE_FOLDER = 1001,
    IDC_CONV_OPEN_FOLDER = 1004,
    IDC_CONV_CONVERT = 1005,
    IDC_CONV_VIDEO_CODEC = 1006,
    IDC_CONV_TIME_END = 1012,
    IDC_CONV_TIME_START = 1014,
    IDC_CONV_VIDEO_BITRATE = 1017,
    IDC_CONV_EFFECT = 1039,
    IDC_CONV_FRAME_RATE = 1051,
    IDC_CONV_CUT_RANGE = 1056,
    IDC_CONV_SIZE = 1065,
    IDC_CONV_EFFECT_CHECK = 1066,
    IDC_CONV_AUTO_PARAMS = 1067,
    IDC_CONV_AUDIO_CODEC = 1096,
    IDC_CONV_SAMPLE_RATE_LABEL = 1098,
    IDC_CONV_CHANNELS_LABEL = 1099,
    IDC_CONV_FILES = 1113,
    IDC_CONV_PROFILES = 1158,
    IDC_CONV_AUDIO_BITRATE = 1159,
    IDC_CONV_CHANNELS = 1160,
    IDC_CONV_SAMPLE_RATE = 1161,
    IDC_CONV_TO_LABEL = 1162,
    IDC_CONV_FORMAT_HEADING = 1163,
    IDC_CONV_PARAMS_HEADING = 1164,
    IDC_CONV_FOLDER_HEADING = 1165,
    IDC_CONV_VIDEO_CODEC_LABEL = 1166,
    IDC_CONV_VIDEO_BITRATE_LABEL = 1167,
    IDC_CONV_FRAME_RATE_LABEL = 1168,
    IDC_CONV_SIZE_LABEL = 1169,
    IDC_CONV_AUDIO_CODEC_LABEL = 1170,
    IDC_CONV_AUDIO_BITRATE_LABEL = 1171,
    IDC_CONV_ERROR = 1173,
};

// One library file to convert, as the main window's media list shows it.
struct ConverterSource {
    std::string title;
    std::string path;
    std::string duration;  // "HH:MM:SS"
};

struct ConverterInput {
    std::vector<ConverterSource> files;
    std::filesystem::path profiles_file = "profiles.xml";
    // The embedded player, for the range preview; may give null.
    std::function<Player*()> player;
    // The overwrite question; the default asks with a Yes/No message box.
    std::function<bool(wxWindow* parent, const std::string& question)> ask;
};

class Page4 : public wxDialog {
  public:
    Page4(wxWindow* parent, ConverterInput input);
    ~Page4() override;

    // The output path of each row.
    std::vector<std::string> OutputPaths() const;
    // The selected text of a parameter box ("" when it has none) and its entries.
    std::string SelectedText(int param) const;
    std::vector<std::string> Entries(int param) const;
    bool VideoTurbo() const;
    bool AudioTurbo() const;
    // Selects the first tree item with this text (applies it when it is a profile).
    bool SelectProfile(const std::string& name);
    // The TURBO images; the run's last failure line.
    wxStaticBitmap* VideoTurboImage() const { return m_videoTurbo; }
    wxStaticBitmap* AudioTurboImage() const { return m_audioTurbo; }
    Movie* Gears() const { return m_gears; }

  private:
    struct Row {
        std::string output, input, duration;
        SourceParams source;
    };
    class Events;

    void CreateControls();
    void FillFileList();
    void BuildProfileTree();
    void ApplySelectedProfile();
    std::string SelectedProfileName() const;
    void FillCombo(int param, const ParamList& list);
    void MatchSourceParameters(int row);
    void SetVideoTurbo(bool on);
    void SetAudioTurbo(bool on);
    void ShowControls(bool show);
    void PutGearsMovie(const std::string& name, bool show);
    void RestoreAtRest();
    void SetRowOutput(size_t row, const std::string& path);

    void OnProfileSelChanged(wxTreeEvent& e);
    void OnVideoCodecChanged(wxCommandEvent& e);
    void OnBrowseOutputFolder(wxCommandEvent& e);
    void OnOpenOutputFolder(wxCommandEvent& e);
    void OnConvertClicked(wxCommandEvent& e);
    void OnAutoParamsClicked(wxCommandEvent& e);
    void OnEffectsClicked(wxCommandEvent& e);
    void OnCutRangeClicked(wxCommandEvent& e);
    void OnStartTimeChanged(wxDateEvent& e);
    void OnEndTimeChanged(wxDateEvent& e);
    void OnFileListClick(wxCommandEvent& e);
    void OnCancel();
    void SetPickers();
    void SeekPlayerPreview(long long seconds);

    ConverterInput input_;
    ProfileStore store_;
    std::vector<Row> rows_;
    ProfileParams params_;
    RangePickers range_;
    std::shared_ptr<ConvertRun> run_;
    std::shared_ptr<Events> events_;

    wxListCtrl* m_listFiles = nullptr;
    wxTreeCtrl* m_treeProfiles = nullptr;
    wxCheckBox* m_checkCutRange = nullptr;
    wxTimePickerCtrl* m_timeStart = nullptr;
    wxTimePickerCtrl* m_timeEnd = nullptr;
    std::array<wxChoice*, kParamCount> m_combos{};
    wxChoice* m_comboEffect = nullptr;
    wxCheckBox* m_checkEffect = nullptr;
    wxCheckBox* m_checkAutoParams = nullptr;
    wxButton* m_buttonConvert = nullptr;
    wxStaticText* m_videoCodecLabel = nullptr;
    wxStaticText* m_audioCodecLabel = nullptr;
    wxStaticText* m_errorLine = nullptr;
    wxStaticBitmap* m_videoTurbo = nullptr;
    wxStaticBitmap* m_audioTurbo = nullptr;
    Movie* m_gears = nullptr;
};

}  // namespace vz
