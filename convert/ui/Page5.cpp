/*
 * The cutter dialog: it lays out the span and end labels and the two buttons under a slider
 * movie's strip, keeps the chosen span in span_, previews that span in the shared player and runs
 * a cut on a detached worker. Slider reports arrive as FlashCall events and update span_, the
 * label and the player's position. Preview plays from the span's start, and preview_timer_ pauses
 * at its end. Cut builds the output path and command, polls run_->Percent() into the caption
 * through progress_timer_, and takes the worker's result back on the main thread. While run_ is
 * set a cut is running, and a second Cut is ignored.
 */
#include "convert/ui/Page5.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <thread>

#include "common/file_helpers.h"
#include "common/texts/ui_texts.h"
#include "common/ui/wx_text.h"
#include "library/player/player.h"
#include "movies/movie_names.h"
#include "movies/ui/movie.h"
#include "movies/ui/span_slider_movie.h"
#include "platform/main_thread.h"

namespace vz {
namespace {

// One handler serves both timers, so OnTimer tells them apart by these ids.
constexpr int kPreviewTimer = 1;
constexpr int kProgressTimer = 2;
constexpr int kProgressPeriodMs = 100;
constexpr int kDialogWidth = 820;

}  // namespace

Page5::Page5(wxWindow* parent, CutterFile file, Player* player, CutterHooks hooks)
    : wxDialog(parent, wxID_ANY, Wx(Texts().m_strCutterTitle)),
      file_(std::move(file)),
      player_(player),
      hooks_(std::move(hooks)),
      preview_timer_(this, kPreviewTimer),
      progress_timer_(this, kProgressTimer),
      alive_(std::make_shared<Page5*>(this)) {
    const UiTextTable& t = Texts();
    SetBackgroundColour(*wxWHITE);

    // The length: from the player when it knows it, else from the duration column.
    length_ms_ = player_ ? player_->Length() : -1;
    std::string end_text;
    if (length_ms_ > 0) {
        end_text = FormatSecondsTenths(SecondsText(length_ms_ / 1000.0));
    } else {
        length_ms_ = DurationColumnMilliseconds(file_.duration);
        end_text = length_ms_ > 0 ? file_.duration + ".0" : "00:00:00.0";
    }
    // Every opening starts with the whole file, so Cut and Play never use an empty span or one
    // left from another file.
    span_ = WholeFileSpan(length_ms_);

    auto* start_label = new wxStaticText(this, IDC_CUT_FILE_START, "00:00:00.0");
    auto* end_label = new wxStaticText(this, IDC_CUT_FILE_END, Wx(end_text));
    span_label_ = new wxStaticText(this, IDC_CUT_SPAN, Wx(CutSpanLabel(span_)), wxDefaultPosition,
                                   wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    wxFont bold = span_label_->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    span_label_->SetFont(bold);
    preview_ = new wxButton(this, IDC_PREVIEW, Wx(t.m_strPlayFragment));
    cut_ = new wxButton(this, IDC_CUT, Wx(t.m_strCutFragmentButton));
    // The preview button keeps one width for both of its texts.
    const wxSize play_size = preview_->GetBestSize();
    preview_->SetLabel(Wx(t.m_strStop));
    preview_->SetMinSize(wxSize(std::max(play_size.x, preview_->GetBestSize().x), -1));
    preview_->SetLabel(Wx(t.m_strPlayFragment));

    auto* labels = new wxBoxSizer(wxHORIZONTAL);
    labels->Add(start_label, 0, wxALIGN_CENTRE_VERTICAL);
    labels->Add(span_label_, 1, wxALIGN_CENTRE_VERTICAL | wxLEFT | wxRIGHT, 8);
    labels->Add(end_label, 0, wxALIGN_CENTRE_VERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(preview_, 0, wxRIGHT, 8);
    buttons->Add(cut_, 0);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(36);  // the slider's strip
    column->Add(labels, 0, wxEXPAND | wxLEFT | wxRIGHT, 16);
    column->AddSpacer(14);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 16);
    SetSizer(column);
    // The width is fixed to the slider stage's width and the height comes from the sizer's
    // minimum.
    SetClientSize(wxSize(kDialogWidth, column->GetMinSize().y));
    Layout();

    // The slider's stage is 820 x 150 with only its bottom strip inside the dialog.
    slider_ = CreateMovie(this, kMovieSpanSlider);
    // At y = -114 with height 150, only the stage's bottom 150 - 114 = 36 pixels show, which the
    // 36-pixel spacer above the labels leaves free; the slider is placed by hand because it is not
    // in the sizer.
    if (slider_) slider_->SetSize(0, -114, kDialogWidth, 150);

    Bind(vzEVT_FLASH_CALL, &Page5::OnFlashCall, this);
    Bind(wxEVT_TIMER, &Page5::OnTimer, this);
    Bind(wxEVT_CLOSE_WINDOW, &Page5::OnClose, this);
    preview_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPreviewClicked(); });
    cut_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCutClicked(); });
    CentreOnParent();
}

// The token is cleared first, so nothing posted from now on reaches this object.
Page5::~Page5() {
    *alive_ = nullptr;
    // A preview that is still playing ends with the dialog: its timer goes with it.
    if (preview_timer_.IsRunning() && player_ && player_->State() == PlayerState::Playing) {
        player_->SetMute(true);
        player_->Pause();
    }
    preview_timer_.Stop();
    progress_timer_.Stop();
    // The worker removes what the stopped cut left.
    if (run_) run_->Stop();
}

void Page5::OnFlashCall(FlashCallEvent& e) {
    // Only this dialog's slider and only its span reports are handled; other FlashCalls fall
    // through.
    if (slider_ && e.GetMovie() == slider_ &&
        e.GetRequest().find("CutSliderChanged") != std::string::npos) {
        OnSliderRequest(e.GetRequest());
    }
}

bool Page5::PlayerKnowsLength() const { return player_ && player_->Length() > 0; }

void Page5::SetPreviewButton(bool playing) {
    const UiTextTable& t = Texts();
    preview_->SetLabel(Wx(playing ? t.m_strStop : t.m_strPlayFragment));
    Layout();
}

// SpanFromThumbs gets the old start so that it can report which thumb moved; the player then seeks
// to that thumb, clamped to its length.
void Page5::OnSliderRequest(const std::string& request) {
    const std::optional<SliderThumbs> thumbs = ParseCutSliderReport(request);
    if (!thumbs) return;
    bool start_moved = false;
    span_ = SpanFromThumbs(*thumbs, length_ms_, span_.start, &start_moved);
    span_label_->SetLabel(Wx(CutSpanLabel(span_)));
    Layout();

    // The span and label update even without a player; seeking needs a loaded player.
    if (!PlayerKnowsLength()) return;
    if (player_->State() == PlayerState::Playing) player_->Pause();
    // A preview ends here; its timer must not move the player away from the thumb later.
    preview_timer_.Stop();
    const int64_t ms = SpanMilliseconds(start_moved ? span_.start : span_.end);
    player_->SetTime(std::min(ms, player_->Length()));
    SetPreviewButton(false);
}

// This is a toggle: while anything is playing it mutes, pauses and resets the button; otherwise it
// needs a loaded player and a start within its length.
void Page5::OnPreviewClicked() {
    if (!player_) return;
    if (player_->State() == PlayerState::Playing) {
        player_->SetMute(true);
        player_->Pause();
        preview_timer_.Stop();
        SetPreviewButton(false);
        return;
    }
    if (!PlayerKnowsLength()) return;
    const int64_t start = SpanMilliseconds(span_.start);
    const int64_t end = SpanMilliseconds(span_.end);
    if (start > player_->Length()) return;
    if (player_->State() == PlayerState::Paused) {
        player_->SetTime(start);
        player_->SetMute(false);
        player_->Play();
    } else {
        // A stopped or ended player seeks only once it plays again.
        player_->SetMute(false);
        player_->Play();
        player_->SetTime(start);
    }
    SetPreviewButton(true);
    // StartOnce takes an int of milliseconds, so the span is clamped to [1, INT32_MAX]; e.g. start
    // 5000 and end 12500 give 7500 ms, and an empty span gives 1 ms.
    preview_timer_.StartOnce(static_cast<int>(std::clamp<int64_t>(end - start, 1, INT32_MAX)));
}

void Page5::OnTimer(wxTimerEvent& e) {
    // The preview ends parked on the span's end, where the end thumb sits.
    if (e.GetId() == kPreviewTimer) {
        preview_timer_.Stop();
        if (player_) {
            player_->Pause();
            player_->SetTime(SpanMilliseconds(span_.end));
        }
        SetPreviewButton(false);
    } else if (e.GetId() == kProgressTimer) {
        // With no run the percent is -1, and the caption is kept until both a total and a percent
        // exist.
        const int percent = run_ ? run_->Percent() : -1;
        if (run_total_ > 0 && percent >= 0) SetLabel(Wx(CutCaption(percent, run_label_)));
    } else {
        // Other timer ids are passed on to other handlers.
        e.Skip();
    }
}

void Page5::Message(const std::string& text) {
    if (hooks_.message)
        hooks_.message(text);
    else
        wxMessageBox(Wx(text), Wx(Texts().m_strCutterTitle), wxOK | wxICON_WARNING, this);
}

// Cut, preview and slider are locked for the cut; the caption holds progress while cutting and the
// title comes back only when it ends.
void Page5::SetCutting(bool cutting) {
    cut_->Enable(!cutting);
    preview_->Enable(!cutting);
    if (slider_) {
        slider_->Enable(!cutting);
        slider_->Refresh(false);
    }
    if (!cutting) SetLabel(Wx(Texts().m_strCutterTitle));
}

// A running preview is stopped first so that its timer cannot seek the player during the cut.
void Page5::OnCutClicked() {
    if (run_) return;
    if (file_.path.empty()) {
        Message(Texts().m_strCutNoFile);
        return;
    }
    if (player_ && player_->State() == PlayerState::Playing) {
        player_->SetMute(true);
        player_->Pause();
        preview_timer_.Stop();
        SetPreviewButton(false);
    }

    const std::filesystem::path documents =
        hooks_.documents.empty() ? UserDocumentsFolder() : hooks_.documents;
    const std::filesystem::path folder = CutOutputFolder(documents);
    std::error_code ec;
    // The error-code forms keep failures from throwing; whether the folder exists afterwards
    // decides.
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        Message(Texts().m_strCutFailed);
        return;
    }
    const std::string name = CutOutputName(file_.title, file_.format);
    const std::filesystem::path output = FreeOutputPath(folder, name);
    const ToolArgs argv = CutCommand(file_.path, span_, {});
    // The span's whole seconds are the total from which the run's percent is computed.
    run_total_ = SpanWholeSeconds(span_.length);
    run_label_ = output.filename().string();
    // This is set before the run starts, so LastOutput names the file even while it is being
    // written or after it fails.
    last_output_ = output;
    run_ = std::make_shared<CutRun>();
    SetCutting(true);
    progress_timer_.Start(kProgressPeriodMs);

    // The worker holds the run and a token that the dialog clears when it goes; it never
    // touches the dialog itself.
    std::thread([run = run_, argv, output, total = run_total_, alive = alive_] {
        CutResult result = run->RunCutterCommand(argv, output, total);
        PostToMainThread([alive, result = std::move(result), output] {
            // This runs on the main thread; a null token means the dialog is gone and the result
            // is dropped.
            if (Page5* self = *alive) self->OnCutDone(result, output);
        });
    }).detach();
}

void Page5::OnCutDone(const CutResult& result, const std::filesystem::path& output) {
    progress_timer_.Stop();
    // Clearing run_ here is what lets a new Cut start.
    run_.reset();
    SetCutting(false);
    if (result.ok) {
        if (hooks_.open_folder)
            hooks_.open_folder(output);
        else
            wxLaunchDefaultApplication(Wx(output.parent_path().string()));
    } else if (!result.stopped) {
        Message(Texts().m_strCutFailed);
    }
}

void Page5::OnClose(wxCloseEvent& e) {
    // Skip lets the default close proceed after the stop request.
    if (run_) run_->Stop();
    e.Skip();
}

void RegisterCutterMovies() {
    RegisterMovie(std::string(kMovieSpanSlider),
                  [](wxWindow* parent) -> Movie* { return new SpanSliderMovie(parent); });
}

// The no-file message uses an information icon, unlike Message's warning; the dialog lives on the
// stack and is destroyed when ShowModal returns.
void RunCutterDialog(wxWindow* parent, const CutterFile& file, Player* player, CutterHooks hooks) {
    if (file.path.empty()) {
        if (hooks.message)
            hooks.message(Texts().m_strCutNoFile);
        else
            wxMessageBox(Wx(Texts().m_strCutNoFile), Wx(Texts().m_strCutterTitle),
                         wxOK | wxICON_INFORMATION, parent);
        return;
    }
    Page5 dialog(parent, file, player, std::move(hooks));
    dialog.ShowModal();
}

}  // namespace vz
