// What the user does to the media list's rows, through the media list panel on a window of its
// own with hooks that stand for the main window: sorting by header and menu, delete, rename, the
// context menu, import, export, drop-in, drag-out, the other player and File information. Files
// are small and made here; the clips that must play or probe are made by ffmpeg.
#include "library/ui/media_list_panel.h"

#include <sys/stat.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "common/globals.h"
#include "common/media_tools.h"
#include "common/settings.h"
#include "common/summary_properties.h"
#include "common/texts/ui_texts.h"
#include "library/library_refresh.h"
#include "library/library_rows.h"
#include "library/library_transfer.h"
#include "library/playlist_file.h"
#include "library/ui/media_library_view.h"
#include "library/ui/page1.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "shell/startup.h"
#include "tests/support/private_mount.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui/message_boxes.h"
#include "tests/support/ui/mouse_drag.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;
using testing_support::Pump;
using testing_support::PumpUntil;

// GLib reads XDG_DATA_HOME once, when the window system starts: the desktop's applications of
// this binary come from a folder of its own, set before any test runs.
testing::TempDir& DesktopData() {
    static testing::TempDir dir;
    return dir;
}
const bool kDesktopDataSet = [] {
    ::setenv("XDG_DATA_HOME", (DesktopData().path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (DesktopData().path() / "config").c_str(), 1);
    return true;
}();

class MediaListPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetSettingsFilePath(dir_.path() / "settings");
        ASSERT_TRUE(CreateSettingsKey(InstallerSettingsValues()));
        WriteSetting("showdialogs", "false");
        program_ = dir_.path() / "program";
        for (const char* sub : {"Videos", "Temp", "TempExport", "160x90", "16x16", "32x32"})
            fs::create_directories(program_ / sub);
        WriteFile(program_ / "videos.xml", "<slideshow />");
        SetFolderGlobals(program_.string() + "/");

        // The main window's place and size, its list where the main window puts it.
        frame_ = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(Texts().m_strAppTitle),
                             wxPoint(100, 50), wxSize(888, 738));
        MediaListPanel::Hooks hooks;
        hooks.play = [this](const std::string& path, bool autoplay) {
            plays_.push_back({path, autoplay});
        };
        hooks.pause_player = [this] { tools_.push_back("pause"); };
        hooks.set_caption = [this](const std::string& text) { captions_.push_back(text); };
        hooks.open_converter = [this] { tools_.push_back("convert"); };
        hooks.cut_file = [this] { tools_.push_back("cut"); };
        hooks.download_by_url = [this] { tools_.push_back("download"); };
        hooks.record_video = [this] { tools_.push_back("record video"); };
        hooks.record_sound = [this] { tools_.push_back("record sound"); };
        hooks.import_number_is_free = [](std::int64_t) { return true; };
        panel_ = std::make_unique<MediaListPanel>(frame_, std::move(hooks));
        list_ = panel_->List();
        list_->SetSize(58, 15, 808, 277);
        frame_->SetDropTarget(panel_->NewDropTarget());
        frame_->Show();
        Pump(100);
        view_ = MediaLibraryView::Of(list_);
        ASSERT_NE(view_, nullptr);
    }
    void TearDown() override {
        MediaListPanel::SetFileChoosers(nullptr, nullptr);
        WaitForLibraryCopyJobs();
        WaitForLibraryRefreshes();
        frame_->Destroy();
        Pump();
        panel_.reset();  // after its list, as the main window does
        SetSettingsFilePath({});
    }

    // A file in Videos with its title, listed on top of the list.
    fs::path AddRow(const std::string& name, const std::string& title,
                    const std::string& author = "", const std::string& size = "0.0 Mb") {
        const fs::path file = program_ / "Videos" / name;
        WriteFile(file, "media " + name);
        WriteSummaryProperty(file, title, "title");
        LibraryRow row;
        row.path = file;
        row.base = file.stem().string();
        row.title = title;
        row.date = "01.01.2015 00:00";
        row.size = size;
        row.format = "MP4";
        row.duration = "00:00:04";
        row.resolution = "320x180";
        row.author = author;
        view_->AddRefillRows({row});  // on top of the list
        return file;
    }
    // Rows in listing order: the first given is on top.
    std::vector<fs::path> AddRows(const std::vector<std::string>& titles) {
        std::vector<fs::path> files(titles.size());
        for (size_t i = titles.size(); i-- > 0;)
            files[i] = AddRow(std::to_string(1400000000 + i) + ".mp4", titles[i]);
        return files;
    }
    void Select(long row) {
        list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        panel_->SetSelectionMark(static_cast<int>(row));
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (long i = 0; i < list_->GetItemCount(); ++i) titles.push_back(view_->Cell(i, 0));
        return titles;
    }
    // With VZ_SCREENSHOT_DIR set, the screen as a PNG there, to look at.
    void Screenshot(const std::string& name) {
        const char* folder = std::getenv("VZ_SCREENSHOT_DIR");
        if (!folder) return;
        Pump(200);
        RunProcess(ProcessSpec{
            {"import", "-window", "root", (fs::path(folder) / (name + ".png")).string()}});
    }

    testing_support::PostsThroughWx posts_;  // workers reach the window as in the program
    testing::TempDir dir_;
    fs::path program_;
    wxFrame* frame_ = nullptr;
    std::unique_ptr<MediaListPanel> panel_;
    wxListCtrl* list_ = nullptr;
    MediaLibraryView* view_ = nullptr;
    std::vector<std::pair<std::string, bool>> plays_;  // the player hook: path, autoplay
    std::vector<std::string> captions_;
    std::vector<std::string> tools_;
};

TEST_F(MediaListPanelTest, HeaderClicksToggleMenuSortsDescendAndTheArrowFollows) {
    AddRows({"beta", "Alpha", "gamma"});
    Select(1);  // "Alpha"
    struct Step {
        int column;  // -1: the menu's title sort
        std::vector<std::string> titles;
        bool ascending_arrow;
    };
    const Step steps[] = {
        {0, {"Alpha", "beta", "gamma"}, false},  // new column: ascending, arrow down
        {0, {"gamma", "beta", "Alpha"}, true},   // same column: descending, arrow up
        {-1, {"gamma", "beta", "Alpha"}, true},  // menu: descending, arrow up
        {0, {"Alpha", "beta", "gamma"}, false},  // the header memory ignores the menu sort
        {3, {"Alpha", "beta", "gamma"}, false},  // equal formats: every row stays
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.column);
        if (s.column < 0)
            panel_->SortByTitle();
        else
            panel_->OnColumnClick(s.column);
        if (s.column != 3) {
            EXPECT_EQ(Titles(), s.titles);
        }
        EXPECT_EQ(list_->GetSortIndicator(), s.column < 0 ? 0 : s.column);
        EXPECT_EQ(list_->IsAscendingSortIndicator(), s.ascending_arrow);
        // The highlighted row stays selected and marked.
        const long alpha = view_->FindRowByPath(view_->Cell(panel_->SelectionMark(), 7));
        EXPECT_EQ(view_->Cell(alpha, 0), "Alpha");
        EXPECT_EQ(list_->GetItemState(alpha, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    }
    // The arrow comes back with the report view.
    panel_->SetIconView();
    panel_->SetReportView();
    EXPECT_EQ(list_->GetSortIndicator(), 3);
    Screenshot("sorted");
}

TEST_F(MediaListPanelTest, DeleteActsOnTheMarkOrOnTwoOrMoreCheckedRows) {
    struct Case {
        const char* name;
        std::vector<int> checked;
        int mark;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"none checked: the marked row", {}, 1, {"a", "c", "d"}},
        {"one checked: still the marked row", {3}, 0, {"b", "c", "d"}},
        {"two checked: those two", {0, 2}, 3, {"b", "d"}},
        {"all but one checked", {0, 1, 2}, 3, {"d"}},
        {"all checked: refused", {0, 1, 2, 3}, 0, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_->DeleteAllItems();
        for (const auto& entry : fs::directory_iterator(program_ / "Videos")) fs::remove(entry);
        const auto files = AddRows({"a", "b", "c", "d"});
        for (int row : c.checked) list_->CheckItem(row, true);
        Select(c.mark);
        panel_->DeleteItems();
        EXPECT_EQ(Titles(), c.left);
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string title = std::string(1, char('a' + i));
            const bool kept = std::find(c.left.begin(), c.left.end(), title) != c.left.end();
            EXPECT_EQ(ReadSummaryProperty(files[i], "title") == "InOrderToDelete", !kept) << title;
        }
        if (!c.left.empty()) {
            EXPECT_GE(panel_->SelectionMark(), 0);
            EXPECT_EQ(list_->GetSelectedItemCount(), 1);
        }
    }
}

TEST_F(MediaListPanelTest, DeleteAsksAndRefusesTheLastRowOnlyWithDialogsOn) {
    const auto files = AddRows({"only"});
    Select(0);
    WriteSetting("showdialogs", "TRUE");
    wxTEST_DIALOG(panel_->DeleteItems(), wxExpectModal<wxMessageDialog>(wxYES),
                  wxExpectModal<wxMessageDialog>(wxOK));
    EXPECT_EQ(list_->GetItemCount(), 1);
    WriteSetting("showdialogs", "false");
    panel_->DeleteItems();  // no dialog may appear: wxTEST_DIALOG is not around it
    EXPECT_EQ(list_->GetItemCount(), 1);
    EXPECT_EQ(ReadSummaryProperty(files[0], "title"), "only");

    // With dialogs on, "No" keeps the row.
    AddRow("1400000005.mp4", "two");
    Select(0);
    WriteSetting("showdialogs", "true");
    wxTEST_DIALOG(panel_->DeleteItems(), wxExpectModal<wxMessageDialog>(wxNO));
    EXPECT_EQ(list_->GetItemCount(), 2);
    wxTEST_DIALOG(panel_->DeleteItems(), wxExpectModal<wxMessageDialog>(wxYES));
    EXPECT_EQ(list_->GetItemCount(), 1);
}

TEST_F(MediaListPanelTest, AFileThatRefusesItsMarkKeepsItsRowAndStopsTheDelete) {
    const auto files = AddRows({"a", "b", "c", "d"});
    if (RunProcess(ProcessSpec{{"chattr", "+i", files[1].string()}}).exit_status != 0)
        GTEST_SKIP() << "chattr +i does not work here";
    for (int row : {0, 1, 2}) list_->CheckItem(row, true);
    Select(3);
    testing_support::MessageBoxes boxes;
    panel_->DeleteItems();
    RunProcess(ProcessSpec{{"chattr", "-i", files[1].string()}});
    // "a" went; "b" refused its mark and keeps its row; the delete stopped before "c" and said so.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{Texts().m_strDeleteFailed}));
    EXPECT_EQ(ReadSummaryProperty(files[0], "title"), "InOrderToDelete");
    EXPECT_EQ(ReadSummaryProperty(files[1], "title"), "b");
    EXPECT_EQ(ReadSummaryProperty(files[2], "title"), "c");
}

TEST_F(MediaListPanelTest, RenameKeepsBlankAndCancelledEditsAndStoresANewTitle) {
    const auto files = AddRows({"old", "other"});
    struct Case {
        const char* typed;
        bool cancel;
        const char* shown;
    };
    const Case cases[] = {
        {"   ", false, "old"},
        {"", false, "old"},
        {"something", true, "old"},
        {"New name", false, "New name"},
        {"Trick InOrderToDelete", false, "Trick "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Select(0);
        panel_->RenameSelected();
        Pump(50);
        wxTextCtrl* edit = list_->GetEditControl();
        ASSERT_NE(edit, nullptr);
        edit->SetValue(wxString::FromUTF8(c.typed));
        list_->EndEditLabel(c.cancel);
        Pump(50);
        EXPECT_EQ(list_->GetItemText(0, 0), wxString::FromUTF8(c.shown));
        EXPECT_EQ(view_->Cell(0, 0), c.shown);
        EXPECT_EQ(ReadSummaryProperty(files[0], "title"), c.shown);
        EXPECT_TRUE(fs::exists(files[0]));  // the file keeps its name
    }
}

// On a read-only Videos folder a rename and both deletes say that they could not be done, and
// every row shows what its file stores (the next start shows the same).
TEST_F(MediaListPanelTest, OnAReadOnlyVideosFolderRenameAndDeleteSaySoAndRowsShowWhatIsStored) {
    const auto files = AddRows({"a", "b", "c"});
    testing::ReadOnlyFolder read_only(program_ / "Videos");
    ASSERT_TRUE(read_only.Ok()) << read_only.Error();
    testing_support::MessageBoxes boxes;

    Select(0);
    panel_->RenameSelected();
    Pump(50);
    wxTextCtrl* edit = list_->GetEditControl();
    ASSERT_NE(edit, nullptr);
    edit->SetValue("New name");
    list_->EndEditLabel(false);
    Pump(50);
    EXPECT_EQ(list_->GetItemText(0, 0), "a");
    EXPECT_EQ(view_->Cell(0, 0), "a");
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{Texts().m_strRenameFailed}));

    boxes.texts.clear();
    Select(1);
    panel_->DeleteItems();  // the marked row
    list_->CheckItem(0, true);
    list_->CheckItem(2, true);
    panel_->DeleteItems();  // the checked rows
    EXPECT_EQ(boxes.texts, std::vector<std::string>(2, Texts().m_strDeleteFailed));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c"}));
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(ReadSummaryProperty(files[i], "title"), std::string(1, char('a' + i)));
}

TEST_F(MediaListPanelTest, ContextMenuHasTheRowPartOnRowsAndTheSourcePageForWebAddressesOnly) {
    AddRow("1.mp4", "plain", "http://127.0.0.1/watch");
    AddRow("2.mp4", "secure", "https://127.0.0.1/watch");
    AddRow("3.mp4", "local", "file:///etc/passwd");
    AddRow("4.mp4", "none", "Unnamed media file");
    struct Case {
        long row;
        bool source_page;
    };
    const Case cases[] = {{3, true}, {2, true}, {1, false}, {0, false}};
    for (const Case& c : cases) {
        Select(c.row);
        std::unique_ptr<wxMenu> menu = panel_->MakeMenu(c.row);
        EXPECT_NE(menu->FindItem(1), nullptr) << c.row;
        EXPECT_NE(menu->FindItem(9), nullptr) << c.row;
        EXPECT_EQ(menu->FindItem(200) != nullptr, c.source_page) << view_->Cell(c.row, 6);
    }
    // A right click on a row brings its row event, and the context menu event of the same
    // click asks for no second menu; elsewhere in the list, on the header and from the keyboard
    // the context menu event asks for the menu of empty space.
    for (long row : {0L, 3L}) {
        wxRect rect;
        ASSERT_TRUE(list_->GetItemRect(row, rect));
        EXPECT_FALSE(panel_->ContextMenuIsForEmptySpace(
            list_->ClientToScreen(rect.GetPosition() + wxSize(40, rect.height / 2))))
            << row;
    }
    wxWindow* rows = list_->GetChildren().front();
    EXPECT_TRUE(panel_->ContextMenuIsForEmptySpace(
        rows->ClientToScreen(wxPoint(40, rows->GetClientSize().y - 4))));
    EXPECT_TRUE(panel_->ContextMenuIsForEmptySpace(list_->ClientToScreen(wxPoint(40, 4))));
    EXPECT_TRUE(panel_->ContextMenuIsForEmptySpace(wxDefaultPosition));

    std::unique_ptr<wxMenu> empty = panel_->MakeMenu(-1);
    for (int id : {1, 2, 3, 8, 9, 200, 600, 601, 605})
        EXPECT_EQ(empty->FindItem(id), nullptr) << id;
    for (int id : {100, 101, 102, 103, 500, 504, 700, 702}) EXPECT_NE(empty->FindItem(id), nullptr);

    // The window's tools, through its hooks.
    for (int id : {600, 605, 102, 100, 103}) panel_->RunMenuCommand(id, 0);
    EXPECT_EQ(tools_, (std::vector<std::string>{"convert", "cut", "download", "record video",
                                                "record sound"}));

    // The check commands through the menu, in report and in icon view.
    for (const char* mode : {"report", "icon"}) {
        panel_->ApplyViewMode(mode);
        panel_->RunMenuCommand(700, -1);
        EXPECT_EQ(view_->CheckedRows().size(), 4u) << mode;
        panel_->RunMenuCommand(702, -1);
        EXPECT_TRUE(view_->CheckedRows().empty()) << mode;
        view_->SetRowChecked(1, true);
        panel_->RunMenuCommand(702, -1);
        EXPECT_EQ(view_->CheckedRows(), (std::vector<long>{0, 2, 3})) << mode;
        panel_->RunMenuCommand(701, -1);
        EXPECT_TRUE(view_->CheckedRows().empty()) << mode;
    }
    panel_->ApplyViewMode("report");
}

TEST_F(MediaListPanelTest, ImportCopiesManyFilesOnAWorkerUnderFreeNamesAndListsThem) {
    std::vector<std::string> chosen;
    for (int i = 0; i < 20; ++i) {
        const fs::path source = dir_.path() / "in" / ("clip " + std::to_string(i) + ".MP4");
        WriteFile(source, "clip " + std::to_string(i));
        chosen.push_back(source.string());
    }
    WriteFile(dir_.path() / "in" / "notes.txt", "text");
    chosen.push_back((dir_.path() / "in" / "notes.txt").string());
    MediaListPanel::SetFileChoosers([&](wxWindow*) { return chosen; }, nullptr);
    panel_->ImportFiles();
    WaitForLibraryCopyJobs();
    ASSERT_TRUE(PumpUntil([&] { return list_->GetItemCount() == 20; }, 120000));
    std::set<std::string> titles, names;
    for (long i = 0; i < 20; ++i) {
        titles.insert(view_->Cell(i, 0));
        names.insert(fs::path(view_->Cell(i, 7)).filename().string());
    }
    EXPECT_EQ(titles.size(), 20u);
    EXPECT_TRUE(titles.count("clip 0") && titles.count("clip 19"));
    EXPECT_EQ(names.size(), 20u);
    for (const std::string& name : names) EXPECT_TRUE(name.ends_with(".mp4")) << name;

    // A cancelled dialog copies nothing.
    chosen.clear();
    panel_->ImportFiles();
    WaitForLibraryCopyJobs();
    EXPECT_EQ(std::distance(fs::directory_iterator(program_ / "Videos"), fs::directory_iterator()),
              20);
}

TEST_F(MediaListPanelTest, ExportOfTwoSameTitledRowsMakesTwoFiles) {
    const auto files = AddRows({"Song", "Song", "Other"});
    list_->CheckItem(0, true);
    list_->CheckItem(1, true);
    const fs::path out = dir_.path() / "out";
    fs::create_directories(out);
    WriteFile(out / "Song.MP4", "mine");
    MediaListPanel::SetFileChoosers(nullptr, [&](wxWindow*) { return out.string(); });
    panel_->ExportItems();
    WaitForLibraryCopyJobs();
    EXPECT_EQ(ReadFile(out / "Song.MP4"), "mine");
    EXPECT_EQ(ReadFile(out / "Song (2).MP4"), ReadFile(files[0]));
    EXPECT_EQ(ReadFile(out / "Song (3).MP4"), ReadFile(files[1]));
    EXPECT_FALSE(fs::exists(out / "Other.MP4"));
    // The caption shows the program's title again once the copies are done.
    EXPECT_TRUE(PumpUntil([&] { return !captions_.empty(); }, 20000));
    EXPECT_EQ(captions_, (std::vector<std::string>{Texts().m_strAppTitle}));
}

TEST_F(MediaListPanelTest, DropInTakesMediaOnlyAndDragOutTakesTheRowAndTheCheckedRows) {
    g_bDragAndDrop = true;
    const fs::path clip = dir_.path() / "in" / "clip.MKV";
    WriteFile(clip, "mkv");
    WriteFile(dir_.path() / "in" / "notes.txt", "text");
    EXPECT_FALSE(panel_->DropFilesIn({(dir_.path() / "in" / "notes.txt").string()}));
    EXPECT_TRUE(panel_->DropFilesIn({clip.string(), (dir_.path() / "in" / "notes.txt").string()}));
    WaitForLibraryCopyJobs();
    ASSERT_TRUE(PumpUntil([&] { return list_->GetItemCount() == 1; }, 60000));
    EXPECT_EQ(view_->Cell(0, 0), "clip");
    EXPECT_TRUE(view_->Cell(0, 7).ends_with(".mkv"));

    AddRows({"Song", "Song", "Third"});
    // Dragging an unchecked row alone drags it alone; with two others checked, all three.
    EXPECT_EQ(panel_->PrepareDragFiles(2).size(), 1u);
    list_->CheckItem(0, true);
    list_->CheckItem(1, true);
    const auto paths = panel_->PrepareDragFiles(2);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(fs::path(paths[0]).filename(), "Song.MP4");
    EXPECT_EQ(fs::path(paths[1]).filename(), "Song (2).MP4");
    EXPECT_EQ(fs::path(paths[2]).parent_path(), program_ / "TempExport");
    g_bDragAndDrop = false;
    EXPECT_FALSE(panel_->DropFilesIn({clip.string()}));
}

TEST_F(MediaListPanelTest, FileInformationShowsTheStreamsOfTheMarkedRow) {
    const fs::path clip = program_ / "Videos" / "1400000000.mp4";
    RunMediaTool(
        FfmpegCommand({"-f",         "lavfi",   "-i",        "testsrc=size=320x180:rate=10",
                       "-f",         "lavfi",   "-i",        "sine",
                       "-t",         "2",       "-pix_fmt",  "yuv420p",
                       "-c:v",       "libx264", "-preset",   "ultrafast",
                       "-c:a",       "aac",     "-shortest", "-y",
                       clip.string()}));
    ASSERT_TRUE(fs::exists(clip));
    page1 dialog(frame_, "Clip", "MP4", clip);
    dialog.Show();
    Pump(300);
    wxTreeCtrl* tree = dialog.Tree();
    const wxTreeItemId root = tree->GetRootItem();
    EXPECT_EQ(tree->GetItemText(root), "File information: Clip.MP4");
    EXPECT_EQ(tree->GetChildrenCount(root, false), 2u);
    wxTreeItemIdValue cookie;
    const wxTreeItemId video = tree->GetFirstChild(root, cookie);
    EXPECT_EQ(tree->GetItemText(video), "Stream #0 (video stream)");
    EXPECT_TRUE(tree->IsExpanded(video));
    EXPECT_EQ(tree->GetItemText(tree->GetNextChild(root, cookie)), "Stream #1 (audio stream)");
    Screenshot("file-information");
    dialog.Hide();

    // Run as the menu runs it, a key press of Esc through the X server closes it.
    int code = wxID_NONE;
    wxTheApp->CallAfter([&] {
        PumpUntil([&] { return dialog.IsModal() && dialog.IsShownOnScreen(); }, 20000);
        wxUIActionSimulator sim;
        sim.MouseMove(dialog.GetScreenRect().GetPosition() + wxPoint(40, 40));
        Pump(50);
        sim.Char(WXK_ESCAPE);
        PumpUntil([&] { return !dialog.IsModal(); }, 20000);
        if (dialog.IsModal()) dialog.EndModal(wxID_OK);  // not closed: end the test
    });
    code = dialog.ShowModal();
    EXPECT_EQ(code, wxID_CANCEL);
}

TEST_F(MediaListPanelTest, OtherPlayerIsTheDesktopDefaultForTheFileType) {
    // A stub player known to GIO through XDG_DATA_HOME, made the default for MP4 video.
    ASSERT_TRUE(kDesktopDataSet);
    const fs::path data = DesktopData().path() / "data";
    const fs::path marker = dir_.path() / "played";
    const fs::path script = dir_.path() / "stub-player";
    WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    WriteFile(data / "applications" / "vz-stub-player.desktop",
              "[Desktop Entry]\nType=Application\nName=Stub player\nExec=" + script.string() +
                  " %f\nMimeType=video/mp4;\n");
    WriteFile(data / "applications" / "mimeapps.list",
              "[Default Applications]\nvideo/mp4=vz-stub-player.desktop\n");
    const fs::path clip = program_ / "Videos" / "1400000000.mp4";
    RunMediaTool(FfmpegCommand({"-f", "lavfi", "-i", "testsrc=size=64x64:rate=5", "-t", "1",
                                "-pix_fmt", "yuv420p", "-c:v", "libx264", "-y", clip.string()}));
    AddRow("1400000000.mp4", "clip");
    Select(0);
    panel_->OpenInExternalPlayer();
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, 20000));
    EXPECT_EQ(ReadFile(marker), clip.string());
    EXPECT_EQ(tools_, (std::vector<std::string>{"pause"}));  // the window's player first
}

}  // namespace
}  // namespace vz

namespace vz {
namespace {

// The list's own events as the user's mouse and keys give them: a double click plays the row, a
// click on empty space selects the marked row again and unchecks every row, and the keys run
// their commands.
TEST_F(MediaListPanelTest, DoubleClickPlaysEmptyClickUnchecksKeysRunCommands) {
    const auto files = AddRows({"first", "second", "third"});
    Select(1);
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list_->GetId());
    activated.SetEventObject(list_);
    activated.m_itemIndex = 1;
    list_->GetEventHandler()->ProcessEvent(activated);
    ASSERT_FALSE(plays_.empty());
    EXPECT_EQ(plays_.back(), (std::pair{files[1].string(), true}));

    list_->CheckItem(0, true);
    list_->CheckItem(2, true);
    Select(2);
    // A click on empty space: the list has dropped the selection by then.
    list_->SetItemState(2, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    wxWindow* rows = list_->GetChildren().front();
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(rows);
    up.SetPosition(wxPoint(100, rows->GetClientSize().y - 5));
    rows->GetEventHandler()->ProcessEvent(up);
    Pump(100);
    EXPECT_TRUE(view_->CheckedRows().empty());
    EXPECT_EQ(list_->GetItemState(2, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    EXPECT_EQ(panel_->SelectionMark(), 2);

    // F4 opens the window's converter; Delete deletes the marked row (no dialogs).
    auto press = [&](int code) {
        wxListEvent key(wxEVT_LIST_KEY_DOWN, list_->GetId());
        key.SetEventObject(list_);
        key.m_code = code;
        list_->GetEventHandler()->ProcessEvent(key);
    };
    press(WXK_F4);
    EXPECT_EQ(tools_, (std::vector<std::string>{"convert"}));
    press(WXK_DELETE);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ReadSummaryProperty(files[2], "title"), "InOrderToDelete");
}

}  // namespace
}  // namespace vz

namespace vz {
namespace {

// A window that takes dropped files, as a file manager would.
class DropReceiver : public wxFrame {
  public:
    DropReceiver() : wxFrame(nullptr, wxID_ANY, "receiver", wxPoint(1250, 100), wxSize(340, 400)) {
        struct Target : wxFileDropTarget {
            explicit Target(std::vector<std::string>* out) : out_(out) {}
            bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
                for (const wxString& name : names) out_->push_back(std::string(name.utf8_str()));
                return true;
            }
            std::vector<std::string>* out_;
        };
        SetDropTarget(new Target(&dropped));
    }
    std::vector<std::string> dropped;
};

using testing_support::DragSourceWindow;
using testing_support::HasXdotool;
using testing_support::MouseDragUntil;

// A real drag with the mouse (xdotool) from a row to another window: the drop gets the row's
// and the checked rows' files under their titles, links in TempExport.
TEST_F(MediaListPanelTest, DragOutWithTheMouseDropsTheFilesUnderTheirTitles) {
    if (!HasXdotool()) GTEST_SKIP() << "no xdotool";
    g_bDragAndDrop = true;
    const auto files = AddRows({"Кино #1", "Song", "Other"});
    list_->CheckItem(2, true);
    auto* receiver = new DropReceiver();
    receiver->Show();
    frame_->Raise();
    Pump(300);
    const wxRect row = [&] {
        wxRect r;
        list_->GetItemRect(0, r);
        return r;
    }();
    // Item rectangles are in the list's own coordinates, header included.
    const wxPoint from = list_->ClientToScreen(wxPoint(row.x + 150, row.y + row.height / 2));
    const wxPoint to = receiver->ClientToScreen(wxPoint(170, 200));
    const bool dropped = MouseDragUntil(
        from, to, [&] { return !receiver->dropped.empty(); }, 20000);
    ASSERT_TRUE(dropped);
    std::vector<std::string> names;
    for (const std::string& path : receiver->dropped) {
        EXPECT_EQ(fs::path(path).parent_path(), program_ / "TempExport");
        names.push_back(fs::path(path).filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Кино #1.MP4", "Other.MP4"}));
    receiver->Destroy();
    g_bDragAndDrop = false;
}

}  // namespace
}  // namespace vz

namespace vz {
namespace {

TEST_F(MediaListPanelTest, DropInWithTheMouseCopiesTheFileInAndListsIt) {
    if (!HasXdotool()) GTEST_SKIP() << "no xdotool";
    g_bDragAndDrop = true;
    const fs::path clip = dir_.path() / "in" / "Фильм #2.MKV";
    WriteFile(clip, "mkv");
    auto* source = new DragSourceWindow(clip);
    source->Show();
    Pump(300);
    const wxPoint from = source->ClientToScreen(wxPoint(170, 200));
    const wxPoint to = list_->ClientToScreen(wxPoint(300, 150));
    const bool listed = MouseDragUntil(
        from, to,
        [&] {
            WaitForLibraryCopyJobs();
            return list_->GetItemCount() == 1;
        },
        30000);
    ASSERT_TRUE(listed);
    EXPECT_EQ(view_->Cell(0, 0), "Фильм #2");
    EXPECT_TRUE(view_->Cell(0, 7).ends_with(".mkv"));
    EXPECT_EQ(ReadFile(view_->Cell(0, 7)), "mkv");
    EXPECT_EQ(ReadFile(clip), "mkv");
    source->Destroy();
    g_bDragAndDrop = false;
}

// Columns wider than the window's edge show on screen only up to it; the pixels of a cell there.
int DarkPixelsOnScreen(const wxRect& screen_rect, const fs::path& shot) {
    if (RunProcess(ProcessSpec{{"import", "-window", "root", shot.string()}}).exit_status != 0)
        return -1;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    if (!image.LoadFile(wxString(shot.string()), wxBITMAP_TYPE_PNG)) return -1;
    int dark = 0;
    for (int x = screen_rect.x; x < screen_rect.GetRight(); ++x)
        for (int y = screen_rect.y; y < screen_rect.GetBottom(); ++y)
            if (x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight() &&
                image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 128)
                ++dark;
    return dark;
}

// The hidden "Resolution" column holds its texts: a user who drags it open, just right of the
// border after "Duration", sees each row's resolution; "Duration" keeps its width.
TEST_F(MediaListPanelTest, DraggingTheHiddenResolutionColumnOpenShowsTheResolutions) {
    if (!HasXdotool()) GTEST_SKIP() << "no xdotool";
    AddRows({"first", "second"});
    frame_->Raise();
    Pump(300);
    ASSERT_EQ(list_->GetColumnWidth(5), 0);
    for (int column = 5; column <= 7; ++column)
        EXPECT_EQ(list_->GetItemText(0, column), "") << column;  // nothing to draw while hidden
    wxWindow* rows = list_->GetChildren().front();
    wxWindow* header = list_->GetChildren().back();
    ASSERT_NE(header, rows);
    int border = 0;
    for (int column = 0; column < 5; ++column) border += list_->GetColumnWidth(column);
    const wxPoint from = header->ClientToScreen(wxPoint(border + 1, header->GetSize().y / 2));
    const wxPoint to = from + wxSize(100, 0);
    const bool opened = MouseDragUntil(
        from, to, [&] { return list_->GetColumnWidth(5) >= 100; }, 20000);
    ASSERT_TRUE(opened) << "widths " << list_->GetColumnWidth(4) << " " << list_->GetColumnWidth(5);
    EXPECT_EQ(list_->GetColumnWidth(4), 80);
    EXPECT_EQ(list_->GetColumnWidth(6), 0);
    for (long row = 0; row < 2; ++row) {
        EXPECT_EQ(list_->GetItemText(row, 5), "320x180");
        EXPECT_EQ(list_->GetItemText(row, 6), "");
    }
    // On screen: the first pixels of the column (the list ends a little after its start).
    wxRect cell;
    ASSERT_TRUE(list_->GetSubItemRect(0, 5, cell));
    const wxRect visible = wxRect(list_->ClientToScreen(cell.GetPosition()), cell.GetSize())
                               .Intersect(rows->GetScreenRect());
    EXPECT_GT(DarkPixelsOnScreen(visible, dir_.path() / "shot.png"), 10)
        << "rect " << visible.x << "," << visible.width;
    Screenshot("resolution");
}

}  // namespace
}  // namespace vz
