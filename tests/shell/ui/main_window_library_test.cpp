// The main window's media list panel in the real main window: the hooks reach the window's player
// and tools, and files dropped anywhere on the window come into the library.
#include <wx/listctrl.h>

#include "common/globals.h"
#include "common/settings.h"
#include "library/library_refresh.h"
#include "library/library_rows.h"
#include "library/library_transfer.h"
#include "library/player/ui/main_window_player.h"
#include "library/ui/media_library_view.h"
#include "library/ui/media_list_panel.h"
#include "movies/ui/movie.h"
#include "platform/settings_store.h"
#include "shell/startup.h"
#include "shell/ui/Page2.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui/mouse_drag.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;
using testing_support::Pump;
using testing_support::PumpUntil;

class MainWindowLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetSettingsFilePath(dir_.path() / "settings");
        ASSERT_TRUE(CreateSettingsKey(InstallerSettingsValues()));
        WriteSetting("firstrun", "false");
        WriteSetting("showdialogs", "false");
        window_ = new Page2();
        window_->OnInitDialog();
        WaitForLibraryRefreshes();
        Pump(100);
        // The window's own refill has run on the program's folder; from here on the test's.
        program_ = dir_.path() / "program";
        for (const char* sub : {"Videos", "Temp", "TempExport", "160x90", "16x16", "32x32"})
            fs::create_directories(program_ / sub);
        WriteFile(program_ / "videos.xml", "<slideshow />");
        SetFolderGlobals(program_.string() + "/");
        window_->Show();
        Pump(100);
        ASSERT_NE(window_->MediaPanel(), nullptr);
        list_ = window_->MediaList();
        view_ = MediaLibraryView::Of(list_);
        ASSERT_NE(view_, nullptr);
        list_->DeleteAllItems();
    }
    void TearDown() override {
        SetConverterWindowFactory(nullptr);
        WaitForLibraryCopyJobs();
        window_->Destroy();
        WaitForLibraryRefreshes();
        Pump();
        SetSettingsFilePath({});
    }

    testing_support::PostsThroughWx posts_;
    testing::TempDir dir_;
    fs::path program_;
    Page2* window_ = nullptr;
    wxListCtrl* list_ = nullptr;
    MediaLibraryView* view_ = nullptr;
};

// The panel's hooks: a double click plays the row in the window's player, and the context menu's
// "Convert" opens the window's converter.
TEST_F(MainWindowLibraryTest, TheListPlaysInTheWindowsPlayerAndOpensItsConverter) {
    const fs::path file = program_ / "Videos" / "1400000000.mp4";
    WriteFile(file, "media");
    LibraryRow row;
    row.path = file;
    row.base = file.stem().string();
    row.title = "clip";
    view_->AddRefillRows({row});
    window_->MediaPanel()->SelectAndFocus(0);
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list_->GetId());
    activated.SetEventObject(list_);
    activated.m_itemIndex = 0;
    list_->GetEventHandler()->ProcessEvent(activated);
    EXPECT_EQ(window_->GetPlayer()->GetPlayer().MediaPath(), file.string());

    int converters = 0;
    SetConverterWindowFactory([&](wxWindow*) -> wxWindow* {
        ++converters;
        return nullptr;
    });
    window_->MediaPanel()->RunMenuCommand(600, 0);
    EXPECT_EQ(converters, 1);
}

// Files dropped anywhere on the main window come in as those dropped on the list do: on the
// player, on the menu and on the window's own white margin, each a real drop with the mouse.
TEST_F(MainWindowLibraryTest, DropInAnywhereOnTheWindowCopiesTheFileIn) {
    if (!testing_support::HasXdotool()) GTEST_SKIP() << "no xdotool";
    g_bDragAndDrop = true;
    const fs::path clip = dir_.path() / "in" / "Фильм #3.WEBM";
    WriteFile(clip, "webm");
    auto* source = new testing_support::DragSourceWindow(clip);
    source->Show();
    Pump(300);
    ASSERT_NE(g_hwndMenu, nullptr);
    struct Case {
        const char* name;
        wxWindow* window;
        wxPoint at;  // in the window's own coordinates
    };
    const wxSize client = window_->GetClientSize();
    const Case cases[] = {
        {"player", window_->GetPlayer()->Surface(), wxPoint(320, 180)},
        {"menu", g_hwndMenu, g_hwndMenu->ScreenToClient(window_->ClientToScreen(wxPoint(25, 400)))},
        {"margin", window_, wxPoint(client.x / 2, client.y - 22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = list_->GetItemCount();
        const wxPoint from = source->ClientToScreen(wxPoint(170, 200));
        const wxPoint to = c.window->ClientToScreen(c.at);
        const bool listed = testing_support::MouseDragUntil(
            from, to,
            [&] {
                WaitForLibraryCopyJobs();
                return list_->GetItemCount() == before + 1;
            },
            30000);
        ASSERT_TRUE(listed);
        EXPECT_EQ(view_->Cell(0, 0), "Фильм #3");
        EXPECT_TRUE(view_->Cell(0, 7).ends_with(".webm"));
        EXPECT_EQ(ReadFile(view_->Cell(0, 7)), "webm");
    }
    EXPECT_EQ(ReadFile(clip), "webm");
    source->Destroy();
    g_bDragAndDrop = false;
}

}  // namespace
}  // namespace vz
