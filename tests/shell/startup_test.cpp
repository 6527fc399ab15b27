/*
 * Checks the startup steps. The playlist file is created only when it is missing, and the
 * program's subfolders are created without disturbing existing ones. The /min switch is
 * recognised, and the installer stores the full list of values. StartupTest gives each test its
 * own folder under the system temp directory and removes it afterwards. The case that needs a
 * folder it cannot write to runs through RunUnprivileged in a TempDir of its own.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "common/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id plus the test name keeps separate tests and concurrent runs out of each
        // other's folders. The remove_all below clears anything left there by an earlier run.
        dir_ = fs::temp_directory_path() /
               ("vz_startup_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Restores 0755 on the folder before removing it, so remove_all can reach the folder's
    // contents even if a test took those permissions away.
    void TearDown() override {
        ::chmod(dir_.c_str(), 0755);
        fs::remove_all(dir_);
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(StartupTest, MissingPlaylistIsCreatedWithExactlyTheEmptySlideshow) {
    const fs::path file = dir_ / "videos.xml";
    EXPECT_TRUE(EnsurePlaylistFile(file));
    EXPECT_EQ(Read(file), "<slideshow />");
    // 13 is the exact length of "<slideshow />", so nothing else, not even a trailing newline, was
    // written.
    EXPECT_EQ(fs::file_size(file), 13u);
}

TEST_F(StartupTest, ExistingPlaylistIsNeverRewritten) {
    const fs::path file = dir_ / "videos.xml";
    const std::string playlist = "<slideshow><photo video=\"1.mp4\"/></slideshow>";
    std::ofstream(file, std::ios::binary) << playlist;
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ::sleep(0);
    EXPECT_TRUE(EnsurePlaylistFile(file));
    EXPECT_EQ(Read(file), playlist);
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // An unchanged inode and an unchanged modification time show that the file was neither
    // replaced nor written to, not just that its text still matches.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // An empty file of that name is the user's too: it stays empty.
    const fs::path empty = dir_ / "empty.xml";
    std::ofstream(empty).close();
    EXPECT_TRUE(EnsurePlaylistFile(empty));
    EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST_F(StartupTest, PlaylistThatCannotBeCreatedIsReported) {
    // Running unprivileged matters because a privileged user could still write into a 0555 folder.
    // Here the call must return false and leave no file behind.
    vz::testing::RunUnprivileged([] {
        vz::testing::TempDir dir;
        ::chmod(dir.path().c_str(), 0555);
        EXPECT_FALSE(EnsurePlaylistFile(dir / "videos.xml"));
        EXPECT_FALSE(fs::exists(dir / "videos.xml"));
    });
}

TEST_F(StartupTest, ProgramFoldersAreCreatedAndExistingOnesKept) {
    fs::create_directory(dir_ / "Videos");
    std::ofstream(dir_ / "Videos" / "1.mp4") << "x";
    // The file placed inside Videos beforehand must survive, so creating the folders does not
    // empty or replace ones that already exist.
    CreateProgramFolders(dir_);
    for (const char* name : kProgramSubfolders) EXPECT_TRUE(fs::is_directory(dir_ / name)) << name;
    EXPECT_TRUE(fs::exists(dir_ / "Videos" / "1.mp4"));
}

// Only an argument after the program path that equals "/min" exactly counts. Prefixes, longer
// words, paths containing "min", other letter case, and an empty list all give false.
TEST(MinimizedSwitch, IsOneArgumentEqualToSlashMin) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"/opt/Vezudidirez"}, false},
        {{"/opt/Vezudidirez", "/min"}, true},
        {{"/opt/Vezudidirez", "x", "/min"}, true},
        {{"/min/Vezudidirez"}, false},  // the program path is not an argument
        {{"/opt/Vezudidirez", "/mine"}, false},
        {{"/opt/Vezudidirez", "/home/u/min"}, false},
        {{"/opt/Vezudidirez", "/min/videos"}, false},  // a path that starts with "/min"
        {{"/opt/Vezudidirez", "/MIN"}, false},
        {{}, false},
    };
    for (const auto& [args, expected] : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(HasMinimizedSwitch(args), expected) << joined;
    }
}

// The installer's list is SettingsDefaults plus three more values, with no name repeated. The
// first-start entries and a few defaults are checked by their exact stored text.
TEST(InstallerSettings, EveryDefaultAndTheFirstStartValues) {
    const auto values = InstallerSettingsValues();
    std::map<std::string, std::string> stored(values.begin(), values.end());
    EXPECT_EQ(stored.size(), values.size());  // no value twice
    for (const auto& [name, value] : SettingsDefaults()) EXPECT_EQ(stored[name], value) << name;
    EXPECT_EQ(stored["firstrun"], "true");
    EXPECT_EQ(stored["window"], "NotSet");
    EXPECT_EQ(stored["tableview"], "report");
    EXPECT_EQ(stored["youtube"], "34");
    EXPECT_EQ(stored["showmessage"], "true");
    EXPECT_EQ(stored["volume"], "100");
    EXPECT_EQ(values.size(), SettingsDefaults().size() + 3);
}

}  // namespace
}  // namespace vz
