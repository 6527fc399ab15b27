// The refresh worker and the insertion of a new file, seen through a recording view.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "common/deletion_mark.h"
#include "common/summary_properties.h"
#include "library/library_refresh.h"
#include "library/playlist_file.h"
#include "library/thumbnails.h"
#include "tests/library/library_fixture.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

struct RecordingView : LibraryView {
    std::vector<std::string> events;  // "row <name>", "finished", "inserted <name>"
    void AddRefillRows(std::vector<LibraryRow> rows) override {
        for (const LibraryRow& r : rows) events.push_back("row " + r.path.filename().string());
    }
    void RefillFinished() override { events.push_back("finished"); }
    void AddInsertedRow(LibraryRow row) override {
        events.push_back("inserted " + row.path.filename().string() + " " + row.resolution);
    }
};

class RefreshTest : public LibraryFolderTest {
  protected:
    void SetUp() override {
        LibraryFolderTest::SetUp();
        SetLibraryView(&view_);
    }
    void TearDown() override {
        LibraryFolderTest::TearDown();
        SetLibraryView(nullptr);
    }
    // Runs a refill on its own thread; fails instead of hanging.
    void Refill() {
        auto done = std::async(std::launch::async, RefreshLibraryThread);
        ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        RunPostedTasks();
    }
    RecordingView view_;
};

TEST_F(RefreshTest, RowsInNameOrderThenFinishedFifoAndFoldersSkipped) {
    AddToVideos("landscape", "1400000002.mp4");
    AddToVideos("portrait", "1400000001.mp4");
    const fs::path hidden = AddToVideos("landscape", "1400000003.mp4");
    MarkFileForDeletion(hidden);
    ASSERT_EQ(::mkfifo(Program("Videos/1400000004.mp4").c_str(), 0600), 0);
    fs::create_directory(Program("Videos/1400000005.mp4"));

    Refill();
    EXPECT_EQ(view_.events,
              (std::vector<std::string>{"row 1400000001.mp4", "row 1400000002.mp4", "finished"}));
    // Pictures were made for the listed files only, and the newest entry is first.
    const auto entries = ReadPlaylist(PlaylistFilePath());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].video, "1400000002.mp4");
    EXPECT_FALSE(fs::exists(Program("160x90/1400000003.jpg")));
}

TEST_F(RefreshTest, SecondRefillMakesNothingAgain) {
    AddToVideos("landscape", "1400000001.mp4");
    Refill();
    const auto stamp = fs::last_write_time(Program("32x32/1400000001.bmp"));
    view_.events.clear();
    Refill();
    EXPECT_EQ(view_.events, (std::vector<std::string>{"row 1400000001.mp4", "finished"}));
    EXPECT_EQ(fs::last_write_time(Program("32x32/1400000001.bmp")), stamp);
    EXPECT_EQ(ReadPlaylist(PlaylistFilePath()).size(), 1u);
}

TEST_F(RefreshTest, InsertedFileReachesTheViewWithItsProbe) {
    const fs::path file = AddToVideos("portrait", "1400000009.mp4");
    InsertVideoToTable(file, "DefaultVideo");
    RunPostedTasks();
    EXPECT_EQ(view_.events, (std::vector<std::string>{"inserted 1400000009.mp4 180x320"}));
}

TEST_F(RefreshTest, WithoutAViewRowsAreDropped) {
    SetLibraryView(nullptr);
    AddToVideos("landscape", "1400000001.mp4");
    Refill();
    EXPECT_TRUE(view_.events.empty());
}

// Files are read and pictured several at a time, yet rows and playlist entries come in reading
// order; a playlist that does not load starts again from the files that had their pictures
// before the refill, and from none that the refill pictures later.
TEST_F(RefreshTest, ManyFilesKeepTheOrderOfOneAfterTheOther) {
    std::vector<std::string> expected_rows;
    for (int i = 10; i < 30; ++i) {
        const std::string name = "14000000" + std::to_string(i) + (i == 13 ? ".wav" : ".mp4");
        AddToVideos(i == 13 ? "audio" : i % 2 ? "portrait" : "landscape", name);
        expected_rows.push_back("row " + name);
    }
    expected_rows.push_back("finished");
    // One file has its thumbnail already; the playlist is cut off.
    program_.Write("160x90/1400000020.jpg", "an earlier thumbnail");
    program_.Write("videos.xml", "<slideshow><photo image=\"160x90/14");

    Refill();
    EXPECT_EQ(view_.events, expected_rows);
    // Newest first: the files pictured now in reverse reading order, then the first one's
    // fresh start: the file that had its thumbnail before.
    std::vector<std::string> expected_entries;
    for (int i = 29; i >= 10; --i)
        if (i != 13 && i != 20) expected_entries.push_back("14000000" + std::to_string(i) + ".mp4");
    expected_entries.push_back("1400000020.mp4");
    std::vector<std::string> entries;
    for (const PlaylistEntry& e : ReadPlaylist(PlaylistFilePath())) entries.push_back(e.video);
    EXPECT_EQ(entries, expected_entries);
}

}  // namespace
}  // namespace vz
