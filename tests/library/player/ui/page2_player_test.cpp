// The player inside the real main window: rows of the media list preview and play, the control
// bar's commands reach the player through the command bridge, and the control bar follows.
#include <gtest/gtest.h>
#include <vlc/vlc.h>
#include <wx/listctrl.h>

#include <fstream>

#include "common/globals.h"
#include "library/library_refresh.h"
#include "library/library_rows.h"
#include "library/player/ui/main_window_player.h"
#include "library/ui/media_library_view.h"
#include "library/ui/media_list_panel.h"
#include "movies/ui/play_control_movie.h"
#include "platform/settings_store.h"
#include "shell/movie_commands.h"
#include "shell/startup.h"
#include "shell/ui/Page2.h"
#include "tests/support/ui/player_ui_env.h"

namespace vz {
namespace {

using namespace std::chrono_literals;
using test::PumpFor;
using test::PumpUntil;
using test::TestClips;

std::string Request(const std::string& name) {
    return "<invoke name=\"" + name + "\" returntype=\"xml\"><arguments></arguments></invoke>";
}

class Page2Player : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = TestClips().dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(dir_);
        SetSettingsFilePath(dir_ / "settings");
        auto values = InstallerSettingsValues();
        ASSERT_TRUE(CreateSettingsKey(values));
        WriteSetting("firstrun", "false");
        WriteSetting("restoremainwindow", "false");

        page_ = new Page2();
        page_->OnInitDialog();
        WaitForLibraryRefreshes();
        SetFolderGlobals(dir_.string());  // "videos.xml" and the snapshot go to the test folder
        page_->Show();
        ASSERT_TRUE(PumpUntil([&] { return page_->IsShownOnScreen(); }, 30s));
        PumpFor(200ms);
        ASSERT_NE(page_->GetPlayer(), nullptr);
        control_ = dynamic_cast<PlayControlMovie*>(g_hwndPlayControl);
        ASSERT_NE(control_, nullptr);
    }
    void TearDown() override {
        page_->Destroy();
        WaitForLibraryRefreshes();
        PumpFor(100ms);
    }

    // Lists the files in this order, through the library view that keeps the rows' cells.
    void AddRows(const std::vector<std::filesystem::path>& paths) {
        MediaLibraryView* view = MediaLibraryView::Of(page_->MediaList());
        ASSERT_NE(view, nullptr);
        std::vector<LibraryRow> rows;
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) {  // each goes on top
            LibraryRow row;
            row.path = *it;
            row.base = it->stem().string();
            row.title = row.base;
            rows.push_back(row);
        }
        view->AddRefillRows(std::move(rows));
    }
    void Select(int row) {
        page_->MediaList()->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    void Send(const std::string& request) { DispatchMovieCommand(request, *page_); }
    Player& P() { return page_->GetPlayer()->GetPlayer(); }
    bool WaitState(PlayerState state, std::chrono::milliseconds timeout = 30s) {
        return PumpUntil([&] { return P().State() == state; }, timeout);
    }

    std::filesystem::path dir_;
    Page2* page_ = nullptr;
    PlayControlMovie* control_ = nullptr;
};

// A selected row previews muted and pauses; Play plays it with sound; the bar follows; seeks and
// stop come through the bridge.
TEST_F(Page2Player, SelectPreviewsThenPlaySeekStop) {
    AddRows({TestClips().video});
    Select(0);
    EXPECT_EQ(page_->GetSelectionMark(), 0);
    ASSERT_TRUE(WaitState(PlayerState::Playing));
    EXPECT_EQ(P().MediaPath(), TestClips().video.string());
    EXPECT_TRUE(P().Muted());
    ASSERT_TRUE(WaitState(PlayerState::Paused));
    ASSERT_TRUE(PumpUntil([&] { return control_->PlayButton() == "one"; }, 30s));

    Send(Request("PlayerPlay"));
    ASSERT_TRUE(WaitState(PlayerState::Playing));
    EXPECT_FALSE(P().Muted());
    ASSERT_TRUE(PumpUntil([&] { return control_->PlayButton() == "two"; }, 30s));
    EXPECT_EQ(control_->TotalText(), "0:00:04");

    Send(Request("MoveMySliderBBBBB(50)EEEEE"));
    ASSERT_TRUE(PumpUntil([&] { return P().Time() >= 1800 && P().Time() < 2800; }, 30s))
        << P().Time();
    ASSERT_TRUE(PumpUntil([&] { return control_->Position() >= 50; }, 30s));

    Send(Request("PlayerPause"));
    ASSERT_TRUE(WaitState(PlayerState::Paused));
    EXPECT_EQ(page_->GetPlayer()->ScreenShotPath(), dir_ / "MovieScreen.png");

    // Stopping is immediate. (Other windows on a shared test display may activate this one
    // afterwards, which previews the stopped file: the bar still ends on "one".)
    Send(Request("PlayerStrop"));
    EXPECT_EQ(P().State(), PlayerState::Stopped);
    ASSERT_TRUE(PumpUntil([&] { return control_->PlayButton() == "one"; }, 30s));
}

// A playlist thumbnail plays the row whose file name is the entry's, not one that contains it;
// without a selection mark "PlayerReplay" plays nothing.
TEST_F(Page2Player, PlaylistClickPlaysExactFileAndNoMarkPlaysNothing) {
    const std::filesystem::path seven = dir_ / "7.mp4", seventeen = dir_ / "17.mp4";
    std::filesystem::copy_file(TestClips().video, seven);
    std::filesystem::copy_file(TestClips().short_video, seventeen);
    std::ofstream(dir_ / "videos.xml") << R"(<slideshow><photo image="a" video="17.mp4"/>)"
                                          R"(<photo image="b" video="7.mp4"/></slideshow>)";
    page_->MediaPanel()->SetSelectionMark(-1);
    Send(Request("PlayerReplay"));
    PumpFor(400ms);
    EXPECT_NE(P().State(), PlayerState::Playing);
    EXPECT_EQ(P().MediaPath(), "");

    AddRows({seventeen, seven});
    Send(Request("PlayListClick_1"));
    ASSERT_TRUE(WaitState(PlayerState::Playing));
    EXPECT_EQ(P().MediaPath(), seven.string());
    EXPECT_EQ(page_->GetSelectionMark(), 1);
    EXPECT_FALSE(P().Muted());

    Send(Request("PlayListClick_5"));  // beyond the last entry: nothing changes
    PumpFor(200ms);
    EXPECT_EQ(P().MediaPath(), seven.string());
}

}  // namespace
}  // namespace vz
