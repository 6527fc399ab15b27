// The converter window under its own X server, with real profiles, clips and ffmpeg.
#include "convert/ui/Page4.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dateevt.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>

#include "convert/ui/gears_movie.h"
#include "movies/movie_names.h"
#include "platform/main_thread.h"
#include "platform/process.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using testing::MakeClip;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing_support::Pump;
using testing_support::PumpUntil;

// Each test writes a copy of the shipped profiles into its own temporary folder, shows a main
// frame, and opens at most one Page4 over it.
class Page4Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Work posted for the main thread runs through wxWidgets' CallAfter; without an
        // application object the task is dropped.
        SetMainThreadPoster([](std::function<void()> task) {
            if (wxTheApp) wxTheApp->CallAfter(std::move(task));
        });
        RegisterConverterMovies();
        // The shipped profiles, writing into a folder that does not exist yet.
        std::string xml = ReadFile(testing::ShippedProfiles());
        // Only the first empty output_folder attribute (16 characters) is replaced. The trailing
        // slash matters because output paths are this folder text followed directly by the file
        // name.
        xml.replace(xml.find("output_folder=\"\""), 16,
                    "output_folder=\"" + (dir_ / "out").string() + "/\"");
        WriteFile(dir_ / "profiles.xml", xml);
        main_ = new wxFrame(nullptr, wxID_ANY, "main");
        main_->Show();
    }
    void TearDown() override {
        // window_ is already null if the window destroyed itself, as after Close in
        // ClosingStopsTheRunAndLeavesNothing.
        if (window_) window_->Destroy();
        main_->Destroy();
        // Lets the event loop carry out the pending destructions before the temporary folder goes.
        Pump(50);
    }

    Page4* Open(std::vector<ConverterSource> files,
                std::function<bool(wxWindow*, const std::string&)> ask = {}) {
        ConverterInput input;
        input.files = std::move(files);
        input.profiles_file = dir_ / "profiles.xml";
        // By default every question is answered no, so an existing output file is never
        // overwritten.
        input.ask = ask ? ask : [](wxWindow*, const std::string&) { return false; };
        window_ = new Page4(main_, std::move(input));
        window_->Show();
        // Gives the window time to lay out and run its first source match before the checks.
        Pump(100);
        return window_.get();
    }
    void Click(int id) {
        // The event is handed straight to the control's handler, with no real mouse press.
        wxCommandEvent e(wxEVT_BUTTON, id);
        e.SetEventObject(window_->FindWindow(id));
        window_->FindWindow(id)->GetEventHandler()->ProcessEvent(e);
    }
    void Tick(int id, bool on) {
        // The value is set before the event is sent, and the event also carries it in SetInt, so a
        // handler that reads either sees the same state.
        auto* box = static_cast<wxCheckBox*>(window_->FindWindow(id));
        box->SetValue(on);
        wxCommandEvent e(wxEVT_CHECKBOX, id);
        e.SetInt(on);
        e.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(e);
    }
    std::string ButtonLabel() {
        return std::string(window_->FindWindow(IDC_CONV_CONVERT)->GetLabel().utf8_str());
    }
    // The button reads "Skip" while a row converts and "Convert" again at rest, so both conditions
    // are needed.
    bool AtRest() { return !ConvertRun::Active() && ButtonLabel() == "Convert"; }
    std::vector<std::string> OutFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code overload makes a missing output folder yield an empty list instead of
        // throwing; SetUp does not create the folder.
        for (const auto& e : fs::directory_iterator(dir_ / "out", ec))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
    wxFrame* main_ = nullptr;
    // The weak reference becomes null once the Page4 is destroyed, which is how the Close test
    // sees the window gone.
    wxWeakRef<Page4> window_;
};

// A clip the MP4 profile matches in every parameter, and one it cannot copy (Matroska gives no
// bit rate).
ConverterSource Matching(const TempDir& dir) {
    return {"Matching clip", MakeClip(dir / "m.mp4", 2, "640x360").string(), "00:00:02"};
}
ConverterSource Other(const TempDir& dir) {
    // The colon in the display name is dropped from the output name, which becomes "Other
    // clip.mp4".
    return {"Other: clip", MakeClip(dir / "o.mkv", 2, "320x240").string(), "00:00:02"};
}

TEST_F(Page4Test, OpensWithTheChosenProfileAndShowsTurboForAMatchingRow) {
    // The first row is selected at open, so the TURBO state shown is that of the matching MP4
    // clip.
    Page4* w = Open({Matching(dir_), Other(dir_)});
    EXPECT_EQ(w->GetTitle(), "Converting of media files");
    const std::string out = (dir_ / "out").string() + "/";
    EXPECT_EQ(w->OutputPaths(),
              (std::vector<std::string>{out + "Matching clip.mp4", out + "Other clip.mp4"}));
    EXPECT_EQ(w->SelectedText(kVideoCodec), "x264");
    EXPECT_TRUE(w->VideoTurbo());
    EXPECT_TRUE(w->AudioTurbo());
    EXPECT_TRUE(w->VideoTurboImage()->IsShown());
    EXPECT_EQ(w->SelectedText(kFrameSize), "640x360");
    // Two files: no range.
    EXPECT_FALSE(w->FindWindow(IDC_CONV_CUT_RANGE)->IsShown());
    // The second row cannot be copied.
    auto* list = static_cast<wxListCtrl*>(w->FindWindow(IDC_CONV_FILES));
    // Selecting the second row reruns the match against its source, and the Matroska clip without
    // a bit rate ends TURBO on both sides.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump(50);
    EXPECT_FALSE(w->VideoTurbo());
    EXPECT_FALSE(w->AudioTurboImage()->IsShown());
    // Without TURBO the codec label shows its plain text.
    EXPECT_EQ(std::string(w->FindWindow(IDC_CONV_VIDEO_CODEC_LABEL)->GetLabel().utf8_str()),
              "Video Codec:");
    // An effect ends TURBO for the first row too.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump(50);
    EXPECT_TRUE(w->VideoTurbo());
    // Ticking the effect ends video TURBO at once and enables the effect choice; unticking
    // restores TURBO.
    Tick(IDC_CONV_EFFECT_CHECK, true);
    EXPECT_FALSE(w->VideoTurbo());
    EXPECT_TRUE(w->FindWindow(IDC_CONV_EFFECT)->IsEnabled());
    Tick(IDC_CONV_EFFECT_CHECK, false);
    EXPECT_TRUE(w->VideoTurbo());

    // Another profile changes the extension of every row and takes the mark in the file.
    ASSERT_TRUE(w->SelectProfile("AVI (Xvid, MP3)"));
    EXPECT_EQ(w->OutputPaths(),
              (std::vector<std::string>{out + "Matching clip.avi", out + "Other clip.avi"}));
    EXPECT_EQ(w->SelectedText(kVideoCodec), "xvid");
    // The matching clip is h264, which the xvid entry does not match.
    EXPECT_FALSE(w->VideoTurbo());
    const std::string xml = ReadFile(dir_ / "profiles.xml");
    EXPECT_NE(
        xml.find(
            R"x(name="AVI (Xvid, MP3)" groups="common_video" desc="AVI for older players" file_ext="avi" user="1")x"),
        std::string::npos);
    EXPECT_EQ(xml.find(R"(file_ext="mp4" user="1")"), std::string::npos);
}

TEST_F(Page4Test, ConvertsBothRowsWithProgressAndGears) {
    // Long enough for ffmpeg to report its progress more than once.
    const ConverterSource other = {
        "Other: clip", MakeClip(dir_ / "o.mkv", 30, "640x360", "10").string(), "00:00:30"};
    Page4* w = Open({Matching(dir_), other});
    std::set<std::string> titles;
    bool gears_seen = false;
    Click(IDC_CONV_CONVERT);
    ASSERT_TRUE(ConvertRun::Active());
    // Every caption seen while polling is recorded, so one showing progress can be found later.
    ASSERT_TRUE(PumpUntil(
        [&] {
            titles.insert(std::string(w->GetTitle().utf8_str()));
            if (w->Gears() && w->Gears()->MovieName() == "GEARS_EN" && w->Gears()->IsShown())
                gears_seen = true;
            return AtRest();
        },
        240000));
    Pump(100);
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"Matching clip.mp4", "Other clip.mp4"}));
    EXPECT_TRUE(gears_seen);
    // A progress caption reads "<digits>%..Converting <output name>"; if none is found, the
    // message shows the last caption in sorted order.
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](const std::string& t) {
        return t.find("%..Converting Other clip.mp4") != std::string::npos &&
               std::isdigit(static_cast<unsigned char>(t[0]));
    })) << *titles.rbegin();
    // When the run ends, the caption returns to its plain title and no error line is shown.
    EXPECT_EQ(w->GetTitle(), "Converting of media files");
    EXPECT_FALSE(w->FindWindow(IDC_CONV_ERROR)->IsShown());
    EXPECT_EQ(testing::Probe(dir_ / "out" / "Other clip.mp4").video_codec, "h264");
}

TEST_F(Page4Test, SkipLeavesNoFileAndOverwriteAsks) {
    const ConverterSource long_clip = {
        "Long", MakeClip(dir_ / "l.mkv", 120, "640x360", "5").string(), "00:02:00"};
    fs::create_directories(dir_ / "out");
    // An existing output for the second row, so its overwrite question can be checked.
    WriteFile(dir_ / "out" / "Other clip.mp4", "user data");
    std::vector<std::string> questions;
    Page4* w = Open({long_clip, Other(dir_)}, [&](wxWindow*, const std::string& q) {
        questions.push_back(q);
        return false;
    });
    Click(IDC_CONV_CONVERT);
    ASSERT_TRUE(
        PumpUntil([&] { return ButtonLabel() == "Skip" && w->GetTitle().Contains("%"); }, 120000));
    // The profile choice is hidden while a row converts.
    EXPECT_FALSE(w->FindWindow(IDC_CONV_PROFILES)->IsShown());
    // While a row converts, the Convert button acts as Skip.
    Click(IDC_CONV_CONVERT);  // Skip
    // The label and the profile choice come back right after Skip.
    EXPECT_EQ(ButtonLabel(), "Convert");
    EXPECT_TRUE(w->FindWindow(IDC_CONV_PROFILES)->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return AtRest(); }, 120000));
    EXPECT_EQ(questions, std::vector<std::string>{
                             "Current folder already contains a file named: Other clip.mp4. "
                             "Overwrite this file?"});
    // The skipped row leaves no output, and the declined overwrite leaves the user's file with its
    // old contents.
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"Other clip.mp4"});
    EXPECT_EQ(ReadFile(dir_ / "out" / "Other clip.mp4"), "user data");
}

TEST_F(Page4Test, AFailedRowShowsFfmpegsLine) {
    // A profile whose encoder does not exist.
    std::string xml = ReadFile(dir_ / "profiles.xml");
    // The x264 default entry of the first matching profile becomes an encoder ffmpeg does not
    // know.
    xml.replace(xml.find("<value default=\"1\">x264</value>"), 32,
                "<value default=\"1\">nosuchenc</value>");
    WriteFile(dir_ / "profiles.xml", xml);
    Page4* w = Open({Other(dir_)});
    // Auto parameters off, so the selection comes from the profile's defaults rather than from the
    // source match.
    Tick(IDC_CONV_AUTO_PARAMS, false);
    ASSERT_EQ(w->SelectedText(kVideoCodec), "nosuchenc");
    // One file: the range controls show.
    EXPECT_TRUE(w->FindWindow(IDC_CONV_CUT_RANGE)->IsShown());
    Click(IDC_CONV_CONVERT);
    ASSERT_TRUE(PumpUntil([&] { return AtRest(); }, 120000));
    Pump(100);
    auto* error = static_cast<wxStaticText*>(w->FindWindow(IDC_CONV_ERROR));
    EXPECT_TRUE(error->IsShown());
    // The error line shows ffmpeg's own message for the failed row, and the failed row leaves no
    // output file.
    EXPECT_NE(error->GetLabel().Find("Unknown encoder 'nosuchenc'"), wxNOT_FOUND)
        << error->GetLabel();
    EXPECT_TRUE(OutFiles().empty());
}

TEST_F(Page4Test, ClosingStopsTheRunAndLeavesNothing) {
    const ConverterSource long_clip = {
        "Long", MakeClip(dir_ / "l.mkv", 120, "640x360", "5").string(), "00:02:00"};
    Open({long_clip});
    Click(IDC_CONV_CONVERT);
    // Waits for progress, so ffmpeg is really running when the window closes.
    ASSERT_TRUE(PumpUntil([&] { return window_ && window_->GetTitle().Contains("%"); }, 120000));
    window_->Close();
    Pump(100);
    // Closing destroys the window, which nulls the weak reference.
    EXPECT_FALSE(window_);
    // The run still has to wind down after the window is gone.
    ASSERT_TRUE(PumpUntil([] { return !ConvertRun::Active(); }, 60000));
    // The test environment's own sound server stays; no ffmpeg does.
    for (const std::string& name : RunningStartedProcesses()) EXPECT_NE(name, "ffmpeg");
    EXPECT_TRUE(OutFiles().empty());
}

TEST_F(Page4Test, LimitsFollowTheVideoCodec) {
    Page4* w = Open({Other(dir_), Matching(dir_)});
    ASSERT_TRUE(w->SelectProfile("Android Phone (MP4)"));
    Tick(IDC_CONV_AUTO_PARAMS, false);
    // With x264, the Android profile offers five frame sizes.
    EXPECT_EQ(w->Entries(kFrameSize).size(), 5u);
    auto* codec = static_cast<wxChoice*>(w->FindWindow(IDC_CONV_VIDEO_CODEC));
    ASSERT_TRUE(codec->IsEnabled());
    codec->SetStringSelection("xvid");
    wxCommandEvent e(wxEVT_CHOICE, IDC_CONV_VIDEO_CODEC);
    e.SetEventObject(codec);
    codec->GetEventHandler()->ProcessEvent(e);
    // Choosing xvid cuts the frame sizes to two, moves the selection to 854x480 and ends the bit
    // rate list at 2000.
    EXPECT_EQ(w->Entries(kFrameSize), (std::vector<std::string>{"1280x720", "854x480"}));
    EXPECT_EQ(w->SelectedText(kFrameSize), "854x480");
    EXPECT_EQ(w->Entries(kVideoBitrate).back(), "2000");
    // Back to x264: the whole lists again.
    codec->SetStringSelection("x264");
    // The same choice event is sent again after the selection changes back.
    codec->GetEventHandler()->ProcessEvent(e);
    EXPECT_EQ(w->Entries(kFrameSize).size(), 5u);
}

TEST_F(Page4Test, ARangeOfTheOneFileIsCheckedAndConverted) {
    Page4* w = Open({Other(dir_)});
    // A ticked range ends TURBO and enables the time pickers.
    Tick(IDC_CONV_CUT_RANGE, true);
    EXPECT_FALSE(w->VideoTurbo());
    auto* start = static_cast<wxTimePickerCtrl*>(w->FindWindow(IDC_CONV_TIME_START));
    auto* end = static_cast<wxTimePickerCtrl*>(w->FindWindow(IDC_CONV_TIME_END));
    ASSERT_TRUE(start->IsEnabled());
    // Sets the picker to that second of today and sends the change event. The returned second is
    // the value after the page corrects it.
    auto change = [&](wxTimePickerCtrl* picker, int seconds) {
        wxDateTime t = wxDateTime::Today();
        t.SetSecond(static_cast<unsigned short>(seconds));
        picker->SetValue(t);
        wxDateEvent e(picker, t, wxEVT_TIME_CHANGED);
        picker->GetEventHandler()->ProcessEvent(e);
        return picker->GetValue().GetSecond();
    };
    // The file lasts 2 s: an end at 3 s goes back, a start at 2 s goes back.
    EXPECT_EQ(change(end, 3), 2);
    EXPECT_EQ(change(start, 2), 0);
    EXPECT_EQ(change(start, 1), 1);
    Click(IDC_CONV_CONVERT);
    ASSERT_TRUE(PumpUntil([&] { return AtRest(); }, 120000));
    ASSERT_EQ(OutFiles(), std::vector<std::string>{"Other clip.mp4"});
    const std::string duration =
        RunMediaTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                      "csv=p=0", (dir_ / "out" / "Other clip.mp4").string()});
    // Start 1 s and end 2 s leave about one second of output.
    EXPECT_NEAR(std::stod(duration), 1.0, 0.2) << duration;
}

TEST(GearsMovie, ShowsThePercentItIsGiven) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "host");
    RegisterConverterMovies();
    Movie* movie = CreateMovie(frame, kMovieGearsEn);
    ASSERT_NE(movie, nullptr);
    // A known function name returns true and stores the text it is given; an unknown name returns
    // false.
    EXPECT_TRUE(movie->CallFunction(
        BuildInvokeRequest("CallMeFromApplicationSetPercent", {InvokeArgument::String("37%")})));
    EXPECT_EQ(static_cast<GearsMovie*>(movie)->PercentText(), "37%");
    EXPECT_FALSE(movie->CallFunction(BuildInvokeRequest("Other")));
    frame->Destroy();
    Pump(20);
}

}  // namespace
}  // namespace vz
