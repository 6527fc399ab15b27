/*
 * Tests drive the main window (Page2), its settings dialog (Page3) and its tray icon on a real wx
 * display. Each test gets a fresh settings file filled with installer values in a temporary
 * folder. Tests open the window through Open() and act on it by sending events directly or by
 * pumping the event loop until a condition holds. TearDown destroys any window still held and
 * resets the tool-window factories and the settings path, so no test's setup reaches the next one.
 * The settings tests read and write stored values by name, and Stored() snapshots them to show
 * whether a step wrote anything.
 */
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <map>
#include <memory>

#include "common/globals.h"
#include "common/settings.h"
#include "library/library_refresh.h"
#include "movies/invoke.h"
#include "movies/ui/monitor_movie.h"
#include "movies/ui/movie.h"
#include "platform/settings_store.h"
#include "shell/startup.h"
#include "shell/ui/Page2.h"
#include "shell/ui/Page3.h"
#include "shell/ui/TrayIcon.h"
#include "tests/shell/ui/fake_notification_service.h"
#include "tests/support/private_mount.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui/message_boxes.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

using testing_support::Pump;
using testing_support::PumpUntil;

// Fixture shared by every test below; window_ holds the window that TearDown must destroy, or
// nullptr once a test has destroyed it itself.
class MainWindowTest : public ::testing::Test {
  protected:
    // A failed ASSERT here stops the test before its body runs, so no test works without a
    // writable settings file.
    void SetUp() override {
        SetSettingsFilePath(dir_ / "settings");
        ASSERT_TRUE(CreateSettingsKey(InstallerSettingsValues()));
    }
    // The factories are reset after the window is gone, because the tests' factory lambdas capture
    // the test's locals by reference and must not run once those locals have died.
    void TearDown() override {
        if (window_) window_->Destroy();
        WaitForLibraryRefreshes();
        Pump();
        SetConverterWindowFactory(nullptr);
        SetAudioRecorderWindowFactory(nullptr);
        SetSettingsFilePath({});
    }
    // Builds, initialises and shows a new window and records it in window_ for TearDown; Pump(100)
    // lets the first layout and queued events run before the test measures anything.
    Page2* Open() {
        WaitForLibraryRefreshes();  // the refill of an earlier window reads the folder globals
        window_ = new Page2();
        window_->OnInitDialog();
        window_->Show();
        Pump(100);
        return window_;
    }
    // Reads back every setting the installer defines; two equal snapshots mean nothing was stored
    // in between.
    std::map<std::string, std::string> Stored() {
        std::map<std::string, std::string> values;
        for (const auto& [name, value] : InstallerSettingsValues())
            values[name] = ReadSetting(name);
        return values;
    }

    vz::testing::TempDir dir_;
    Page2* window_ = nullptr;
};

TEST_F(MainWindowTest, ChildrenFollowTheWindowSizeWithinItsLimits) {
    Page2* w = Open();
    struct Case {
        wxSize asked, got;
        wxRect media;
    };
    // The width stays at 888 and the height is clamped to 570..2048; the media list is always 461
    // pixels shorter than the window, for example 738 - 461 = 277 and 2048 - 461 = 1587.
    const Case cases[] = {
        {{888, 738}, {888, 738}, {58, 15, 808, 277}},
        {{888, 570}, {888, 570}, {58, 15, 808, 109}},
        {{888, 400}, {888, 570}, {58, 15, 808, 109}},     // not below 570
        {{1200, 900}, {888, 900}, {58, 15, 808, 439}},    // never wider or narrower than 888
        {{888, 3000}, {888, 2048}, {58, 15, 808, 1587}},  // not above 2048
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.asked.x << "x" << c.asked.y);
        w->SetSize(c.asked);
        Pump(100);
        EXPECT_EQ(w->GetSize(), c.got);
        EXPECT_EQ(w->MediaList()->GetRect(), c.media);
        // Height of the lower area: 738 gives 288 and 570 gives 120, so the floor of 95 is never
        // reached here; the download list's height h - 11 then equals the media list's height.
        const int h = std::max(c.got.y - 450, 95);
        // The menu and the monitor keep the same rectangle at every window size.
        EXPECT_EQ(g_hwndMenu->GetRect(), wxRect(0, -190, 50, 900));
        EXPECT_EQ(g_hwndMonitor->GetRect(), wxRect(369, -38, 600, 50));
        EXPECT_EQ(g_hwndScroller->GetRect(), wxRect(-406, h + 10, 1280, 400));
        EXPECT_EQ(g_hwndPlayControl->GetRect(), wxRect(-143, h + 379, 840, 34));
        EXPECT_EQ(w->DownloadList()->GetRect(), wxRect(470, 15, 396, h - 11));
        // The download list is laid out even while it is hidden; only ShowDownloadsPanel shows it.
        EXPECT_FALSE(w->DownloadList()->IsShown());
    }
}

TEST_F(MainWindowTest, StoredPlacementIsRestoredOnlyWhenSensible) {
    struct Case {
        const char* restore;
        const char* window;
        wxRect expected;  // x < 0: the position is the window system's choice
    };
    // Only a sensible stored placement with restore on is used; a negative position, a width of
    // 3000, "NotSet", an empty value or unreadable text all fall back to 888x738 at the window
    // system's position, and so does restore off.
    const Case cases[] = {
        {"true", "888x800:10;20", {10, 20, 888, 800}},
        {"true", "888x800:-5;20", {-1, -1, 888, 738}},
        {"true", "3000x800:10;20", {-1, -1, 888, 738}},
        {"true", "NotSet", {-1, -1, 888, 738}},
        {"true", "", {-1, -1, 888, 738}},
        {"true", "garbage", {-1, -1, 888, 738}},
        {"false", "888x800:10;20", {-1, -1, 888, 738}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        WriteSetting("restoremainwindow", c.restore);
        WriteSetting("window", c.window);
        Page2* w = Open();
        EXPECT_EQ(w->GetSize(), c.expected.GetSize());
        // The position is checked only when the case expects a stored one.
        if (c.expected.x >= 0) {
            EXPECT_EQ(w->GetPosition(), c.expected.GetPosition());
        }
        // Each case opens its own window, so this one is destroyed here and window_ is cleared to
        // stop TearDown destroying it a second time; Pump lets the destruction finish before the
        // next Open.
        w->Destroy();
        window_ = nullptr;
        Pump();
    }
}

TEST_F(MainWindowTest, MonitoringFollowsTheMovieAndActivation) {
    Page2* w = Open();
    auto* monitor = static_cast<MonitorMovie*>(g_hwndMonitor);
    EXPECT_TRUE(g_bMonitoringEnabled);
    EXPECT_TRUE(monitor->Enabled());

    // A click on the switch reaches the window as "Disable".
    const wxRect sw = monitor->SwitchRect();
    // A press and a release 4 pixels inside the switch's left edge, halfway down, make one full
    // click.
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent e(type);
        e.SetPosition(sw.GetPosition() + wxPoint(4, sw.height / 2));
        monitor->GetEventHandler()->ProcessEvent(e);
    }
    // The change arrives through the window's event queue, so the loop is pumped until the global
    // flips.
    ASSERT_TRUE(PumpUntil([] { return !g_bMonitoringEnabled; }));
    EXPECT_FALSE(monitor->Enabled());

    // Requests from a movie that is not one of the window's four are not commands.
    Movie* stranger = CreateMovie(w, "EMPTY");
    // The request is queued as a call from a movie the window did not create as one of its four,
    // so after pumping, monitoring must still be off.
    wxQueueEvent(w, new FlashCallEvent(vzEVT_FLASH_CALL, stranger, BuildInvokeRequest("Enable")));
    Pump();
    EXPECT_FALSE(g_bMonitoringEnabled);

    // Any of the four may send any command.
    wxQueueEvent(
        w, new FlashCallEvent(vzEVT_FLASH_CALL, g_hwndPlayControl, BuildInvokeRequest("Enable")));
    // The global is atomic, so the lambda reads it with load().
    ASSERT_TRUE(PumpUntil([] { return g_bMonitoringEnabled.load(); }));
    EXPECT_TRUE(monitor->Enabled());

    // Activation switches monitoring back on.
    w->SetFlashMonitoring(false);
    // Monitoring is switched off first so that only the activation event can turn it back on; the
    // deactivation below then turns it off again.
    wxActivateEvent activate(wxEVT_ACTIVATE, true, w->GetId());
    w->GetEventHandler()->ProcessEvent(activate);
    EXPECT_TRUE(g_bMonitoringEnabled);
    EXPECT_TRUE(monitor->Enabled());
    w->SetFlashMonitoring(false);
    wxActivateEvent deactivate(wxEVT_ACTIVATE, false, w->GetId());
    w->GetEventHandler()->ProcessEvent(deactivate);
    EXPECT_FALSE(g_bMonitoringEnabled);
}

TEST_F(MainWindowTest, OnlyOneToolWindowAndTheMarkFollowsIt) {
    Page2* w = Open();
    // Nothing registered: nothing opens.
    w->OpenConverter();
    // An empty mark means no tool window is open.
    EXPECT_EQ(w->StaticText(IDC_TOOLWND_OPEN), "");

    int made = 0;
    wxWindow* converter = nullptr;
    // Each factory counts what it makes; the converter's pointer is kept so the test can hide and
    // destroy it.
    SetConverterWindowFactory([&](wxWindow* parent) {
        ++made;
        return converter = new wxFrame(parent, wxID_ANY, "converter");
    });
    SetAudioRecorderWindowFactory([&](wxWindow* parent) {
        ++made;
        return new wxFrame(parent, wxID_ANY, "recorder");
    });
    w->OpenConverter();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(w->StaticText(IDC_TOOLWND_OPEN), "1");
    // Opening again while the converter is hidden must show that same window rather than make a
    // second one.
    converter->Hide();
    w->OpenConverter();  // raised, not made again
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(converter->IsShown());

    // Once the destruction has been pumped through, the mark is cleared, and a different tool may
    // open.
    converter->Destroy();
    Pump();
    EXPECT_EQ(w->StaticText(IDC_TOOLWND_OPEN), "");
    w->OpenAudioRecorder();  // the converter is gone: the recorder opens normally
    EXPECT_EQ(made, 2);
    EXPECT_EQ(w->StaticText(IDC_TOOLWND_OPEN), "1");
}

TEST_F(MainWindowTest, CancellingAQueueRowRemovesItAndHidesTheEmptyList) {
    Page2* w = Open();
    // Each insert goes in at row 0, so "Other video" ends up as row 0 and "Some video" as row 1;
    // column 2 holds the queue ID.
    w->DownloadList()->InsertItem(0, "Some video");
    w->DownloadList()->SetItem(0, 1, "12%");
    w->DownloadList()->SetItem(0, 2, "1400000001");
    w->DownloadList()->InsertItem(0, "Other video");
    w->DownloadList()->SetItem(0, 2, "1400000002");
    w->ShowDownloadsPanel(true);
    Pump();
    EXPECT_TRUE(w->DownloadList()->IsShown());
    // With the download panel shown, the media list is 404 wide, against 808 when the panel is
    // hidden.
    EXPECT_EQ(w->MediaList()->GetSize().x, 404);
    w->SetTitle("12%..Downloading");

    // No queue record carries the ID: the row still goes, and no clean-up timer starts.
    w->CancelQueueRow(1);
    EXPECT_EQ(w->DownloadList()->GetItemCount(), 1);
    EXPECT_EQ(w->DownloadList()->GetItemText(0, 2), "1400000002");
    EXPECT_TRUE(w->DownloadList()->IsShown());
    EXPECT_FALSE(w->IsTimerRunning(30));
    EXPECT_EQ(w->GetTitle(), "Vezudidirez - program to Record & Convert");

    // Removing the last row hides the panel and gives the media list its full width back.
    w->CancelQueueRow(0);
    EXPECT_EQ(w->DownloadList()->GetItemCount(), 0);
    EXPECT_FALSE(w->DownloadList()->IsShown());
    EXPECT_EQ(w->MediaList()->GetSize().x, 808);
    w->CancelQueueRow(0);  // no row: nothing happens
}

TEST_F(MainWindowTest, WithoutATrayHidingMinimizesInstead) {
    Page2* w = Open();
    // The display has no tray host, so HideToTray must not leave the window out of reach.
    ASSERT_FALSE(w->HasTrayIcon());  // no tray host on this display
    TrayIcon tray(w);
    EXPECT_EQ(tray.ToggleItemText(), "Hide to tray");
    w->HideToTray();
    Pump();
    EXPECT_TRUE(w->IsShown());  // still reachable
    // Hidden by hand, the toggle item offers to show the window, and Toggle restores it without
    // leaving it minimised.
    w->Hide();
    EXPECT_EQ(tray.ToggleItemText(), "Show Vezudidirez - program to Record & Convert");
    tray.Toggle();
    EXPECT_TRUE(w->IsShown());
    EXPECT_FALSE(w->IsIconized());
}

TEST_F(MainWindowTest, TrayMenuShowsTheTitleAndOnlyADoubleClickActs) {
    Page2* w = Open();
    TrayIcon tray(w);
    w->Hide();
    std::unique_ptr<wxMenu> menu(tray.CreatePopupMenu());
    // The "&" of the title shows as itself, not as a mnemonic.
    EXPECT_EQ(menu->FindItem(TrayIcon::kToggleItem)->GetItemLabelText(),
              "Show Vezudidirez - program to Record & Convert");
    EXPECT_EQ(menu->FindItem(TrayIcon::kExitItem)->GetItemLabelText(), "Exit");

    // What wxGTK does with each click on the icon: a left press, and a double click when the
    // press is not handled.
    auto click = [&] {
        // A left press goes first, and the double click is sent only when the press is not
        // handled.
        wxTaskBarIconEvent down(wxEVT_TASKBAR_LEFT_DOWN, &tray);
        if (!tray.SafelyProcessEvent(down)) {
            wxTaskBarIconEvent dclick(wxEVT_TASKBAR_LEFT_DCLICK, &tray);
            tray.SafelyProcessEvent(dclick);
        }
    };
    click();
    Pump();
    EXPECT_FALSE(w->IsShown()) << "a single click showed the window";
    // Waits twice the double-click interval, and at least 800 ms, so the first click cannot pair
    // with the next two; a 500 ms setting gives a 1000 ms wait.
    wxMilliSleep(2 * std::max(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC), 400));
    // Two clicks in a row, well inside the interval, must count as a double click and show the
    // window.
    click();
    click();
    Pump();
    EXPECT_TRUE(w->IsShown()) << "a double click did not show the window";
}

// A balloon is a desktop notification; a click on it brings the hidden window back. A new balloon
// takes the place of the one showing, and a click on it shows the window again.
TEST_F(MainWindowTest, AClickOnABalloonShowsTheWindow) {
    // The fake service stands in for the desktop's notification service on a private session bus
    // and records every notification it gets.
    testing_support::FakeNotificationService service;
    ASSERT_TRUE(service.Ok()) << "no notification service on a private bus (dbus-daemon?)";
    testing_support::PostsThroughWx posts;
    // Balloons appear only while this setting is on.
    WriteSetting("showmessage", "True");
    Page2* w = Open();
    // The first round hides the window with HideToTray and then Hide; the second round only hides
    // it.
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden in the tray" : "shown");
        if (hidden) w->HideToTray();
        w->Hide();  // no tray on this display: HideToTray only minimizes
        Pump();
        // The count before showing tells which notification is new; in the second round it is
        // above zero, so the new balloon must replace the first one's ID.
        const size_t before = service.Notifications().size();
        w->ShowTrayBalloon("Detected media file");
        ASSERT_TRUE(PumpUntil([&] { return service.Notifications().size() == before + 1; }, 20000));
        const auto balloon = service.Notifications().back();
        EXPECT_EQ(balloon.summary, "Vezudidirez - program to Record & Convert");
        EXPECT_EQ(balloon.body, "Detected media file");
        ASSERT_FALSE(balloon.actions.empty());
        EXPECT_EQ(balloon.actions[0], "default");
        if (before > 0) {
            EXPECT_EQ(balloon.replaces_id, service.Notifications()[0].id);
        }
        EXPECT_FALSE(w->IsShown());

        // Invoking the "default" action is what a click on the balloon does.
        service.InvokeAction(balloon.id, "default");
        EXPECT_TRUE(PumpUntil([&] { return w->IsShown() && !w->IsIconized(); }, 20000));
    }
}

// --- The settings dialog ---

// Columns of a window's picture on screen that hold a mark: a pixel clearly darker than the
// background in the lower third, where the slider draws its marks.
std::vector<int> MarkColumns(wxWindow* window, const std::filesystem::path& shot) {
    // Takes a picture of the whole screen with ImageMagick's import; if the command or loading the
    // picture fails, no columns come back.
    std::vector<int> columns;
    std::filesystem::remove(shot);
    if (wxExecute(wxString::Format("import -window root %s", shot.string()), wxEXEC_SYNC) != 0)
        return columns;
    // The PNG handler is added once, only when it is missing.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    if (!image.LoadFile(wxString(shot.string()), wxBITMAP_TYPE_PNG)) return columns;
    const wxRect r = window->GetScreenRect();
    // Covers the window's screen rectangle; x < GetRight() leaves out the last column.
    for (int x = r.x; x < r.GetRight(); ++x) {
        // Only the lower third is searched, starting two thirds of the way down.
        for (int y = r.y + r.height * 2 / 3; y <= r.GetBottom(); ++y) {
            // Parts of the window off the screen are skipped.
            if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) continue;
            // A pixel counts as a mark when its three channels add up to less than 480, an average
            // below 160; the first such pixel records its column once and ends that column's
            // search.
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 160) {
                columns.push_back(x - r.x);
                break;
            }
        }
    }
    return columns;
}

TEST_F(MainWindowTest, VolumeMarksCoverTheWholeRangeWithTheAmplifier) {
    WriteSetting("amplifier", "false");
    WriteSetting("volume", "100");
    Page3 dialog(nullptr);
    dialog.Show();
    Pump();
    ASSERT_EQ(dialog.VolumeSlider()->GetMax(), 100);
    // Box 1067 is the amplifier; checking it must raise the slider's range from 100 to 200.
    dialog.Box(1067)->SetValue(true);
    dialog.OnAmplifierClicked();
    ASSERT_EQ(dialog.VolumeSlider()->GetMax(), 200);
    // Pumping, waiting 200 ms and pumping again lets the redrawn slider reach the screen before
    // the picture is taken.
    Pump();
    wxMilliSleep(200);
    Pump();
    const std::vector<int> marks = MarkColumns(dialog.VolumeSlider(), dir_ / "shot.png");
    const int width = dialog.VolumeSlider()->GetSize().x;
    int right = 0;
    // Counts marks in the right quarter: with a width of 400, a mark counts when its column is
    // above 300.
    for (int x : marks) right += x > width * 3 / 4;
    // 41 marks over 0-200: a quarter of them lie in the right quarter; with marks for 0-100
    // only, none would.
    EXPECT_GE(right, 5) << ::testing::PrintToString(marks) << " of " << width;
    dialog.Hide();
}

TEST_F(MainWindowTest, SettingsDialogShowsAndStoresTheValues) {
    WriteSetting("youtube", "22");
    WriteSetting("amplifier", "true");
    WriteSetting("volume", "150");
    WriteSetting("aspect", "true");
    WriteSetting("showmessage", "false");
    WriteSetting("namingvideos", "false");
    Page3 dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "Program settings");
    // A stored "youtube" of 22 selects entry 3, and entry 5 is "Best available".
    EXPECT_EQ(dialog.QualityChoice()->GetSelection(), 3);
    EXPECT_EQ(dialog.QualityChoice()->GetString(5), "Best available");
    EXPECT_EQ(dialog.VolumeSlider()->GetMax(), 200);
    EXPECT_EQ(dialog.VolumeSlider()->GetValue(), 150);
    EXPECT_EQ(dynamic_cast<wxStaticText*>(dialog.FindWindow(Page3::kVolumeLabel))->GetLabel(),
              "Default volume: 150%");
    EXPECT_FALSE(dialog.Box(1066)->GetValue());  // "aspect" true: no stretching
    EXPECT_TRUE(dialog.Box(1139)->GetValue());   // balloons off
    EXPECT_FALSE(dialog.NamingDepthSlider()->IsEnabled());

    // Unchecking the amplifier brings the range back to 100.
    dialog.Box(1067)->SetValue(false);
    dialog.OnAmplifierClicked();
    EXPECT_EQ(dialog.VolumeSlider()->GetMax(), 100);
    // Lowering the range from 200 to 100 also clamps the value of 150 down to 100.
    EXPECT_EQ(dialog.VolumeSlider()->GetValue(), 100);
    EXPECT_EQ(dynamic_cast<wxStaticText*>(dialog.FindWindow(Page3::kVolumeMaxLabel))->GetLabel(),
              "100%");
    dialog.Box(1145)->SetValue(true);
    dialog.OnNamingVideosClicked();
    EXPECT_TRUE(dialog.NamingDepthSlider()->IsEnabled());

    // "Restore defaults" changes only the controls.
    const auto before = Stored();
    // Restore defaults resets the quality to entry 0, and the snapshots show that no setting was
    // written.
    dialog.OnDefaults();
    EXPECT_EQ(dialog.QualityChoice()->GetSelection(), 0);
    EXPECT_EQ(Stored(), before);

    dialog.Box(1066)->SetValue(true);
    // Saving after the defaults stores the quality entry 0 as 34, and the checked box 1066 as
    // "aspect" false.
    dialog.SaveSettings();
    EXPECT_EQ(ReadSetting("aspect"), "false");
    EXPECT_EQ(ReadSetting("youtube"), "34");
    EXPECT_EQ(ReadSetting("amplifier"), "false");
    EXPECT_EQ(ReadSetting("volume"), "100");
    EXPECT_EQ(ReadSetting("showmessage"), "true");
}

TEST_F(MainWindowTest, SavedSettingsReachTheGlobalsCancelledOnesDoNot) {
    WriteSetting("accelerator", "false");
    Page2* w = Open();
    EXPECT_FALSE(g_bAccelerator);
    auto run_dialog = [&](bool save) {
        // OnSettings runs the dialog modally, so the dialog's action is queued first; it runs
        // inside the modal loop, finds the Page3 among the top-level windows, checks box 1144 and
        // then saves or cancels.
        w->CallAfter([save] {
            for (wxWindow* top : wxTopLevelWindows) {
                if (auto* dialog = dynamic_cast<Page3*>(top)) {
                    dialog->Box(1144)->SetValue(true);
                    if (save)
                        dialog->OnBnClickedOk();
                    else
                        dialog->EndModal(wxID_CANCEL);
                }
            }
        });
        w->OnSettings();
    };
    // Cancelling leaves both the stored value and the global false; saving changes both.
    run_dialog(false);
    EXPECT_EQ(ReadSetting("accelerator"), "false");
    EXPECT_FALSE(g_bAccelerator);
    run_dialog(true);
    EXPECT_EQ(ReadSetting("accelerator"), "true");
    EXPECT_TRUE(g_bAccelerator);
}

// "Save and Close" on a real full disk (a small tmpfs holding the settings folder): the dialog
// says so and stays open with the user's choice; once there is room again the same click saves
// and closes.
TEST_F(MainWindowTest, SettingsThatCannotBeStoredAreReportedAndTheDialogStaysOpen) {
    const std::filesystem::path config = dir_ / "config";
    std::filesystem::create_directories(config);
    // A 64k tmpfs is mounted over the config folder; without it the test is skipped.
    vz::testing::SmallTmpfs disk(config, "64k");
    if (!disk.Ok()) GTEST_SKIP() << disk.Error();
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_config = old_config ? old_config : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    SetSettingsFilePath({});
    ASSERT_EQ(SettingsFilePath(), config / "Vezudidirez" / "settings");
    ASSERT_TRUE(CreateSettingsKey(InstallerSettingsValues()));
    ASSERT_EQ(ReadSetting("accelerator"), "true");
    // The mount is filled only after the installer values are stored, so they read back and only
    // the dialog's save can fail.
    ASSERT_TRUE(disk.Fill());

    // Message boxes are captured instead of shown, so the failure report can be checked.
    testing_support::MessageBoxes boxes;
    Page3 dialog(nullptr);
    bool open_after_failure = false;
    std::string stored_after_failure;
    // The click goes through the OK button's own handler, as a real click would.
    auto click_save = [&dialog] {
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(dialog.FindWindow(wxID_OK));
        dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
    };
    // Runs inside ShowModal: the first save must fail and leave the dialog open with "true" still
    // stored; only then is room freed and the same click repeated.
    dialog.CallAfter([&] {
        dialog.Box(1144)->SetValue(false);  // "Accelerate downloading of video"
        click_save();
        open_after_failure = dialog.IsModal();
        stored_after_failure = ReadSetting("accelerator");
        if (!open_after_failure) return;
        disk.Free();
        click_save();
    });
    const int result = dialog.ShowModal();

    EXPECT_TRUE(open_after_failure) << "the dialog closed although nothing was stored";
    EXPECT_EQ(stored_after_failure, "true");
    // Only one message must appear, naming the failure and the settings file's path.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("The settings could not be saved"), std::string::npos);
    EXPECT_NE(boxes.texts[0].find(SettingsFilePath().string()), std::string::npos);
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(ReadSetting("accelerator"), "false");
    EXPECT_FALSE(dialog.Box(1144)->GetValue());

    // Puts back the caller's XDG_CONFIG_HOME, or removes it when it was unset before.
    if (old_config)
        ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vz
