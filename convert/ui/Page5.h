// Page5: the cutter. A modal dialog for one library file: the SPANSLIDER movie chooses the span,
// "Play fragment" previews it in the main window's player, "Cut fragment" copies it by stream
// copy into documents/Vezudidirez under a name that is not taken yet.
//
// The main window hands over what the dialog needs: the file's cells, its player (may be null)
// and, for tests, the documents folder and the ways to open a folder and show a message.
// Main thread only. A cut runs on a worker thread of its own; its result comes back through
// vz::PostToMainThread to the dialog if it still exists. Closing the dialog during a cut stops
// ffmpeg and the worker removes the partial file.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "convert/cut_rules.h"
#include "convert/cut_run.h"

namespace vz {

class FlashCallEvent;
class Movie;
class Player;

// Control ids of the cutter.
enum : int {
    IDC_CUT = 1001,
    IDC_PREVIEW = 1004,
    IDC_CUT_FILE_START = 1163,
    IDC_CUT_FILE_END = 1164,
    IDC_CUT_SPAN = 1165,
};

// The media list's cells of the file to cut.
struct CutterFile {
    std::string title;     // column 0
    std::string format;    // column 3, e.g. "MP4"
    std::string path;      // column 7
    std::string duration;  // column 4, "HH:MM:SS"
};

struct CutterHooks {
    std::filesystem::path documents;  // empty: the user's documents folder
    // After a cut that worked; default: opens the folder that holds the new file.
    std::function<void(const std::filesystem::path& file)> open_folder;
    // A message to the user; default: a message box.
    std::function<void(const std::string& text)> message;
};

class Page5 : public wxDialog {
  public:
    Page5(wxWindow* parent, CutterFile file, Player* player, CutterHooks hooks = {});
    ~Page5() override;

    // The slider's request text (a FlashCall): "CutSliderChanged(a,b)" sets the span.
    void OnSliderRequest(const std::string& request);
    void OnPreviewClicked();
    void OnCutClicked();

    const CutSpan& Span() const { return span_; }
    int64_t LengthMs() const { return length_ms_; }
    bool Cutting() const { return static_cast<bool>(run_); }
    Movie* Slider() const { return slider_; }
    // The file the last cut wrote (or was writing); empty before the first cut.
    const std::filesystem::path& LastOutput() const { return last_output_; }

  private:
    void OnFlashCall(FlashCallEvent& e);
    void OnTimer(wxTimerEvent& e);
    void OnClose(wxCloseEvent& e);
    void OnCutDone(const CutResult& result, const std::filesystem::path& output);
    void SetCutting(bool cutting);
    void SetPreviewButton(bool playing);
    bool PlayerKnowsLength() const;
    void Message(const std::string& text);

    CutterFile file_;
    Player* player_;
    CutterHooks hooks_;
    int64_t length_ms_ = 0;
    CutSpan span_;
    Movie* slider_ = nullptr;
    wxButton* cut_ = nullptr;
    wxButton* preview_ = nullptr;
    wxStaticText* span_label_ = nullptr;
    wxTimer preview_timer_;   // timer 1: the end of a preview
    wxTimer progress_timer_;  // reads the cut's percent into the caption
    std::shared_ptr<CutRun> run_;
    std::string run_label_;
    long long run_total_ = 0;
    std::filesystem::path last_output_;
    // Cleared when the dialog goes; a finished cut's result looks here on the main thread.
    std::shared_ptr<Page5*> alive_;
};

// Registers the SPANSLIDER movie (at start-up).
void RegisterCutterMovies();

// Opens the cutter modally for the file; with no file (no selection mark, empty path) shows a
// message instead.
void RunCutterDialog(wxWindow* parent, const CutterFile& file, Player* player,
                     CutterHooks hooks = {});

}  // namespace vz
