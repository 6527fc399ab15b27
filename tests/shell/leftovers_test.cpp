#include "shell/leftovers.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "common/deletion_mark.h"
#include "common/summary_properties.h"
#include "library/playlist_file.h"
#include "platform/file_copy.h"
#include "platform/file_properties.h"
#include "platform/process.h"
#include "platform/settings_store.h"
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
    // Until the shell has run, descriptor 3 of the starting process may be another file.
    const fs::path held_fd = "/proc/" + std::to_string(holder->Pid()) + "/fd/3";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    while (fs::read_symlink(held_fd, ec) != held_elsewhere &&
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

// The names of the files made in the folder while write runs, as inotify reports them.
std::vector<std::string> NamesMadeDuring(const fs::path& folder,
                                         const std::function<void()>& write) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), IN_CREATE), 0);
    write();
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0) names.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(fd);
    return names;
}

TEST_F(Leftovers, TemporariesOfAKilledRunGoOnlyTheProgramsOwnAndOnlyClosedOnes) {
    // The temporary names that the settings store, the playlist writer and a copy into the
    // library really make; each renames its file into place, so a kill leaves the name behind.
    const fs::path settings = dir_ / "config";
    fs::create_directories(settings);
    SetSettingsFilePath(settings / "settings");
    ASSERT_TRUE(CreateSettingsKey({{"volume", "20"}}));
    const std::vector<std::string> settings_temporaries =
        NamesMadeDuring(settings, [] { ASSERT_TRUE(WriteSetting("volume", "50")); });
    SetSettingsFilePath({});
    const std::vector<std::string> playlist_temporaries = NamesMadeDuring(dir_.path(), [&] {
        ASSERT_TRUE(PlaylistAddFront(dir_ / "videos.xml", {"160x90/1.jpg", "1.mp4", "00:00:01"}));
    });
    File("Temp", "source");
    const std::vector<std::string> copy_temporaries = NamesMadeDuring(dir_ / "Videos", [&] {
        ASSERT_TRUE(CopyFileWithProgress(dir_ / "Temp" / "source", dir_ / "Videos" / "1.mp4", {}));
    });
    ASSERT_EQ(settings_temporaries.size(), 1u);
    ASSERT_EQ(playlist_temporaries.size(), 1u);
    ASSERT_EQ(copy_temporaries.size(), 1u);

    struct Case {
        std::string folder;  // under the test folder; "" is the program folder itself
        std::string name;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"config", settings_temporaries[0], true},
        {"", playlist_temporaries[0], true},
        {"Videos", copy_temporaries[0], true},
        {"", "profiles.xml.Zx9Yw8", true},  // the converter's profiles, saved as mkstemp names
        // Names that only look alike, or lie where the program makes no such temporary.
        {"config", "settings", false},
        {"config", ".settings.AbC12", false},
        {"config", ".settings.AbC1234", false},
        {"config", ".settings.Ab-123", false},
        {"config", ".vzcopy-AbC123", false},
        {"", "videos.xml", false},
        {"", "videos.xml.bak", false},
        {"", "profiles.xml", false},
        {"Videos", "profiles.xml.Zx9Yw8", false},
        {"", ".settings.AbC123", false},
        {"", ".vzcopy-AbC123", false},
        {"Videos", ".vzcopy-AbC123.mp4", false},
        {"Videos", "videos.xml.AbC123", false},
        {"Videos", "1.mp4", false},
    };
    for (const Case& c : cases) File(c.folder, c.name);
    // A copy still being written by someone: open, so it stays.
    const fs::path live = File("Videos", ".vzcopy-Live01");
    std::ifstream still_open(live);

    RemoveStaleTemporaries(dir_.path(), settings);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(dir_ / c.folder / c.name), !c.removed) << c.folder << "/" << c.name;
    EXPECT_TRUE(fs::exists(live));
    still_open.close();
    RemoveStaleTemporaries(dir_.path(), settings);
    EXPECT_FALSE(fs::exists(live));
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
