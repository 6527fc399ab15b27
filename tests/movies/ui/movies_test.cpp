/*
 * Drives the movie windows inside a wx host frame. Movies are created by name or by file and
 * placed partly off the host's edges. Host calls reach them as invoke-request texts through
 * CallFunction, and synthetic mouse events stand in for user clicks. Each test then checks the
 * request texts the host frame collected from vzEVT_FLASH_CALL events. One test grabs the screen
 * to check the monitor label's pixels, so it needs a real display. The fixture creates and shows a
 * fresh host for each test and destroys it afterwards, pumping events so the window is up before a
 * test and gone before the next one.
 */
#include <unistd.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "movies/invoke.h"
#include "movies/movie_names.h"
#include "movies/ui/menu_movie.h"
#include "movies/ui/monitor_movie.h"
#include "movies/ui/movie.h"
#include "movies/ui/play_control_movie.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

using testing_support::Pump;
using testing_support::PumpUntil;

// A host window that records the requests its movies send.
class HostFrame : public wxFrame {
  public:
    // The host's size bounds what the movies placed in it can show; the visible-rect tests compare
    // against its client height.
    HostFrame() : wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(888, 738)) {
        // Each flash call adds its request text and its sending movie at the same index, so
        // requests[i] pairs with senders[i].
        Bind(vzEVT_FLASH_CALL, [this](FlashCallEvent& e) {
            requests.push_back(e.GetRequest());
            senders.push_back(e.GetMovie());
        });
    }
    std::vector<std::string> requests;
    std::vector<Movie*> senders;
};

class MovieTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_ = new HostFrame();
        host_->Show();
        Pump();
    }
    void TearDown() override {
        // Destroy on a top-level window defers deletion to idle time; the pump lets it happen,
        // taking the child movies with it before the next test.
        host_->Destroy();
        Pump();
    }
    // Presses and releases the left button at p on the movie.
    void Click(Movie* movie, wxPoint p) {
        // Motion first, then press and release at the same point, each sent straight to the
        // movie's own handler. The pump afterwards gives any event the movie posts time to reach
        // the host before the test reads requests.
        for (wxEventType type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent e(type);
            e.SetPosition(p);
            e.SetEventObject(movie);
            movie->GetEventHandler()->ProcessEvent(e);
        }
        Pump(30);
    }
    HostFrame* host_ = nullptr;
};

// Every known name gives a movie parented to the host whose MovieName is exactly the name asked
// for; unknown names and lower-case spellings give null.
TEST_F(MovieTest, MoviesAreCreatedByTheirNames) {
    for (const char* name : {"MENU_EN", "MENU", "PLAYCONTROL", "MONITOR_EN", "MONITOR", "EMPTY"}) {
        Movie* movie = CreateMovie(host_, name);
        ASSERT_NE(movie, nullptr) << name;
        EXPECT_EQ(movie->MovieName(), name);
        EXPECT_EQ(movie->GetParent(), host_);
    }
    EXPECT_EQ(CreateMovie(host_, "NOSUCHMOVIE"), nullptr);
    EXPECT_EQ(CreateMovie(host_, "menu_en"), nullptr);  // names are exact
    // MenuMovieName gives MENU_EN for EN and the plain MENU for RU, while MonitorMovieName gives
    // the plain MONITOR for lower-case en.
    EXPECT_EQ(MenuMovieName("EN"), "MENU_EN");
    EXPECT_EQ(MenuMovieName("RU"), "MENU");
    EXPECT_EQ(MonitorMovieName("en"), "MONITOR");
}

TEST_F(MovieTest, MovieFilesWithoutAMovieLoadTheEmptyOne) {
    // A movie file with no registered maker loads the EMPTY movie rather than failing.
    Movie* strip = LoadMovieFile(host_, "/opt/Vezudidirez/scroller.swf");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->MovieName(), "EMPTY");

    // Registration is by file name only, so the same name in another directory still matches.
    RegisterMovieFile("scroller.swf",
                      [](wxWindow* parent) { return CreateMovie(parent, "MONITOR_EN"); });
    Movie* registered = LoadMovieFile(host_, "/elsewhere/scroller.swf");
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->MovieName(), "MONITOR_EN");
    // Registering null removes the maker again, and the EMPTY fallback returns for later loads.
    RegisterMovieFile("scroller.swf", nullptr);
    EXPECT_EQ(LoadMovieFile(host_, "/x/scroller.swf")->MovieName(), "EMPTY");
}

TEST_F(MovieTest, VisiblePartOfAStagePlacedPartlyOutside) {
    Movie* menu = CreateMovie(host_, "MENU_EN");
    // Placed 190 pixels above the host's top, the menu's visible part starts at y 190 in movie
    // coordinates. Its height is the part of the 900-pixel movie inside the client area: at most
    // 900 − 190 = 710, less if the client is shorter.
    menu->SetSize(0, -190, 50, 900);
    const wxSize client = host_->GetClientSize();
    EXPECT_EQ(menu->VisibleRect(), wxRect(0, 190, 50, std::min(client.y, 710)));
    Movie* control = CreateMovie(host_, "PLAYCONTROL");
    control->SetSize(-143, 600, 840, 34);
    // 143 pixels hang off the left edge, so the visible part starts at x 143.
    EXPECT_EQ(control->VisibleRect().x, 143);
}

TEST_F(MovieTest, MonitorShowsWhatTheHostSetsAndAsksToSwitch) {
    auto* monitor = static_cast<MonitorMovie*>(CreateMovie(host_, "MONITOR_EN"));
    // y −38 with a height of 50 leaves a 12-pixel strip showing inside the host.
    monitor->SetSize(369, -38, 600, 50);
    EXPECT_FALSE(monitor->Enabled());
    // CallFunction returns true only for a call the movie handles, and the enabled state changes
    // only through such host calls.
    EXPECT_TRUE(monitor->CallFunction(
        BuildInvokeRequest("SetFlashMonitoringEnabled", {InvokeArgument::String("1")})));
    EXPECT_TRUE(monitor->Enabled());

    const wxRect sw = monitor->SwitchRect();
    ASSERT_GT(sw.height, 0);
    // Five pixels in from the switch's left, at half its height, lands inside the switch.
    Click(monitor, sw.GetPosition() + wxPoint(5, sw.height / 2));
    ASSERT_EQ(host_->requests.size(), 1u);
    // While enabled, the switch asks the host to disable, and the request is tagged with the
    // monitor as its sender.
    EXPECT_EQ(host_->requests[0], BuildInvokeRequest("Disable"));
    EXPECT_EQ(host_->senders[0], monitor);
    EXPECT_TRUE(monitor->Enabled());  // only the host switches it

    EXPECT_TRUE(monitor->CallFunction(
        BuildInvokeRequest("SetFlashMonitoringDisabled", {InvokeArgument::String("1")})));
    // Once the host has disabled it, the same click asks to enable instead.
    Click(monitor, sw.GetPosition() + wxPoint(5, sw.height / 2));
    ASSERT_EQ(host_->requests.size(), 2u);
    EXPECT_EQ(host_->requests[1], BuildInvokeRequest("Enable"));

    // Calls the movie does not know, and texts that are no request, change nothing.
    EXPECT_FALSE(monitor->CallFunction(BuildInvokeRequest("CallMeFromApplication")));
    // A bare name is not request text, so it is refused as well, and the state stays disabled.
    EXPECT_FALSE(monitor->CallFunction("SetFlashMonitoringEnabled"));
    EXPECT_FALSE(monitor->Enabled());
}

TEST_F(MovieTest, MonitorLabelIsDarkAndAsTallAsTheStrip) {
    host_->SetBackgroundColour(*wxWHITE);
    auto* monitor = static_cast<MonitorMovie*>(CreateMovie(host_, "MONITOR_EN"));
    monitor->SetSize(369, -38, 600, 50);  // as the main window places it: a 12-pixel strip
    monitor->CallFunction(
        BuildInvokeRequest("SetFlashMonitoringEnabled", {InvokeArgument::String("1")}));
    // Refresh, Update and a long pump let the movie paint before the screen is grabbed; the test
    // reads real screen pixels.
    host_->Refresh();
    host_->Update();
    Pump(200);

    const std::filesystem::path shot = std::filesystem::temp_directory_path() /
                                       ("vz-monitor-" + std::to_string(getpid()) + ".png");
    // The import tool writes the whole root window as a PNG, and the run must succeed
    // synchronously before the file is read.
    ASSERT_EQ(wxExecute(wxString::Format("import -window root %s", shot.string()), wxEXEC_SYNC), 0);
    // wxImage keeps a process-wide handler list, so the PNG handler is added only if no earlier
    // test added it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    ASSERT_TRUE(image.LoadFile(wxString(shot.string()), wxBITMAP_TYPE_PNG));
    std::filesystem::remove(shot);

    // The label: right of the switch, within the strip that shows above the window's top edge.
    const wxRect sw = monitor->SwitchRect();
    const wxPoint origin = monitor->ClientToScreen(sw.GetPosition());
    // Colour sums range from 0 to 765. A pixel under 480 (3 × 160) counts as label ink, and the
    // darkest sum must fall under 300.
    int darkest = 3 * 255, top = -1, bottom = -1;
    for (int y = origin.y; y < origin.y + sw.height; ++y) {
        // Starting 26 pixels right of the switch's origin skips the switch itself, so only the
        // label is measured.
        for (int x = origin.x + 26; x < origin.x + sw.width; ++x) {
            const int sum = image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y);
            darkest = std::min(darkest, sum);
            if (sum < 3 * 160) {
                if (top < 0) top = y;
                bottom = y;
            }
        }
    }
    EXPECT_LT(darkest, 3 * 100) << "the label is pale";
    // The ink rows, counted from the first to the last row with any dark pixel, must span at least
    // 10 of the strip's rows.
    EXPECT_GE(bottom - top + 1, 10) << "the label is small";
}

TEST_F(MovieTest, EveryMenuButtonSendsItsCommand) {
    auto* menu = static_cast<MenuMovie*>(CreateMovie(host_, "MENU_EN"));
    menu->SetSize(0, -190, 50, 900);
    // ButtonRects is in the same order as Items, one rect per item, so index i of each refers to
    // the same button.
    const auto rects = menu->ButtonRects();
    const auto& items = MenuMovie::Items();
    ASSERT_EQ(rects.size(), 14u);
    for (size_t i = 0; i < items.size(); ++i) {
        // Every button lies in the visible part, below the previous one.
        EXPECT_TRUE(menu->VisibleRect().Contains(rects[i])) << items[i].command;
        if (i > 0) {
            // Each button starts at or below the previous one's bottom, so no two overlap
            // vertically.
            EXPECT_GE(rects[i].y, rects[i - 1].GetBottom());
        }
        // A click at each button's centre; the requests must arrive in item order, one per click.
        Click(menu, rects[i].GetPosition() + wxPoint(rects[i].width / 2, rects[i].height / 2));
    }
    std::vector<std::string> expected;
    for (const auto& item : items) expected.push_back(BuildInvokeRequest(item.command));
    EXPECT_EQ(host_->requests, expected);
    // Together the buttons send every command of the menu.
    std::set<std::string> commands;
    for (const auto& item : items) commands.insert(item.command);
    EXPECT_EQ(commands, (std::set<std::string>{"DownloadVideoByURL", "RecordVideo", "RecordAudio",
                                               "CutMediaFile", "ConvertFromMenu", "MovieDelete",
                                               "MovieRename", "Import", "Export", "Burn", "View",
                                               "Settings", "FileInfo", "Support"}));
}

TEST_F(MovieTest, MenuButtonsShrinkToFitASmallWindow) {
    // With 532 client rows, the menu's visible part is 532 rows rather than 710, so the buttons
    // must shrink for the last one to end inside it.
    host_->SetClientSize(888, 532);
    Pump();
    auto* menu = static_cast<MenuMovie*>(CreateMovie(host_, "MENU_EN"));
    menu->SetSize(0, -190, 50, 900);
    const auto rects = menu->ButtonRects();
    EXPECT_LE(rects.back().GetBottom(), menu->VisibleRect().GetBottom());
}

TEST_F(MovieTest, ControlBarFollowsTheHostAndSendsPlayerCommands) {
    auto* bar = static_cast<PlayControlMovie*>(CreateMovie(host_, "PLAYCONTROL"));
    bar->SetSize(-143, 600, 840, 34);
    // Wraps a host call as CallFunction on the built request text, returning whether the bar
    // handled it.
    auto call = [&](const std::string& name, std::vector<InvokeArgument> args) {
        return bar->CallFunction(BuildInvokeRequest(name, args));
    };
    using A = InvokeArgument;
    // The three arguments set the elapsed text, the total text and the slider position.
    EXPECT_TRUE(
        call("CallMeFromApplication", {A::String("0:00:05"), A::String("0:01:40"), A::Number(5)}));
    EXPECT_EQ(bar->TimeText(), "0:00:05");
    EXPECT_EQ(bar->TotalText(), "0:01:40");
    EXPECT_EQ(bar->Position(), 5);
    EXPECT_TRUE(call("CallMeFromApplicationSetPlayButton", {A::String("two")}));
    EXPECT_EQ(bar->PlayButton(), "two");
    EXPECT_TRUE(call("CallMeFromApplicationSetVolume", {A::String("70%")}));
    EXPECT_EQ(bar->VolumeText(), "70%");
    // This volume text sets Muted while keeping the earlier volume text; the other text clears
    // Muted, so VolumeText is again 70%.
    EXPECT_TRUE(call("CallMeFromApplicationSetVolume", {A::String("Выкл.")}));
    EXPECT_TRUE(bar->Muted());
    EXPECT_TRUE(call("CallMeFromApplicationSetVolume", {A::String("Вкл.")}));
    EXPECT_FALSE(bar->Muted());
    EXPECT_EQ(bar->VolumeText(), "70%");
    EXPECT_TRUE(call("CallMeFromApplicationPlayEndAnimation", {A::String("end")}));
    // Empty time texts are accepted, and the position still updates.
    EXPECT_TRUE(call("CallMeFromApplication", {A::String(""), A::String(""), A::Number(100)}));
    EXPECT_EQ(bar->Position(), 100);
    // A monitor call is not one the bar handles, so it returns false.
    EXPECT_FALSE(call("SetFlashMonitoringEnabled", {A::String("1")}));

    // With the player playing the big button pauses; ended, it plays again; else it plays.
    const wxRect visible = bar->VisibleRect();
    // A point on the big button, at the middle of the visible part's height.
    const wxPoint play(202 + 2 + 14, visible.y + visible.height / 2);
    // The first click, with button state two, sends a pause; after state three the click replays;
    // after state one it plays.
    Click(bar, play);
    EXPECT_TRUE(call("CallMeFromApplicationSetPlayButton", {A::String("three")}));
    Click(bar, play);
    EXPECT_TRUE(call("CallMeFromApplicationSetPlayButton", {A::String("one")}));
    Click(bar, play);
    ASSERT_EQ(host_->requests.size(), 3u);
    EXPECT_EQ(host_->requests[0], BuildInvokeRequest("PlayerPause"));
    EXPECT_EQ(host_->requests[1], BuildInvokeRequest("PlayerReplay"));
    EXPECT_EQ(host_->requests[2], BuildInvokeRequest("PlayerPlay"));
}

TEST_F(MovieTest, SeekSendsThePercentInItsMarkers) {
    // The percent is written with two decimals between fixed markers.
    EXPECT_EQ(PlayControlMovie::SeekCommand(37.5), "MoveMySliderBBBBB(37.50)EEEEE");
    EXPECT_EQ(PlayControlMovie::SeekCommand(0), "MoveMySliderBBBBB(0.00)EEEEE");
    auto* bar = static_cast<PlayControlMovie*>(CreateMovie(host_, "PLAYCONTROL"));
    bar->SetSize(-143, 600, 840, 34);
    const wxRect track = bar->TrackRect();
    ASSERT_GT(track.width, 200);  // the track takes the room the buttons leave
    struct SeekCase {
        int x;
        std::string request;
    };
    // Each click's percent is 100 × offset ÷ width from the track's left edge: 0.00 at the left
    // pixel, just under 100 at the last one.
    const SeekCase cases[] = {
        {track.x, "MoveMySliderBBBBB(0.00)EEEEE"},
        {track.x + track.width / 2,
         PlayControlMovie::SeekCommand(100.0 * (track.width / 2) / track.width)},
        {track.x + track.width - 1,
         PlayControlMovie::SeekCommand(100.0 * (track.width - 1) / track.width)},
    };
    for (const SeekCase& c : cases) {
        // Clearing before each click makes the single recorded request belong to that click.
        host_->requests.clear();
        Click(bar, wxPoint(c.x, track.y + track.height / 2));
        ASSERT_EQ(host_->requests.size(), 1u);
        EXPECT_EQ(host_->requests[0], BuildInvokeRequest(c.request));
    }
    // After the last click the bar shows 99, even though the sent percent is above 99.5 for any
    // track wider than 200 pixels.
    EXPECT_EQ(bar->Position(), 99);
}

}  // namespace
}  // namespace vz
