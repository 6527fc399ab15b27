#include "shell/leftovers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/deletion_mark.h"
#include "common/summary_properties.h"
#include "platform/file_properties.h"
#include "platform/process.h"
#include "shell/startup.h"
#include "tests/support/temp_dir.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using vz::testing::TempDir;
using vz::testing::WriteFile;

class Leftovers : public ::testing::Test {
  protected:
    void SetUp() override { CreateProgramFolders(dir_.path()); }
    fs::path File(const std::string& folder, const std::string& name,
                  const std::string& content = "data") {
        fs::path p = dir_ / folder / name;
        WriteFile(p, content);
        return p;
    }
    TempDir dir_;
};

TEST_F(Leftovers, TempKeepsOnlyFilesInUse) {
    const fs::path closed = File("Temp", "1400000000_1");
    const fs::path held_here = File("Temp", "1400000000_2");
    const fs::path held_elsewhere = File("Temp", "1400000000_3");
    fs::create_directory(dir_ / "Temp" / "folder");
    File("Temp/folder", "inside");

    std::ifstream open_here(held_here);
    // Another program holding the file open, as an ffmpeg left running would.
    auto holder = ChildProcess::Start(
        {{"sh", "-c", "exec 3<\"$0\"; exec sleep 30", held_elsewhere.string()}});
    ASSERT_TRUE(holder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::exists("/proc/" + std::to_string(holder->Pid()) + "/fd/3") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(IsFileInUse(held_elsewhere));
    EXPECT_FALSE(IsFileInUse(closed));

    ClearLeftovers(dir_.path());
    EXPECT_FALSE(fs::exists(closed));
    EXPECT_TRUE(fs::exists(held_here));
    EXPECT_TRUE(fs::exists(held_elsewhere));
    EXPECT_TRUE(fs::exists(dir_ / "Temp" / "folder" / "inside"));  // folders are not entered

    holder->Stop(SIGTERM);
    holder->Wait();
    open_here.close();
    ClearLeftovers(dir_.path());
    EXPECT_FALSE(fs::exists(held_here));
    EXPECT_FALSE(fs::exists(held_elsewhere));
}

TEST_F(Leftovers, ScreensAndDragCopiesAreEmptiedRecordingsStay) {
    // A recording still in TempRecords was never imported: the recordings monitor takes it.
    const fs::path rec = File("TempRecords", "1400000000.avi");
    const fs::path shot = File("Screens", "1400000000.bmp");
    std::ifstream still_open(shot);  // even a file in use goes here
    const fs::path dragged = File("TempExport", "Song.MP4");
    fs::create_directory(dir_ / "Screens" / "keep");
    ClearLeftovers(dir_.path());
    EXPECT_TRUE(fs::exists(rec));
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_FALSE(fs::exists(dragged));
    EXPECT_TRUE(fs::is_directory(dir_ / "Screens" / "keep"));
}

TEST_F(Leftovers, VideosLoseOnlyFilesMarkedByTheProgramsDelete) {
    if (!vz::testing::KeepsUserAttributes(dir_ / "Videos"))
        GTEST_SKIP() << "no user extended attributes here";
    struct Case {
        const char* name;
        const char* title;  // nullptr: no title at all
        bool marked_by_delete;
        bool survives;
    };
    const Case cases[] = {
        {"1.mp4", nullptr, false, true},
        {"2.mp4", "Holiday", false, true},
        {"3.mp4", "inordertodelete", false, true},             // the mark is case-sensitive
        {"4.mp4", nullptr, true, false},                       // deleted by the user
        {"5.mp4", "old title InOrderToDelete", false, false},  // as an older version wrote it
        // A page title or rename that holds the mark is stored without it: the file stays.
        {"6.mp4", "Watch InOrderToDelete now", false, true},
        {"7.mp4", "InOrderInOrderToDeleteToDelete", false, true},
    };
    for (const Case& c : cases) {
        const fs::path file = File("Videos", c.name);
        if (c.marked_by_delete) {
            ASSERT_TRUE(MarkFileForDeletion(file));
        } else if (c.title && std::string(c.name) == "5.mp4") {
            ASSERT_TRUE(WriteFileProperty(file, "title", c.title));
        } else if (c.title) {
            ASSERT_TRUE(WriteSummaryProperty(file, c.title, "title"));
        }
    }
    EXPECT_EQ(ReadFileProperty(dir_ / "Videos" / "6.mp4", "title"), "Watch  now");
    ClearLeftovers(dir_.path());
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(dir_ / "Videos" / c.name), c.survives) << c.name;
}

// A missing folder stops nothing: the folders that exist are still cleared, and none is made.
TEST(LeftoversMissing, FoldersThatDoNotExistAreSkipped) {
    TempDir dir;
    fs::create_directories(dir / "Screens");
    std::ofstream(dir / "Screens" / "shot.png") << "x";
    ClearLeftovers(dir.path());
    EXPECT_FALSE(fs::exists(dir / "Screens" / "shot.png"));
    for (const char* name : {"Temp", "TempRecords", "Videos"}) EXPECT_FALSE(fs::exists(dir / name));

    ClearLeftovers(dir / "no-such-folder");
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

}  // namespace
}  // namespace vz
