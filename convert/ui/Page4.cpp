/*
 * Runs the converter dialog from setup to finished conversion. The constructor builds
 * fixed-position controls and probes each input file into a row. It then loads the profile tree
 * and applies the first user profile, which fills the eight parameter boxes and runs the
 * stream-copy match for the selected row. The TURBO images and codec labels show the result of
 * that match. Convert copies everything the run needs into a snapshot and starts a ConvertRun on
 * another thread. The run reports back through Events, which posts each report to the main thread,
 * and Cancel, Close and the destructor close those events and halt the run.
 */
#include "convert/ui/Page4.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dateevt.h>
#include <wx/dirdlg.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/timectrl.h>
#include <wx/treectrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "common/globals.h"
#include "common/settings.h"
#include "common/texts/ui_texts.h"
#include "common/ui/wx_text.h"
#include "library/player/player.h"
#include "movies/invoke.h"
#include "movies/movie_names.h"
#include "movies/ui/movie.h"
#include "platform/main_thread.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

// Layout of the window (client coordinates).
constexpr int kWidth = 560;
// The gears movie spans the full client width and the top 470 pixels, so it covers the list, tree
// and boxes that ShowControls hides during a run; the Convert button at y 496 and the error line
// at y 538 lie below it and stay usable.
constexpr int kGearsHeight = 470;
// Each image sits over the label column (labels at x 240, width 136). With height 73, the video
// image covers y 164 to 237, where the bitrate, frame rate and size labels that SetVideoTurbo
// hides lie (y 172 to 228); the audio image covers y 282 to 355 over its three labels (y 290 to
// 346).
const wxPoint kVideoTurboAt(262, 164);
const wxPoint kAudioTurboAt(262, 282);
const wxSize kTurboSize(87, 73);

// Loads res/<number>.png from the program folder, or from the current folder when that global is
// empty. When the file is missing or does not decode, it returns a solid image of kTurboSize,
// whose colour depends on whether number is 312, so the static bitmap still gets its intended
// size.
wxBitmap TurboBitmap(int number) {
    // Registered at most once per process; without a PNG handler LoadFile cannot read the file and
    // every call would fall back to the solid image.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const fs::path file = fs::path(g_strProgramFolder.empty() ? "." : g_strProgramFolder) / "res" /
                          (std::to_string(number) + ".png");
    wxImage image;
    std::error_code ec;
    // The error_code overload does not throw, so a missing or inaccessible path just skips
    // loading.
    if (fs::is_regular_file(file, ec)) {
        // Suppresses wx's error log for an unreadable file while in scope; the IsOk check below
        // supplies the fallback instead.
        wxLogNull quiet;
        image.LoadFile(Wx(file.string()), wxBITMAP_TYPE_PNG);
    }
    if (!image.IsOk()) {
        image.Create(kTurboSize.x, kTurboSize.y);
        image.SetRGB(wxRect(kTurboSize), 37, 99, number == 312 ? 235 : 136);
    }
    return wxBitmap(image);
}

// Today's date at a time of day given in seconds, with hours wrapped at 24: 3725 gives 01:02:05,
// and 90000 gives 01:00:00 because 90000 / 3600 = 25 and 25 % 24 = 1.
wxDateTime TodayAt(long long seconds) {
    wxDateTime t = wxDateTime::Today();
    t.SetHour(static_cast<unsigned short>((seconds / 3600) % 24));
    t.SetMinute(static_cast<unsigned short>((seconds / 60) % 60));
    t.SetSecond(static_cast<unsigned short>(seconds % 60));
    return t;
}

// Reverses TodayAt for times under one day; the date part is ignored, so 01:02:05 gives 3725.
long long SecondsOf(const wxDateTime& t) {
    return t.GetHour() * 3600LL + t.GetMinute() * 60LL + t.GetSecond();
}

// The overwrite question used when ConverterInput::ask is empty; only Yes counts as consent.
bool AskWithMessageBox(wxWindow* parent, const std::string& question) {
    return wxMessageBox(Wx(question), Wx(Texts().m_strConverterTitle), wxYES_NO | wxICON_QUESTION,
                        parent) == wxYES;
}

}  // namespace

// The run's reports, turned into posts that act only while the window exists.
//
// wx keeps a window's weak references in a list on the window that only the main thread may
// change, so the posts share one reference, made when the run starts (on the main thread) and
// handed back to the main thread to be dropped (after shutdown, when posts are dropped, it is
// left for the window to clear).
class Page4::Events : public ConvertEvents {
  public:
    // The deleter runs wherever the last owner lets go, which may be the run thread or the main
    // thread, so on other threads the weak reference is handed to the main thread to be deleted.
    explicit Events(Page4* window)
        : window_(new wxWeakRef<Page4>(window), [](wxWeakRef<Page4>* ref) {
              if (wxIsMainThread())
                  delete ref;
              else
                  PostToMainThread([ref] { delete ref; });
          }) {}

    // Called on the main thread when the window cancels or is destroyed. After it, Post drops
    // every report and a waiting AskOverwrite returns No; closed_ is atomic because the run thread
    // reads it.
    void Close() { closed_ = true; }

    // Shows the selections the run computed for the row it converts. Positions at or past a box's
    // entry count are skipped, so a box emptied in the meantime is left alone.
    void RowMatched(size_t row, const MatchResult& match) override {
        Post([match](Page4& w) {
            for (int p = 0; p < kParamCount; ++p)
                if (match.selection[p] < static_cast<int>(w.m_combos[p]->GetCount()))
                    w.m_combos[p]->SetSelection(match.selection[p]);
            w.SetVideoTurbo(match.video_turbo);
            w.SetAudioTurbo(match.audio_turbo);
        });
    }

    // Called on the run thread and blocks it until the main thread answers. The promise is shared
    // with the posted question, so that question can still set its value after this call has
    // already returned No for a closed window.
    bool AskOverwrite(const std::string& file_name) override {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> future = answer->get_future();
        const std::string question =
            Texts().m_strFileExistsPrompt + file_name + ". " + Texts().m_strOverwritePrompt;
        // The question is shown on the main thread. A window that is already gone when the post
        // runs counts as No.
        PostToMainThread([window = window_, answer, question] {
            Page4* w = window->get();
            bool yes = false;
            if (w) yes = (w->input_.ask ? w->input_.ask : AskWithMessageBox)(w, question);
            answer->set_value(yes);
        });
        // A closed window, or a post dropped at shutdown, answers No.
        while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            if (closed_) return false;
        return future.get();
    }

    // The Convert button now reads Skip; OnConvertClicked compares against that label to tell a
    // skip from a new run. The controls are hidden under the shown gears movie.
    void RowStarted(size_t, const std::string& label) override {
        Post([](Page4& w) {
            w.m_buttonConvert->SetLabel(Wx(Texts().m_strSkip));
            w.PutGearsMovie(std::string(kMovieGearsEn), true);
            w.ShowControls(false);
        });
    }

    // For percent 42 and label "a.mp4", the caption becomes "42%" + the converting suffix +
    // "a.mp4", and "42%" is also passed to the gears movie when one exists.
    void Progress(int percent, const std::string& label) override {
        Post([percent, label](Page4& w) {
            const std::string text = std::to_string(percent) + "%";
            w.SetTitle(Wx(text + Texts().m_strConvertingSuffix + label));
            if (w.m_gears)
                w.m_gears->CallFunction(BuildInvokeRequest("CallMeFromApplicationSetPercent",
                                                           {InvokeArgument::String(text)}));
        });
    }

    // Only a failed row whose index is still within rows_ shows its output file name with the
    // error line. Every outcome brings the controls back.
    void RowFinished(size_t row, RowOutcome outcome, const std::string& error_line) override {
        Post([row, outcome, error_line](Page4& w) {
            if (outcome == RowOutcome::Failed && row < w.rows_.size()) {
                w.m_errorLine->SetLabel(
                    Wx(fs::path(w.rows_[row].output).filename().string() + ": " + error_line));
                w.m_errorLine->Show();
            }
            w.RestoreAtRest();
        });
    }

    // Opens the folder that contains the finished file, not the file itself; the folder is
    // computed on the run thread before posting.
    void ShowFile(const std::string& path) override {
        const std::string folder = fs::path(path).parent_path().string();
        Post([folder](Page4&) { wxLaunchDefaultApplication(Wx(folder)); });
    }

    // Dropping run_ lets Convert start a new run and lets profile changes fill the boxes again,
    // since ApplySelectedProfile returns early while run_ is set.
    void RunFinished() override {
        Post([](Page4& w) {
            w.run_.reset();
            w.RestoreAtRest();
        });
    }

  private:
    // Reports are dropped twice over: here on the calling thread once the window is closed, and
    // again on the main thread when the weak reference is empty or the window is already being
    // destroyed.
    void Post(std::function<void(Page4&)> action) {
        if (closed_) return;
        PostToMainThread([window = window_, action = std::move(action)] {
            if (Page4* w = window->get(); w && !w->IsBeingDeleted()) action(*w);
        });
    }

    // Read only on the main thread; the pointer itself is shared from any thread.
    std::shared_ptr<wxWeakRef<Page4>> window_;
    // Set only by Close, never cleared; one Events object serves one run.
    std::atomic<bool> closed_{false};
};

// The controls exist before the list and tree are filled. Rows are filled before the tree because
// building the tree may apply a profile, and applying a profile rewrites each row's output
// extension.
Page4::Page4(wxWindow* parent, ConverterInput input)
    : wxDialog(parent, wxID_ANY, Wx(Texts().m_strConverterTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      input_(std::move(input)),
      store_(input_.profiles_file) {
    SetBackgroundColour(*wxWHITE);
    LoadConverterSettingsGlobals();
    CreateControls();
    // Close, the Cancel button and Escape (through SetEscapeId) all go to OnCancel, which halts
    // any run before destroying this modeless window.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    SetEscapeId(wxID_CANCEL);

    if (!store_.Readable()) return;  // no profiles: the list and the tree stay empty
    // A stored folder is normalized; with none stored, the default folder is used. FillFileList
    // builds every output path from this global.
    g_strConverterOutputFolder = store_.OutputFolder();
    if (g_strConverterOutputFolder.empty())
        g_strConverterOutputFolder = DefaultConverterOutputFolder();
    else
        g_strConverterOutputFolder = NormalizeFolder(g_strConverterOutputFolder);
    FillFileList();
    BuildProfileTree();
}

// Same shutdown order as OnCancel for a window destroyed by other means: stop the posts first,
// then halt the run.
Page4::~Page4() {
    if (events_) events_->Close();
    if (run_) run_->Halt();
}

void Page4::CreateControls() {
    const UiTextTable& t = Texts();
    // Fixed layout: every control below is placed in client coordinates within this 560 by 560
    // area.
    SetClientSize(kWidth, 560);
    m_listFiles = new wxListCtrl(this, IDC_CONV_FILES, wxPoint(10, 10), wxSize(540, 100),
                                 wxLC_REPORT | wxLC_SINGLE_SEL);
    const char* headings[] = {"Output file", "ID",     "Duration", "VCodec",  "FRate", "Size",
                              "Vb",          "ACodec", "SRate",    "Channel", "Ab"};
    // Eleven columns, with only the output column visible (width 433). The other ten have width 0
    // but keep the probed values per row.
    for (int c = 0; c < 11; ++c)
        m_listFiles->AppendColumn(headings[c], wxLIST_FORMAT_LEFT, c ? 0 : 433);
    // Selecting a row re-matches the boxes against that row's source streams.
    m_listFiles->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) {
        wxCommandEvent e;
        OnFileListClick(e);
    });

    new wxStaticText(this, IDC_CONV_FORMAT_HEADING, Wx(t.m_strSelectOutputFormat),
                     wxPoint(10, 120));
    m_treeProfiles = new wxTreeCtrl(this, IDC_CONV_PROFILES, wxPoint(10, 140), wxSize(220, 250),
                                    wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE);
    // The hidden root makes the categories appear as the top level.
    m_treeProfiles->AddRoot("");
    m_treeProfiles->Bind(wxEVT_TREE_SEL_CHANGED, &Page4::OnProfileSelChanged, this);

    new wxStaticText(this, IDC_CONV_PARAMS_HEADING, Wx(t.m_strConversionParameters),
                     wxPoint(240, 120));
    // One label and one box per parameter, 28 pixels apart, with a larger gap between the video
    // group and the audio group.
    struct Line {
        int label_id, combo_id, param;
        const std::string* text;
        int y;
    } lines[] = {
        {IDC_CONV_VIDEO_CODEC_LABEL, IDC_CONV_VIDEO_CODEC, kVideoCodec, &t.m_strVideoCodec, 140},
        {IDC_CONV_VIDEO_BITRATE_LABEL, IDC_CONV_VIDEO_BITRATE, kVideoBitrate, &t.m_strVideoQuality,
         168},
        {IDC_CONV_FRAME_RATE_LABEL, IDC_CONV_FRAME_RATE, kFrameRate, &t.m_strFrameRate, 196},
        {IDC_CONV_SIZE_LABEL, IDC_CONV_SIZE, kFrameSize, &t.m_strResolution, 224},
        {IDC_CONV_AUDIO_CODEC_LABEL, IDC_CONV_AUDIO_CODEC, kAudioCodec, &t.m_strAudioCodec, 258},
        {IDC_CONV_AUDIO_BITRATE_LABEL, IDC_CONV_AUDIO_BITRATE, kAudioBitrate, &t.m_strAudioQuality,
         286},
        {IDC_CONV_SAMPLE_RATE_LABEL, IDC_CONV_SAMPLE_RATE, kSampleRate, &t.m_strSampleRate, 314},
        {IDC_CONV_CHANNELS_LABEL, IDC_CONV_CHANNELS, kChannels, &t.m_strChannels, 342},
    };
    for (const Line& line : lines) {
        auto* label =
            new wxStaticText(this, line.label_id, Wx(*line.text), wxPoint(240, line.y + 4),
                             wxSize(136, -1), wxST_NO_AUTORESIZE);
        // The two codec labels are kept because their text switches to TURBO, and VideoTurbo and
        // AudioTurbo read that text back.
        if (line.param == kVideoCodec) m_videoCodecLabel = label;
        if (line.param == kAudioCodec) m_audioCodecLabel = label;
        m_combos[line.param] =
            new wxChoice(this, line.combo_id, wxPoint(380, line.y), wxSize(170, -1));
        // Disabled until FillCombo fills the box and auto params is off.
        m_combos[line.param]->Disable();
    }
    // Only a video codec change narrows other lists, namely the frame size and video bitrate
    // lists.
    m_combos[kVideoCodec]->Bind(wxEVT_CHOICE, &Page4::OnVideoCodecChanged, this);

    m_videoTurbo = new wxStaticBitmap(this, wxID_ANY, TurboBitmap(312), kVideoTurboAt, kTurboSize);
    m_audioTurbo = new wxStaticBitmap(this, wxID_ANY, TurboBitmap(313), kAudioTurboAt, kTurboSize);
    m_videoTurbo->Hide();
    m_audioTurbo->Hide();

    m_checkAutoParams =
        new wxCheckBox(this, IDC_CONV_AUTO_PARAMS, Wx(t.m_strAutoOptimize), wxPoint(240, 374));
    // Auto params starts on, so FillCombo leaves every box disabled and the match chooses the
    // selections.
    m_checkAutoParams->SetValue(true);
    m_checkAutoParams->Bind(wxEVT_CHECKBOX, &Page4::OnAutoParamsClicked, this);

    m_checkEffect =
        new wxCheckBox(this, IDC_CONV_EFFECT_CHECK, Wx(t.m_strEffect), wxPoint(10, 404));
    m_checkEffect->Bind(wxEVT_CHECKBOX, &Page4::OnEffectsClicked, this);
    m_comboEffect = new wxChoice(this, IDC_CONV_EFFECT, wxPoint(110, 400), wxSize(170, -1));
    for (const std::string* effect :
         {&t.m_strEffectBlackAndWhite, &t.m_strEffectCartoon, &t.m_strEffectChaos,
          &t.m_strEffectEqualize, &t.m_strEffectFlyingPics, &t.m_strEffectFunnel,
          &t.m_strEffectGhost, &t.m_strEffectGlow, &t.m_strEffectHistogram, &t.m_strEffectInvert,
          &t.m_strEffectNervous, &t.m_strEffectPixelize, &t.m_strEffectScanLines,
          &t.m_strEffectSobel, &t.m_strEffectVertigo})
        m_comboEffect->Append(Wx(*effect));
    // The snapshot takes the effect as this position, so the order of the list above is the
    // numbering the run receives.
    m_comboEffect->SetSelection(0);
    m_comboEffect->Disable();

    // The range row: the pickers take the width their spin buttons need.
    m_checkCutRange =
        new wxCheckBox(this, IDC_CONV_CUT_RANGE, Wx(t.m_strCutFileFrom), wxPoint(10, 438));
    m_checkCutRange->Bind(wxEVT_CHECKBOX, &Page4::OnCutRangeClicked, this);
    // The start picker sits at x 130 or after the check box's best width plus 16, whichever is
    // further right.
    const int picker_x = std::max(130, m_checkCutRange->GetBestSize().x + 16);
    m_timeStart = new wxTimePickerCtrl(this, IDC_CONV_TIME_START, TodayAt(0),
                                       wxPoint(picker_x, 432), wxDefaultSize);
    // The "to" label and the end picker follow the start picker by their best widths, with 8-pixel
    // gaps.
    const int to_x = picker_x + m_timeStart->GetBestSize().x + 8;
    auto* to = new wxStaticText(this, IDC_CONV_TO_LABEL, Wx(t.m_strTo), wxPoint(to_x, 438));
    m_timeEnd = new wxTimePickerCtrl(this, IDC_CONV_TIME_END, TodayAt(0),
                                     wxPoint(to_x + to->GetBestSize().x + 8, 432), wxDefaultSize);
    m_timeStart->Bind(wxEVT_TIME_CHANGED, &Page4::OnStartTimeChanged, this);
    m_timeEnd->Bind(wxEVT_TIME_CHANGED, &Page4::OnEndTimeChanged, this);
    // The range row stays hidden unless FillFileList finds exactly one file.
    for (wxWindow* w : {static_cast<wxWindow*>(m_checkCutRange), FindWindow(IDC_CONV_TO_LABEL),
                        static_cast<wxWindow*>(m_timeStart), static_cast<wxWindow*>(m_timeEnd)})
        w->Hide();
    // The pickers become usable only while the range box is checked.
    m_timeStart->Disable();
    m_timeEnd->Disable();

    new wxStaticText(this, IDC_CONV_FOLDER_HEADING, Wx(t.m_strOutputLocation), wxPoint(10, 480));
    auto* change = new wxButton(this, IDC_CONV_CHANGE_FOLDER, Wx(t.m_strChange), wxPoint(10, 500),
                                wxSize(120, 30));
    change->Bind(wxEVT_BUTTON, &Page4::OnBrowseOutputFolder, this);
    auto* open = new wxButton(this, IDC_CONV_OPEN_FOLDER, Wx(t.m_strOpenFolder), wxPoint(140, 500),
                              wxSize(120, 30));
    open->Bind(wxEVT_BUTTON, &Page4::OnOpenOutputFolder, this);
    m_buttonConvert = new wxButton(this, IDC_CONV_CONVERT, Wx(t.m_strConvert), wxPoint(410, 496),
                                   wxSize(140, 36));
    m_buttonConvert->Bind(wxEVT_BUTTON, &Page4::OnConvertClicked, this);

    // A long path plus error is cut with an ellipsis at the end, so it stays on one line.
    m_errorLine = new wxStaticText(this, IDC_CONV_ERROR, "", wxPoint(10, 538), wxSize(540, -1),
                                   wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    m_errorLine->SetForegroundColour(wxColour(185, 28, 28));
    m_errorLine->Hide();

    // Creates the hidden idle movie, so m_gears is set before any run.
    PutGearsMovie(std::string(kMovieEmpty), false);
}

// The movie is recreated only when the name differs, so repeated calls with the same name only
// toggle visibility. CreateMovie may return null, and Progress then skips the movie.
void Page4::PutGearsMovie(const std::string& name, bool show) {
    if (!m_gears || m_gears->MovieName() != name) {
        if (m_gears) m_gears->Destroy();
        m_gears = CreateMovie(this, name);
        if (m_gears) m_gears->SetSize(0, 0, kWidth, kGearsHeight);
    }
    if (m_gears) m_gears->Show(show);
}

// All output paths are computed before MakeOutputPathsDistinct so it sees every one, for example
// two files with the same title. Each file is probed synchronously here, and row i stays list item
// i, which RowFinished and MatchSourceParameters rely on.
void Page4::FillFileList() {
    std::vector<std::string> outputs;
    for (const ConverterSource& file : input_.files)
        outputs.push_back(OutputPathFor(g_strConverterOutputFolder, file.title, file.path,
                                        g_strConverterExtension));
    MakeOutputPathsDistinct(outputs);
    for (size_t i = 0; i < input_.files.size(); ++i) {
        const ConverterSource& file = input_.files[i];
        Row row{outputs[i], file.path, file.duration, ProbeSourceParams(file.path)};
        const long item = m_listFiles->InsertItem(m_listFiles->GetItemCount(), Wx(row.output));
        const std::string cells[] = {row.input,
                                     row.duration,
                                     row.source.video_codec,
                                     row.source.frame_rate,
                                     row.source.size,
                                     row.source.video_bitrate,
                                     row.source.audio_codec,
                                     row.source.sample_rate,
                                     row.source.channels,
                                     row.source.audio_bitrate};
        // The ten cells fill columns 1 to 10; column 0 already holds the output path.
        for (int c = 0; c < 10; ++c) m_listFiles->SetItem(item, c + 1, Wx(cells[c]));
        rows_.push_back(std::move(row));
    }
    if (rows_.size() == 1) {
        // One file: the range over its own duration.
        for (wxWindow* w : {static_cast<wxWindow*>(m_checkCutRange), FindWindow(IDC_CONV_TO_LABEL),
                            static_cast<wxWindow*>(m_timeStart), static_cast<wxWindow*>(m_timeEnd)})
            w->Show();
        // The range starts as the whole file, from 0 to its duration in seconds.
        range_ = RangePickers::Whole(DurationSeconds(rows_[0].duration));
        SetPickers();
    }
}

// Writes range_ back into both pickers, which matters after StartChanged or EndChanged has
// adjusted a value the user typed.
void Page4::SetPickers() {
    m_timeStart->SetValue(TodayAt(range_.start));
    m_timeEnd->SetValue(TodayAt(range_.end));
}

// Three levels: category, group and profile. The first user profile in tree order is selected and
// applied. Without one nothing is selected, and the boxes stay empty and disabled.
void Page4::BuildProfileTree() {
    const wxTreeItemId root = m_treeProfiles->GetRootItem();
    wxTreeItemId user;
    for (const ProfileTreeItem& category : store_.BuildTree()) {
        const wxTreeItemId c = m_treeProfiles->AppendItem(root, Wx(category.text));
        for (const ProfileTreeItem& group : category.children) {
            const wxTreeItemId g = m_treeProfiles->AppendItem(c, Wx(group.text));
            for (const ProfileTreeItem& profile : group.children) {
                const wxTreeItemId p = m_treeProfiles->AppendItem(g, Wx(profile.text));
                if (profile.user && !user.IsOk()) user = p;
            }
        }
    }
    if (user.IsOk()) {
        m_treeProfiles->EnsureVisible(user);
        m_treeProfiles->SelectItem(user);
        // GTK reports a selection made in code as well; applying twice changes nothing.
        ApplySelectedProfile();
    }
}

// Also returns the text of a category or group item; store_.Apply decides whether that names a
// profile.
std::string Page4::SelectedProfileName() const {
    const wxTreeItemId item = m_treeProfiles->GetSelection();
    return item.IsOk() ? Utf8(m_treeProfiles->GetItemText(item)) : std::string();
}

// Replaces a box's entries. The box is enabled only with entries and with auto params off. An
// out-of-range default falls back to 0: with 3 entries and default_pos 5, entry 0 is selected. An
// empty list leaves the box with no selection.
void Page4::FillCombo(int param, const ParamList& list) {
    wxChoice* combo = m_combos[param];
    combo->Clear();
    for (const std::string& entry : list.entries) combo->Append(Wx(entry));
    combo->Enable(!list.entries.empty() && !m_checkAutoParams->GetValue());
    if (!list.entries.empty())
        combo->SetSelection(
            list.default_pos < static_cast<int>(list.entries.size()) ? list.default_pos : 0);
}

// Keeps rows_ and list column 0 in step; the run's snapshot reads rows_.
void Page4::SetRowOutput(size_t row, const std::string& path) {
    rows_[row].output = path;
    m_listFiles->SetItem(static_cast<long>(row), 0, Wx(path));
}

// The extension is swapped in every row before the global changes, because ReplaceOutputExtension
// needs the old extension to find it. params_ is stored for the snapshot, and the match then runs
// on the freshly filled defaults.
void Page4::ApplySelectedProfile() {
    if (run_) return;  // the boxes are the run's input only at Convert; they stay as they are
    std::optional<ProfileStore::Applied> applied =
        store_.Apply(SelectedProfileName(), m_checkAutoParams->GetValue());
    if (!applied) return;
    if (applied->file_ext != g_strConverterExtension) {
        for (size_t i = 0; i < rows_.size(); ++i)
            SetRowOutput(i, ReplaceOutputExtension(rows_[i].output, g_strConverterExtension,
                                                   applied->file_ext));
        g_strConverterExtension = applied->file_ext;
    }
    params_ = applied->params;
    for (int p = 0; p < kParamCount; ++p) FillCombo(p, params_[p]);
    MatchSourceParameters(-1);
}

// Row -1 means the selected list row, or row 0 when none is selected. With no rows the source is
// null and nothing matches. The range counts only while its row is shown, that is with one file.
// Current selections are passed so the boxes keep them when matching does not apply; negative
// positions, as from an empty box, are skipped.
void Page4::MatchSourceParameters(int row) {
    if (row < 0) {
        const long selected = m_listFiles->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        row = selected >= 0 ? static_cast<int>(selected) : 0;
    }
    const SourceParams* source =
        row < static_cast<int>(rows_.size()) ? &rows_[row].source : nullptr;
    std::array<int, kParamCount> current;
    for (int p = 0; p < kParamCount; ++p) current[p] = m_combos[p]->GetSelection();
    const MatchResult match = vz::MatchSourceParameters(
        params_, current, source, m_checkAutoParams->GetValue(), m_checkEffect->GetValue(),
        m_checkCutRange->IsShown() && m_checkCutRange->GetValue());
    for (int p = 0; p < kParamCount; ++p)
        if (match.selection[p] >= 0 &&
            match.selection[p] < static_cast<int>(m_combos[p]->GetCount()))
            m_combos[p]->SetSelection(match.selection[p]);
    SetVideoTurbo(match.video_turbo);
    SetAudioTurbo(match.audio_turbo);
}

void Page4::SetVideoTurbo(bool on) {
    // Puts the image back at its fixed rectangle each time before showing it.
    m_videoTurbo->SetSize(wxRect(kVideoTurboAt, kTurboSize));
    m_videoTurbo->Show(on);
    // The label text is the only record of the video TURBO state; VideoTurbo reads it back, and
    // the three labels under the image are hidden while it shows.
    m_videoCodecLabel->SetLabel(on ? wxString("TURBO") : Wx(Texts().m_strVideoCodec));
    for (int id : {IDC_CONV_VIDEO_BITRATE_LABEL, IDC_CONV_FRAME_RATE_LABEL, IDC_CONV_SIZE_LABEL})
        FindWindow(id)->Show(!on);
}

void Page4::SetAudioTurbo(bool on) {
    m_audioTurbo->SetSize(wxRect(kAudioTurboAt, kTurboSize));
    m_audioTurbo->Show(on);
    m_audioCodecLabel->SetLabel(on ? wxString("TURBO") : Wx(Texts().m_strAudioCodec));
    for (int id :
         {IDC_CONV_AUDIO_BITRATE_LABEL, IDC_CONV_SAMPLE_RATE_LABEL, IDC_CONV_CHANNELS_LABEL})
        FindWindow(id)->Show(!on);
}

// Both read the codec labels, so they are true exactly when SetVideoTurbo or SetAudioTurbo last
// switched the label on.
bool Page4::VideoTurbo() const { return m_videoCodecLabel->GetLabel().Contains("TURBO"); }
bool Page4::AudioTurbo() const { return m_audioCodecLabel->GetLabel().Contains("TURBO"); }

// Hides or shows everything except the Convert button and the error line. The range controls are
// touched only with one file, so with more files they stay hidden. Showing re-runs the match,
// which restores the TURBO images hidden here.
void Page4::ShowControls(bool show) {
    for (int id :
         {IDC_CONV_CHANGE_FOLDER, IDC_CONV_OPEN_FOLDER, IDC_CONV_AUTO_PARAMS,
          IDC_CONV_FORMAT_HEADING, IDC_CONV_PARAMS_HEADING, IDC_CONV_FOLDER_HEADING,
          IDC_CONV_VIDEO_CODEC_LABEL, IDC_CONV_VIDEO_BITRATE_LABEL, IDC_CONV_FRAME_RATE_LABEL,
          IDC_CONV_SIZE_LABEL, IDC_CONV_AUDIO_CODEC_LABEL, IDC_CONV_AUDIO_BITRATE_LABEL,
          IDC_CONV_SAMPLE_RATE_LABEL, IDC_CONV_CHANNELS_LABEL, IDC_CONV_PROFILES, IDC_CONV_FILES,
          IDC_CONV_EFFECT_CHECK, IDC_CONV_EFFECT})
        if (wxWindow* w = FindWindow(id)) w->Show(show);
    for (wxChoice* combo : m_combos) combo->Show(show);
    if (rows_.size() == 1)
        for (int id :
             {IDC_CONV_CUT_RANGE, IDC_CONV_TIME_START, IDC_CONV_TIME_END, IDC_CONV_TO_LABEL})
            FindWindow(id)->Show(show);
    if (!show) {
        m_videoTurbo->Hide();
        m_audioTurbo->Hide();
        return;
    }
    MatchSourceParameters(-1);
}

// Returns the window to its idle look. It runs after each row, after the run ends and after Skip,
// so showing the controls also re-matches the selected row.
void Page4::RestoreAtRest() {
    SetTitle(Wx(Texts().m_strConverterTitle));
    m_buttonConvert->SetLabel(Wx(Texts().m_strConvert));
    PutGearsMovie(std::string(kMovieEmpty), false);
    ShowControls(true);
}

void Page4::OnProfileSelChanged(wxTreeEvent&) { ApplySelectedProfile(); }

// Narrows the frame size and bitrate lists for the new codec, and stores them in params_ so the
// snapshot and later matches use the narrowed lists.
void Page4::OnVideoCodecChanged(wxCommandEvent&) {
    std::optional<ProfileStore::Limited> limited = store_.LimitedVideoLists(
        SelectedProfileName(), Utf8(m_combos[kVideoCodec]->GetStringSelection()),
        m_checkAutoParams->GetValue());
    if (!limited) return;
    params_[kFrameSize] = limited->size;
    params_[kVideoBitrate] = limited->bitrate;
    FillCombo(kFrameSize, limited->size);
    FillCombo(kVideoBitrate, limited->bitrate);
}

// On a new folder, the folder part of every output path is swapped from the old folder to the new
// one, and the folder is kept in the profile store.
void Page4::OnBrowseOutputFolder(wxCommandEvent&) {
    wxDirDialog dialog(this, Wx(Texts().m_strSelectOutputFolder), Wx(g_strConverterOutputFolder),
                       wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string folder = NormalizeFolder(Utf8(dialog.GetPath()));
    if (folder != g_strConverterOutputFolder) {
        for (size_t i = 0; i < rows_.size(); ++i)
            SetRowOutput(i,
                         ReplaceOutputFolder(rows_[i].output, g_strConverterOutputFolder, folder));
    }
    g_strConverterOutputFolder = folder;
    store_.SetOutputFolder(folder);
}

// Errors from create_directories are ignored; the launch is attempted either way.
void Page4::OnOpenOutputFolder(wxCommandEvent&) {
    // The default folder may not exist yet on a new system; opening it makes it.
    std::error_code ec;
    fs::create_directories(g_strConverterOutputFolder, ec);
    wxLaunchDefaultApplication(Wx(g_strConverterOutputFolder));
}

// While a run is active the button reads Skip, and a click skips the current row. Otherwise the
// snapshot copies rows, lists, selections and options, so the run never reads the window. The
// effect is taken only when checked; the range only with one file and the box checked.
void Page4::OnConvertClicked(wxCommandEvent&) {
    if (run_ && m_buttonConvert->GetLabel() == Wx(Texts().m_strSkip)) {
        run_->Skip();
        RestoreAtRest();
        return;
    }
    if (run_ || rows_.empty()) return;
    ConvertSnapshot snapshot;
    for (const Row& row : rows_)
        snapshot.rows.push_back({row.output, row.input, row.duration, row.source});
    snapshot.params = params_;
    for (int p = 0; p < kParamCount; ++p) snapshot.selection[p] = m_combos[p]->GetSelection();
    snapshot.auto_params = m_checkAutoParams->GetValue();
    if (m_checkEffect->GetValue()) snapshot.effect = m_comboEffect->GetSelection();
    if (rows_.size() == 1 && m_checkCutRange->GetValue())
        snapshot.range = TimeRange{range_.start, range_.end};
    snapshot.open_folder = g_bAutoOpenFolder;
    m_errorLine->Hide();
    auto events = std::make_shared<Events>(this);
    std::shared_ptr<ConvertRun> run = ConvertRun::Start(std::move(snapshot), events);
    if (!run) return;  // a run of an earlier window is still ending
    // Kept so Cancel and the destructor can close the events.
    events_ = events;
    run_ = run;
}

void Page4::OnAutoParamsClicked(wxCommandEvent&) { ApplySelectedProfile(); }

// An effect rules out stream copy, so checking it clears both TURBO sides. Unchecking re-runs the
// match, which may bring them back.
void Page4::OnEffectsClicked(wxCommandEvent&) {
    const bool on = m_checkEffect->GetValue();
    m_comboEffect->Enable(on);
    if (!on) {
        MatchSourceParameters(-1);
        return;
    }
    if (VideoTurbo()) SetVideoTurbo(false);
    if (AudioTurbo()) SetAudioTurbo(false);
}

// A range rules out stream copy the same way as an effect.
void Page4::OnCutRangeClicked(wxCommandEvent&) {
    const bool on = m_checkCutRange->GetValue();
    m_timeStart->Enable(on);
    m_timeEnd->Enable(on);
    if (!on) {
        MatchSourceParameters(-1);
        return;
    }
    if (VideoTurbo()) SetVideoTurbo(false);
    if (AudioTurbo()) SetAudioTurbo(false);
}

// StartChanged may adjust the range, so both pickers are rewritten, and the preview seeks to the
// resulting start.
void Page4::OnStartTimeChanged(wxDateEvent& e) {
    range_.StartChanged(SecondsOf(e.GetDate()));
    SetPickers();
    if (g_bCutPreview) SeekPlayerPreview(range_.start);
}

void Page4::OnEndTimeChanged(wxDateEvent& e) {
    range_.EndChanged(SecondsOf(e.GetDate()));
    SetPickers();
    if (g_bCutPreview) SeekPlayerPreview(range_.end);
}

// The callback may be missing or return null, and PreviewSeekTime may decline a time for the
// player's length. A playing player is paused first, so it shows the frame at the seek point.
void Page4::SeekPlayerPreview(long long seconds) {
    Player* player = input_.player ? input_.player() : nullptr;
    if (!player) return;
    const std::optional<int64_t> time = PreviewSeekTime(player->Length(), seconds);
    if (!time) return;
    if (player->State() == PlayerState::Playing) player->Pause();
    player->SetTime(*time);
}

// Ignored during a run, since RowMatched then sets the boxes for the row being converted.
void Page4::OnFileListClick(wxCommandEvent&) {
    if (!run_) MatchSourceParameters(-1);
}

void Page4::OnCancel() {
    // The run stops its ffmpeg and reports nothing more; its thread ends on its own.
    if (events_) events_->Close();
    if (run_) run_->Halt();
    // Dropping run_ here leaves the run's thread to finish on its own.
    run_.reset();
    Destroy();
}

// Output paths in row order.
std::vector<std::string> Page4::OutputPaths() const {
    std::vector<std::string> paths;
    for (const Row& row : rows_) paths.push_back(row.output);
    return paths;
}

std::string Page4::SelectedText(int param) const {
    return Utf8(m_combos[param]->GetStringSelection());
}

std::vector<std::string> Page4::Entries(int param) const {
    std::vector<std::string> entries;
    for (unsigned i = 0; i < m_combos[param]->GetCount(); ++i)
        entries.push_back(Utf8(m_combos[param]->GetString(i)));
    return entries;
}

// Depth-first search in tree order at every level, returning the first item whose text equals
// name. The item is applied only when the tree reports it as selected.
bool Page4::SelectProfile(const std::string& name) {
    std::function<wxTreeItemId(wxTreeItemId)> find = [&](wxTreeItemId parent) -> wxTreeItemId {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_treeProfiles->GetFirstChild(parent, cookie); c.IsOk();
             c = m_treeProfiles->GetNextChild(parent, cookie)) {
            if (Utf8(m_treeProfiles->GetItemText(c)) == name) return c;
            if (wxTreeItemId found = find(c); found.IsOk()) return found;
        }
        return {};
    };
    const wxTreeItemId item = find(m_treeProfiles->GetRootItem());
    if (!item.IsOk()) return false;
    m_treeProfiles->SelectItem(item);
    if (m_treeProfiles->GetSelection() == item) ApplySelectedProfile();
    return true;
}

}  // namespace vz
