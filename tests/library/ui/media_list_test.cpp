// The media list and the playlist strip under Xvfb, filled from a Videos folder of clips made by
// ffmpeg, as the main window uses them.
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "common/summary_properties.h"
#include "library/images_indexes.h"
#include "library/library_refresh.h"
#include "library/playlist_file.h"
#include "library/thumbnails.h"
#include "library/ui/library_art.h"
#include "library/ui/library_image_list.h"
#include "library/ui/media_library_view.h"
#include "library/ui/scroller_movie.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "shell/movie_commands.h"
#include "tests/library/library_fixture.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using testing_support::Pump;
using testing_support::PumpUntil;

class MediaListTest : public LibraryFolderTest {
  protected:
    void SetUp() override {
        LibraryFolderTest::SetUp();
        SetMainThreadPoster(
            [](std::function<void()> task) { wxTheApp->CallAfter(std::move(task)); });
        frame_ = new wxFrame(nullptr, wxID_ANY, "library", wxPoint(0, 0), wxSize(888, 500));
        list_ = new wxListCtrl(frame_, 1009, wxPoint(0, 0), wxSize(800, 400),
                               wxLC_REPORT | wxLC_SINGLE_SEL);
        // The main window's widths: resolution, address and ID hidden.
        const int widths[] = {460, 120, 70, 55, 80, 0, 0, 0};
        for (int c = 0; c < 8; ++c)
            list_->InsertColumn(c, wxString::Format("c%d", c), wxLIST_FORMAT_LEFT, widths[c]);
        list_->EnableCheckBoxes(true);
        view_ = MediaLibraryView::Attach(list_);
        MediaLibraryView::Hooks hooks;
        hooks.start_top_row_timer = [this](int ms) { timer_starts_.push_back(ms); };
        hooks.get_selection_mark = [this] { return mark_; };
        hooks.set_selection_mark = [this](int row) { mark_ = row; };
        hooks.preview_row = [this](int row) { previews_.push_back(row); };
        view_->SetHooks(std::move(hooks));
        frame_->Show();
        Pump();
    }
    void TearDown() override {
        frame_->Destroy();
        Pump();
        SetMainThreadPoster(nullptr);
        LibraryFolderTest::TearDown();
    }
    // A refill on its own thread, as the main window starts it, until its timer is asked for.
    void Refill() {
        const size_t before = timer_starts_.size();
        std::thread(RefreshLibraryThread).detach();
        ASSERT_TRUE(PumpUntil([&] { return timer_starts_.size() > before; }, 60000));
    }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> cells;
        for (long i = 0; i < list_->GetItemCount(); ++i) cells.push_back(view_->Cell(i, column));
        return cells;
    }

    wxFrame* frame_ = nullptr;
    wxListCtrl* list_ = nullptr;
    MediaLibraryView* view_ = nullptr;
    std::vector<int> timer_starts_;
    std::vector<int> previews_;
    int mark_ = -1;
};

TEST_F(MediaListTest, RefillListsEveryFileWithItsTextsAndIconsNewestOnTop) {
    const fs::path older = AddToVideos("landscape", "1400000001.mp4");
    AddToVideos("portrait", "1400000002.mp4");
    AddToVideos("audio", "1400000003.wav");
    WriteSummaryProperty(older, "Landscape clip", "title");
    WriteSummaryProperty(older, "http://127.0.0.1/watch", "author");

    Refill();
    ASSERT_EQ(list_->GetItemCount(), 3);
    EXPECT_EQ(Column(7), (std::vector<std::string>{Program("Videos/1400000003.wav").string(),
                                                   Program("Videos/1400000002.mp4").string(),
                                                   older.string()}));
    // What the user sees in report view is the list's own text.
    EXPECT_EQ(list_->GetItemText(2, 0), "Landscape clip");
    EXPECT_EQ(list_->GetItemText(2, 1), wxString::FromUTF8(FormatVideoDate(1400000001)));
    EXPECT_EQ(list_->GetItemText(2, 3), "MP4");
    EXPECT_EQ(list_->GetItemText(2, 4), "00:00:04");
    EXPECT_EQ(view_->Cell(2, 5), "320x180");
    EXPECT_EQ(view_->Cell(2, 6), "http://127.0.0.1/watch");
    EXPECT_EQ(view_->Cell(1, 5), "180x320");
    EXPECT_EQ(list_->GetItemText(0, 0), "Unnamed media file");
    EXPECT_EQ(list_->GetItemText(0, 3), "WAV");
    EXPECT_EQ(view_->Cell(0, 5), "n/a");

    // One picture per file in each image list, each of the list's exact size.
    ASSERT_EQ(view_->LargeImages()->GetImageCount(), 3);
    ASSERT_EQ(view_->SmallImages()->GetImageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view_->LargeImages()->Picture(i).GetSize(), wxSize(32, 32));
        EXPECT_EQ(view_->SmallImages()->Picture(i).GetSize(), wxSize(16, 16));
    }
    EXPECT_EQ(FindImageIndex("1400000001"), 0);
    EXPECT_EQ(timer_starts_, (std::vector<int>{100}));

    // A second refill, also one racing with a third, adds nothing.
    std::thread(RefreshLibraryThread).detach();
    Refill();
    ASSERT_TRUE(PumpUntil([&] { return timer_starts_.size() == 3; }, 60000));
    EXPECT_EQ(list_->GetItemCount(), 3);
    EXPECT_EQ(view_->LargeImages()->GetImageCount(), 3);
}

TEST_F(MediaListTest, ViewSwitchesKeepRowsCellsChecksAndSelection) {
    view_->ApplyViewMode("icon");
    AddToVideos("landscape", "1400000001.mp4");
    AddToVideos("portrait", "1400000002.mp4");
    Refill();  // rows made in icon view
    ASSERT_EQ(list_->GetItemCount(), 2);
    EXPECT_TRUE(view_->InIconView());
    list_->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(view_->Cell(0, 5), "180x320");  // the view keeps what icon view drops

    view_->ApplyViewMode("report");
    list_->CheckItem(1, true);  // check boxes show in report view
    view_->ApplyViewMode("icon");
    view_->ApplyViewMode("report");
    EXPECT_FALSE(view_->InIconView());
    ASSERT_EQ(list_->GetItemCount(), 2);
    EXPECT_EQ(view_->Cell(0, 7), Program("Videos/1400000002.mp4").string());
    EXPECT_EQ(view_->Cell(1, 5), "320x180");
    // The zero-width columns hold no text in the list, which would draw bits of it.
    for (int column = 5; column <= 7; ++column)
        EXPECT_EQ(list_->GetItemText(1, column), "") << column;
    EXPECT_TRUE(list_->IsItemChecked(1));
    EXPECT_FALSE(list_->IsItemChecked(0));
    EXPECT_EQ(list_->GetItemState(1, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);

    view_->ApplyViewMode("tiles");  // not a view: nothing changes
    EXPECT_FALSE(view_->InIconView());
    view_->ApplyViewMode("icon");
    EXPECT_TRUE(view_->InIconView());
    EXPECT_EQ(view_->Cell(1, 7), Program("Videos/1400000001.mp4").string());
}

TEST_F(MediaListTest, FileBuiltWhileRunningAppearsAtTheTopOfListAndStrip) {
    auto* strip = new ScrollerMovie(frame_);
    strip->SetSize(0, 0, ScrollerMovie::kStageWidth, ScrollerMovie::kStageHeight);
    AddToVideos("landscape", "1400000001.mp4");
    Refill();
    ASSERT_EQ(list_->GetItemCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return strip->Entries().size() == 1; }));
    mark_ = 0;

    const fs::path built = AddToVideos("portrait", "1400000009.mp4");
    WriteSummaryProperty(built, "Just downloaded", "title");
    std::thread([built] { InsertVideoToTable(built, "DefaultVideo"); }).detach();
    ASSERT_TRUE(PumpUntil([&] { return list_->GetItemCount() == 2; }, 60000));
    EXPECT_EQ(list_->GetItemText(0, 0), "Just downloaded");
    EXPECT_EQ(view_->Cell(0, 5), "180x320");
    EXPECT_EQ(mark_, 1);  // the marked row moved down with the insertion
    EXPECT_EQ(timer_starts_.back(), 100);
    ASSERT_TRUE(PumpUntil([&] { return strip->Entries().size() == 2; }));
    EXPECT_EQ(strip->Entries()[0].video, "1400000009.mp4");

    // The same file once more keeps one row.
    std::thread([built] { InsertVideoToTable(built, "DefaultVideo"); }).detach();
    const size_t starts = timer_starts_.size();
    ASSERT_TRUE(PumpUntil([&] { return timer_starts_.size() > starts; }, 60000));
    EXPECT_EQ(list_->GetItemCount(), 2);
    EXPECT_EQ(view_->LargeImages()->GetImageCount(), view_->SmallImages()->GetImageCount());
}

TEST_F(MediaListTest, TopRowTimerSelectsMarksAndPreviewsInBothViews) {
    AddToVideos("landscape", "1400000001.mp4");
    AddToVideos("landscape", "1400000002.mp4");
    Refill();
    for (const char* mode : {"report", "icon"}) {
        list_->SetItemState(0, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        mark_ = -1;
        previews_.clear();
        view_->ApplyViewMode(mode);
        view_->OnTopRowTimer();
        EXPECT_EQ(list_->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED) << mode;
        EXPECT_EQ(mark_, 0) << mode;
        EXPECT_EQ(previews_, (std::vector<int>{0})) << mode;
    }
}

using Pick = std::function<bool(const wxImage&, int, int)>;

// A picture of the whole screen, as the X server gives it to ImageMagick's import.
wxImage Screen(const fs::path& shot) {
    wxImage image;
    if (RunProcess(ProcessSpec{{"import", "-window", "root", shot.string()}}).exit_status != 0)
        return image;
    EnsureImageHandlers();
    image.LoadFile(wxString(shot.string()), wxBITMAP_TYPE_PNG);
    return image;
}

// Pixels of a rectangle of the screen for which pick holds; -1 without a picture of the screen.
int PixelsIn(const wxImage& screen, const wxRect& on_screen, const Pick& pick) {
    if (!screen.IsOk()) return -1;
    const wxRect r = on_screen.Intersect(wxRect(screen.GetSize()));
    int count = 0;
    for (int y = r.y; y < r.GetBottom(); ++y)
        for (int x = r.x; x < r.GetRight(); ++x)
            if (pick(screen, x, y)) ++count;
    return count;
}

// Pixels of the window's area on screen for which pick holds.
int ScreenPixels(wxWindow* window, const fs::path& shot, const Pick& pick) {
    return PixelsIn(Screen(shot), window->GetScreenRect(), pick);
}

Pick Colour(int red, int green, int blue) {
    return [=](const wxImage& im, int x, int y) {
        return std::abs(im.GetRed(x, y) - red) < 60 && std::abs(im.GetGreen(x, y) - green) < 60 &&
               std::abs(im.GetBlue(x, y) - blue) < 60;
    };
}

// Writes a file's own icons, one colour each: 16x16 for the report view, 32x32 for the icon view.
void WriteIcons(const fs::path& program, const std::string& base, const wxColour& small,
                const wxColour& large) {
    fs::create_directories(program / "16x16");
    fs::create_directories(program / "32x32");
    wxImage s(16, 16), l(32, 32);
    s.SetRGB(wxRect(0, 0, 16, 16), small.Red(), small.Green(), small.Blue());
    l.SetRGB(wxRect(0, 0, 32, 32), large.Red(), large.Green(), large.Blue());
    ASSERT_TRUE(s.SaveFile((program / "16x16" / (base + ".bmp")).string(), wxBITMAP_TYPE_BMP));
    ASSERT_TRUE(l.SaveFile((program / "32x32" / (base + ".bmp")).string(), wxBITMAP_TYPE_BMP));
}

std::vector<LibraryRow> ClipRows(const fs::path& program, int count) {
    std::vector<LibraryRow> rows;
    for (int i = 0; i < count; ++i) {
        LibraryRow row;
        row.base = std::to_string(1400000000 + i);
        row.path = program / "Videos" / (row.base + ".mp4");
        row.title = "Clip " + std::to_string(i);
        rows.push_back(row);
    }
    return rows;
}

// Icons are read from their files when the list draws them, and only the lately drawn ones are
// held: a large library keeps a few bitmaps, not two per file. Files without icons share one
// default picture.
TEST_F(MediaListTest, IconsAreReadWhenDrawnAndFewAreHeld) {
    constexpr int kRows = 600;
    const std::vector<LibraryRow> rows = ClipRows(Program(""), kRows);
    // The top row (the last added) has its own icons: red in the report view, blue in the icon
    // view; so has the bottom row (green).
    WriteIcons(Program(""), rows.back().base, *wxRED, *wxBLUE);
    WriteIcons(Program(""), rows.front().base, *wxGREEN, *wxGREEN);
    view_->AddRefillRows(rows);
    EXPECT_EQ(view_->LargeImages()->GetImageCount(), kRows);
    EXPECT_EQ(view_->SmallImages()->GetImageCount(), kRows);
    EXPECT_EQ(view_->SmallImages()->HeldPictures(), 0u);

    const Pick reds = Colour(255, 0, 0), blues = Colour(0, 0, 255);
    // The list reads the pictures of the rows on screen when it paints them.
    list_->Refresh();
    ASSERT_TRUE(PumpUntil([&] { return view_->SmallImages()->HeldPictures() > 0; }, 20000));
    Pump(300);
    EXPECT_GE(ScreenPixels(list_, program_ / "shot.png", reds),
              200);  // the 16x16 icon of the top row
    EXPECT_LT(view_->SmallImages()->HeldPictures(), 100u);
    EXPECT_EQ(view_->LargeImages()->HeldPictures(), 0u);

    view_->ApplyViewMode("icon");
    list_->Refresh();
    ASSERT_TRUE(PumpUntil([&] { return view_->LargeImages()->HeldPictures() > 0; }, 20000));
    Pump(300);
    EXPECT_GE(ScreenPixels(list_, program_ / "shot.png", blues), 800);  // its 32x32 icon
    // Every picture once, as a scroll through the whole list would draw them.
    for (int i = 0; i < kRows; ++i) {
        view_->LargeImages()->Picture(i);
        view_->SmallImages()->Picture(i);
    }
    EXPECT_EQ(view_->LargeImages()->HeldPictures(), LibraryImageList::kHeldPictures);
    EXPECT_EQ(view_->SmallImages()->HeldPictures(), LibraryImageList::kHeldPictures);
    // A picture let go is read again when it is drawn again.
    const int bottom = FindImageIndex(rows.front().base);
    EXPECT_EQ(view_->SmallImages()->Picture(bottom).ConvertToImage().GetGreen(8, 8), 255);
    EXPECT_EQ(view_->SmallImages()->HeldPictures(), LibraryImageList::kHeldPictures);
    const int a = FindImageIndex(rows[1].base), b = FindImageIndex(rows[2].base);
    EXPECT_TRUE(view_->SmallImages()->Picture(a).IsSameAs(view_->SmallImages()->Picture(b)));
    EXPECT_EQ(view_->SmallImages()->Picture(a).GetSize(), wxSize(16, 16));
    EXPECT_EQ(view_->LargeImages()->Picture(a).GetSize(), wxSize(32, 32));
}

// The pictures drawn are looked up by each row's own entry when it is drawn: a row shows its own
// icons after a sort, after a delete above it and in the icon view.
TEST_F(MediaListTest, RowsShowTheirOwnIconsAfterSortDeleteAndInIconView) {
    const std::vector<LibraryRow> rows = ClipRows(Program(""), 30);
    const std::string top = rows.back().base, bottom = rows.front().base;
    WriteIcons(Program(""), top, *wxRED, *wxBLUE);
    WriteIcons(Program(""), bottom, *wxGREEN, wxColour(255, 255, 0));
    view_->AddRefillRows(rows);
    const Pick red = Colour(255, 0, 0), green = Colour(0, 255, 0), blue = Colour(0, 0, 255),
               yellow = Colour(255, 255, 0);
    auto row_of = [&](const std::string& base) {
        return view_->FindRowByPath(Program("Videos/" + base + ".mp4").string());
    };
    // Pixels of the row's area (the whole row) in a fresh picture of the screen.
    auto on_row = [&](long row, const Pick& pick) {
        list_->Refresh();
        Pump(300);
        wxRect r;
        if (row < 0 || !list_->GetItemRect(row, r, wxLIST_RECT_BOUNDS)) return -1;
        return PixelsIn(Screen(program_ / "shot.png"),
                        wxRect(list_->ClientToScreen(r.GetPosition()), r.GetSize()), pick);
    };
    ASSERT_EQ(row_of(top), 0);
    EXPECT_GE(on_row(0, red), 200);
    EXPECT_EQ(on_row(1, red), 0);
    // The bottom row's icon, read when it is scrolled to.
    ASSERT_EQ(row_of(bottom), 29);
    list_->EnsureVisible(29);
    EXPECT_GE(on_row(29, green), 200);

    // By title, ascending: "Clip 0" (the bottom file) comes first, "Clip 29" after "Clip 28".
    view_->SortRows(0, 2);
    ASSERT_EQ(row_of(bottom), 0);
    list_->EnsureVisible(0);
    EXPECT_GE(on_row(0, green), 200);
    list_->EnsureVisible(row_of(top));
    EXPECT_GE(on_row(row_of(top), red), 200);
    EXPECT_EQ(on_row(row_of(top) - 1, red), 0);

    // A delete above moves the row up with its icon.
    const long was = row_of(top);
    list_->DeleteItem(0);
    ASSERT_EQ(row_of(top), was - 1);
    EXPECT_GE(on_row(row_of(top), red), 200);
    EXPECT_EQ(on_row(was, red), 0);
    EXPECT_EQ(row_of(bottom), -1);

    view_->ApplyViewMode("icon");
    list_->EnsureVisible(row_of(top));
    EXPECT_GE(on_row(row_of(top), blue), 800);
    EXPECT_EQ(on_row(row_of(top), yellow), 0);
    EXPECT_EQ(on_row(row_of(top), red), 0);
}

class HostFrame : public wxFrame {
  public:
    HostFrame() : wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(888, 738)) {
        Bind(vzEVT_FLASH_CALL, [this](FlashCallEvent& e) { requests.push_back(e.GetRequest()); });
    }
    std::vector<std::string> requests;
};

TEST_F(MediaListTest, StripShowsThumbnailsNewestFirstAndSendsTheClickedPosition) {
    for (const char* base : {"1400000001", "1400000002", "1400000003"}) {
        const fs::path clip = AddToVideos("landscape", std::string(base) + ".mp4");
        MakeThumbnails(clip, base, "00:00:04.00");
    }
    auto* host = new HostFrame();
    host->Show();
    auto* strip = new ScrollerMovie(host);
    // Placed as the main window places it: the column shows right of the player.
    strip->SetSize(-406, 300, ScrollerMovie::kStageWidth, ScrollerMovie::kStageHeight);
    Pump();
    ASSERT_EQ(strip->Entries().size(), 3u);
    EXPECT_EQ(strip->Entries()[0].video, "1400000003.mp4");
    EXPECT_TRUE(strip->VisibleRect().Contains(strip->ThumbnailRect(0)));

    const wxRect second = strip->ThumbnailRect(1);
    for (wxEventType type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent e(type);
        e.SetPosition(second.GetPosition() + wxPoint(10, 10));
        e.SetEventObject(strip);
        strip->GetEventHandler()->ProcessEvent(e);
    }
    ASSERT_TRUE(PumpUntil([&] { return !host->requests.empty(); }));
    const std::string& request = host->requests[0];
    EXPECT_EQ(FindMovieCommand(request)->name, std::string_view("PlayListClick_"));
    EXPECT_EQ(ParsePlaylistIndex(request), 1);

    // A click beside the thumbnails sends nothing.
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(10, 10));
    strip->GetEventHandler()->ProcessEvent(up);
    Pump();
    EXPECT_EQ(host->requests.size(), 1u);

    // The strip follows the playlist file.
    PlaylistRemoveImage(PlaylistFilePath(), "1400000003");
    ReloadScroller();
    ASSERT_TRUE(PumpUntil([&] { return strip->Entries().size() == 2; }));
    host->Destroy();
    Pump();
}

}  // namespace
}  // namespace vz

namespace vz {
namespace {

// Rows with the given texts in one column, listed in this order; the path names the row.
std::vector<LibraryRow> SortRowsOf(int column, const std::vector<std::string>& texts) {
    std::vector<LibraryRow> rows;
    for (size_t i = 0; i < texts.size(); ++i) {
        LibraryRow row;
        row.path = "/v/" + std::to_string(i) + ".mp4";
        row.base = std::to_string(i);
        row.title = "t";
        row.date = "01.01.2015 00:00";
        row.size = "0.0 Mb";
        row.format = "MP4";
        row.duration = "00:00:04";
        std::string* cell[] = {&row.title, &row.date, &row.size, &row.format, &row.duration};
        *cell[column] = texts[i];
        rows.push_back(row);
    }
    std::reverse(rows.begin(), rows.end());  // each goes on top
    return rows;
}

// The list's sort crashed with a comparer that called equal rows unequal once it held more than
// 16 rows (a descending sort of 17 files imported within one minute). Every column, both ways.
TEST_F(MediaListTest, SortOfManyEqualRowsKeepsEveryRowAndTheSelection) {
    view_->AddRefillRows(SortRowsOf(0, std::vector<std::string>(40, "same")));
    ASSERT_EQ(list_->GetItemCount(), 40);
    list_->CheckItem(7, true);
    const std::string checked = view_->Cell(7, 7);
    list_->SetItemState(12, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    mark_ = 12;
    const std::string selected = view_->Cell(12, 7);
    for (int column = 0; column < 8; ++column) {
        for (int type = 1; type <= 4; ++type) {
            for (int sign : {1, -1}) {
                view_->SortRows(column, sign * type);
                ASSERT_EQ(list_->GetItemCount(), 40);
                const long row = view_->FindRowByPath(selected);
                EXPECT_EQ(list_->GetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED),
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                EXPECT_EQ(mark_, row);
                EXPECT_EQ(list_->GetSelectedItemCount(), 1);
                EXPECT_TRUE(list_->IsItemChecked(view_->FindRowByPath(checked)));
            }
        }
    }
    std::set<std::string> paths;
    for (const std::string& path : Column(7)) paths.insert(path);
    EXPECT_EQ(paths.size(), 40u);
}

TEST_F(MediaListTest, SortOrdersEachColumnByItsMeaning) {
    struct Case {
        int column;
        int parameter;
        std::vector<std::string> texts;
        std::vector<std::string> sorted;
    };
    const Case cases[] = {
        {0, 2, {"b", "Ä", "a", "é", "C"}, {"a", "b", "C", "Ä", "é"}},
        {0, -2, {"яблоко", "Арбуз", "Банан"}, {"яблоко", "Банан", "Арбуз"}},
        {1,
         3,
         {"Video Ttutorial", "02.01.2015 00:00", "31.12.2014 23:59", "01.02.2014 10:00"},
         {"01.02.2014 10:00", "31.12.2014 23:59", "02.01.2015 00:00", "Video Ttutorial"}},
        {1,
         -3,
         {"Video Ttutorial", "02.01.2015 00:00", "31.12.2014 23:59", "01.02.2014 10:00"},
         {"02.01.2015 00:00", "31.12.2014 23:59", "01.02.2014 10:00", "Video Ttutorial"}},
        {2,
         -4,
         {"9.5 Mb", "12.3 Mb", "0.0 Mb", "100.0 Mb"},
         {"100.0 Mb", "12.3 Mb", "9.5 Mb", "0.0 Mb"}},
        {4,
         3,
         {"n/a", "25:00:00", "00:00:59", "01:00:00"},
         {"00:00:59", "01:00:00", "25:00:00", "n/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "column " << c.column << " type " << c.parameter);
        list_->DeleteAllItems();
        view_->AddRefillRows(SortRowsOf(c.column, c.texts));
        view_->SortRows(c.column, c.parameter);
        EXPECT_EQ(Column(c.column), c.sorted);
    }
}

}  // namespace
}  // namespace vz
