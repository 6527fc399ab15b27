/*
 * Tests how DispatchMovieCommand turns a movie's invoke request into one call on a command target,
 * and how the slider percent and playlist index are read out of request text. RecordingTarget
 * stands in for the target: each action it receives is appended as a short text to its calls
 * vector, and its rows, view and has_player fields are the state the dispatcher queries before
 * acting. Request builds the XML text that the movies send. Every case uses a fresh target, sets
 * rows and view, dispatches one request and compares the recorded calls in order.
 */
#include "shell/movie_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vz {
namespace {

// Records every call as a short text; the player commands too, unless the target has no player.
class RecordingTarget : public MovieCommandTarget, public PlayerCommands {
  public:
    // Returned by MediaRowCount; with 0 rows, ConvertFromMenu, MovieDelete and Export record
    // nothing, while CutMediaFile, MovieRename, Import and Burn still act.
    int rows = 3;
    // Returned by ViewMode; "report" makes View call SetIconView, and any other text, even empty,
    // makes it call SetReportView.
    std::string view = "report";
    // When false, CommandPlayer returns nullptr, so player commands find no player and record
    // nothing.
    bool has_player = true;
    // Filled in call order, so a case can check both which actions ran and that only one ran.
    std::vector<std::string> calls;

    int MediaRowCount() const override { return rows; }
    std::string ViewMode() const override { return view; }
    void DownloadVideoByUrl() override { calls.push_back("DownloadVideoByUrl"); }
    void RecordVideo() override { calls.push_back("RecordVideo"); }
    void OpenAudioRecorder() override { calls.push_back("OpenAudioRecorder"); }
    void CutMediaFile() override { calls.push_back("CutMediaFile"); }
    void OpenConverter() override { calls.push_back("OpenConverter"); }
    void DeleteItems() override { calls.push_back("DeleteItems"); }
    void RenameSelected() override { calls.push_back("RenameSelected"); }
    void ImportFiles() override { calls.push_back("ImportFiles"); }
    void ExportItems() override { calls.push_back("ExportItems"); }
    void StartBurner() override { calls.push_back("StartBurner"); }
    void SetIconView() override { calls.push_back("SetIconView"); }
    void SetReportView() override { calls.push_back("SetReportView"); }
    void OnSettings() override { calls.push_back("OnSettings"); }
    void ShowFileInfo() override { calls.push_back("ShowFileInfo"); }
    void OpenSupportPage() override { calls.push_back("OpenSupportPage"); }
    // Returns this same object, so player actions land in the same calls vector as target actions.
    PlayerCommands* CommandPlayer() override { return has_player ? this : nullptr; }
    void OpenInExternalPlayer() override { calls.push_back("OpenInExternalPlayer"); }
    void PlayerReplay() override { calls.push_back("PlayerReplay"); }
    // Records distinct texts so Enable and Disable can be told apart, which the table-order cases
    // rely on.
    void SetFlashMonitoring(bool on) override {
        calls.push_back(on ? "Monitoring on" : "Monitoring off");
    }
    void PlayListClick(int i) override { calls.push_back("PlayListClick " + std::to_string(i)); }

    // std::to_string prints a double with six decimals, so 37.5 is recorded as "Seek 37.500000".
    void MoveMySlider(double p) override { calls.push_back("Seek " + std::to_string(p)); }
    void PlayerPlay() override { calls.push_back("PlayerPlay"); }
    void PlayerPause() override { calls.push_back("PlayerPause"); }
    void PlayerStrop() override { calls.push_back("PlayerStop"); }
    void MakeScreenShot() override { calls.push_back("MakeScreenShot"); }
    void VolumeMute() override { calls.push_back("VolumeMute"); }
    void VolumeMinus() override { calls.push_back("VolumeMinus"); }
    void VolumePlus() override { calls.push_back("VolumePlus"); }
    void ClickInPlayer() override { calls.push_back("ClickInPlayer"); }
};

// Requests as the movies write them.
std::string Request(const std::string& name, const std::string& argument = "") {
    // An empty argument leaves the arguments element empty; Request("Export", "PlayerPlay") puts
    // <string>PlayerPlay</string> inside it, giving a second command name in the text.
    std::string args = argument.empty() ? "" : "<string>" + argument + "</string>";
    return "<invoke name=\"" + name + "\" returntype=\"xml\"><arguments>" + args +
           "</arguments></invoke>";
}

// One dispatch: the request text, the row count and view mode given to the target, and the
// expected calls in order; an empty list means nothing may run.
struct DispatchCase {
    std::string request;
    int rows;
    std::string view;
    std::vector<std::string> calls;
};

TEST(MovieCommands, EachCommandReachesItsAction) {
    const std::vector<DispatchCase> cases = {
        {Request("DownloadVideoByURL"), 3, "report", {"DownloadVideoByUrl"}},
        {Request("RecordVideo"), 3, "report", {"RecordVideo"}},
        {Request("RecordAudio"), 3, "report", {"OpenAudioRecorder"}},
        {Request("CutMediaFile"), 0, "report", {"CutMediaFile"}},  // no row condition
        {Request("ConvertFromMenu"), 1, "report", {"OpenConverter"}},
        {Request("MovieDelete"), 1, "report", {"DeleteItems"}},
        {Request("MovieRename"), 0, "report", {"RenameSelected"}},
        {Request("Import"), 0, "report", {"ImportFiles"}},
        {Request("Export"), 1, "report", {"ExportItems"}},
        {Request("Burn"), 0, "report", {"StartBurner"}},
        {Request("View"), 3, "report", {"SetIconView"}},
        {Request("View"), 3, "icon", {"SetReportView"}},
        {Request("View"), 3, "", {"SetReportView"}},  // anything but "report" switches to report
        {Request("Settings"), 3, "report", {"OnSettings"}},
        {Request("FileInfo"), 3, "report", {"ShowFileInfo"}},
        {Request("Support"), 3, "report", {"OpenSupportPage"}},
        {Request("MoveMySliderBBBBB(37.5)EEEEE"), 3, "report", {"Seek 37.500000"}},
        {Request("PlayerPlay"), 3, "report", {"PlayerPlay"}},
        {Request("ExternalPlayer"), 3, "report", {"OpenInExternalPlayer"}},
        {Request("PlayerPause"), 3, "report", {"PlayerPause"}},
        {Request("PlayerReplay"), 3, "report", {"PlayerReplay"}},
        {Request("PlayerStrop"), 3, "report", {"PlayerStop"}},
        {Request("MakeScreenShot"), 3, "report", {"MakeScreenShot"}},
        {Request("VolumeMute"), 3, "report", {"VolumeMute"}},
        {Request("VolumeMinus"), 3, "report", {"VolumeMinus"}},
        {Request("VolumePlus"), 3, "report", {"VolumePlus"}},
        {Request("Disable"), 3, "report", {"Monitoring off"}},
        {Request("Enable"), 3, "report", {"Monitoring on"}},
        {Request("ClickInPlayer"), 3, "report", {"ClickInPlayer"}},
        {Request("PlayListClick_12"), 3, "report", {"PlayListClick 12"}},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.request);
        RecordingTarget t;
        t.rows = c.rows;
        t.view = c.view;
        // Every request here names a known command, and the result is expected to be non-null.
        EXPECT_NE(DispatchMovieCommand(c.request, t), nullptr);
        EXPECT_EQ(t.calls, c.calls);
    }
}

// These are the commands routed through CommandPlayer; with no player the dispatcher still returns
// non-null but must not reach any action.
TEST(MovieCommands, PlayerCommandsWithoutAPlayerDoNothing) {
    for (const char* name :
         {"MoveMySliderBBBBB(10)EEEEE", "PlayerPlay", "PlayerPause", "PlayerStrop",
          "MakeScreenShot", "VolumeMute", "VolumeMinus", "VolumePlus", "ClickInPlayer"}) {
        SCOPED_TRACE(name);
        RecordingTarget t;
        t.has_player = false;
        EXPECT_NE(DispatchMovieCommand(Request(name), t), nullptr);
        EXPECT_TRUE(t.calls.empty());
    }
}

// The cases show that command names are searched in table order across the whole request,
// arguments included, so the earliest table entry present wins; a failed row condition ends the
// search instead of trying a later name.
TEST(MovieCommands, FirstNameInTableOrderWinsWhereverItStands) {
    const std::vector<DispatchCase> cases = {
        // "Disable" comes before "Enable", even inside an argument.
        {Request("Enable", "Disable"), 3, "report", {"Monitoring off"}},
        {Request("Disable", "Enable"), 3, "report", {"Monitoring off"}},
        // A failed condition consumes the request: nothing later is tried.
        {Request("ConvertFromMenu", "Import"), 0, "report", {}},
        {Request("MovieDelete", "Settings"), 0, "report", {}},
        {Request("Export", "PlayerPlay"), 0, "report", {}},
        // An earlier name inside a later command's arguments wins.
        {Request("PlayerPlay", "Burn"), 3, "report", {"StartBurner"}},
        // Names are found inside other text.
        {Request("DoImportNow"), 3, "report", {"ImportFiles"}},
        {Request("ListView"), 3, "icon", {"SetReportView"}},
        {Request("Preview"), 3, "icon", {}},  // "view" is not "View"
        // Case matters.
        {Request("enable"), 3, "report", {}},
        {Request("settings"), 3, "report", {}},
        {"", 3, "report", {}},
        {Request("NoSuchCommand"), 3, "report", {}},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.request);
        RecordingTarget t;
        t.rows = c.rows;
        t.view = c.view;
        // The result is not checked because some cases, such as empty or unknown requests, expect
        // nothing to run.
        DispatchMovieCommand(c.request, t);
        EXPECT_EQ(t.calls, c.calls);
    }
}

// The percent is the leading number after the opening parenthesis: trailing text is ignored, a
// missing number gives 0, and a missing closing part still yields the number, as "(55" gives 55.
TEST(MovieCommands, SliderPercentAndPlaylistIndex) {
    const std::pair<std::string, double> percents[] = {
        {"MoveMySliderBBBBB(37.5)EEEEE", 37.5},
        {"MoveMySliderBBBBB(100)EEEEE", 100},
        {"MoveMySliderBBBBB( 12)EEEEE", 12},
        {"MoveMySliderBBBBB(4.25xyz)EEEEE", 4.25},
        {"MoveMySliderBBBBB()EEEEE", 0},
        {"MoveMySliderBBBBB(abc)EEEEE", 0},
        {"MoveMySlider", 0},
        {"MoveMySliderBBBBB(55", 55},
    };
    for (const auto& [request, percent] : percents)
        EXPECT_DOUBLE_EQ(ParseSliderPercent(request), percent) << request;

    // The index is read only from a quoted name, so a bare "PlayListClick_5" gives 0; with the
    // prefix repeated, the digits after the second one are read, giving 9.
    const std::pair<std::string, int> indexes[] = {
        {Request("PlayListClick_0"), 0},
        {Request("PlayListClick_7"), 7},
        {Request("PlayListClick_42x"), 42},
        {Request("PlayListClick_"), 0},
        {Request("PlayListClick_abc"), 0},
        {"PlayListClick_5", 0},  // no quotes at all
        {"<invoke name=\"PlayListClick_PlayListClick_9\"", 9},
    };
    for (const auto& [request, index] : indexes)
        EXPECT_EQ(ParsePlaylistIndex(request), index) << request;
}

}  // namespace
}  // namespace vz
