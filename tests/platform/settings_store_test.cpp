/*
 * Tests the settings store, a line-based file of name=value pairs. Its path follows
 * XDG_CONFIG_HOME, then HOME, unless SetSettingsFilePath overrides it. The fixture points the
 * store at a file in a fresh temporary folder that does not exist yet, and clears the override
 * afterwards. Reads must tolerate hand-written files. Writes must refuse text that would break
 * lines, never create a missing file, and keep unknown lines, permissions and symbolic links.
 * Writes must also replace the whole file so that concurrent readers and a full disk never leave a
 * torn or partial file.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/support/private_mount.h"
#include "tests/support/temp_dir.h"

namespace vz {
namespace {

using vz::testing::ReadFile;
using vz::testing::TempDir;
using vz::testing::WriteFile;
namespace fs = std::filesystem;

// Restores an environment variable when the test ends.
class EnvGuard {
  public:
    // Saves the value at construction; a variable that was unset stays nullopt, so the destructor
    // unsets it rather than setting it to an empty string.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) old_ = value;
    }
    // Runs even when an expectation fails mid-test, so HOME and XDG_CONFIG_HOME are back to their
    // old values for later tests in the same process.
    ~EnvGuard() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Null unsets the variable, which differs from an empty value; the path cases need both, as
    // unset and empty XDG_CONFIG_HOME each fall back to HOME.
    void Set(const char* value) {
        if (value) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class SettingsStore : public ::testing::Test {
  protected:
    void SetUp() override { SetSettingsFilePath(path_); }
    // An empty path removes the override, so the next test or default lookup does not see this
    // test's file.
    void TearDown() override { SetSettingsFilePath({}); }

    TempDir dir_;
    // Declared after dir_ so that dir_ is already built when this initializer uses it.
    fs::path path_ = dir_ / "settings";
};

TEST(SettingsPath, FollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An absolute XDG_CONFIG_HOME is used as given; unset, empty or relative values all fall back
    // to HOME, e.g. "relative/cfg" with HOME=/home/u gives /home/u/.config/Vezudidirez/settings.
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/Vezudidirez/settings"},
        {nullptr, "/home/u", "/home/u/.config/Vezudidirez/settings"},
        {"", "/home/u", "/home/u/.config/Vezudidirez/settings"},
        {"relative/cfg", "/home/u", "/home/u/.config/Vezudidirez/settings"},
    };
    EnvGuard xdg("XDG_CONFIG_HOME");
    EnvGuard home("HOME");
    // Clears any override so that SettingsFilePath must follow the same environment lookup as
    // DefaultSettingsFilePath.
    SetSettingsFilePath({});
    for (const Case& c : cases) {
        xdg.Set(c.xdg);
        home.Set(c.home);
        EXPECT_EQ(DefaultSettingsFilePath(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(SettingsFilePath(), fs::path(c.expected));
    }
}

TEST_F(SettingsStore, MissingKeyReadsEmptyAndIsNeverCreatedByWrites) {
    EXPECT_FALSE(SettingsKeyExists());
    EXPECT_EQ(ReadSetting("volume"), "");
    // A write to a missing file fails and creates neither the file nor anything else in the
    // folder; only CreateSettingsKey makes the file.
    EXPECT_FALSE(WriteSetting("volume", "100"));
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(SettingsStore, CreateKeyMakesFoldersOnceAndKeepsAnExistingKey) {
    fs::path nested = dir_ / "config" / "Vezudidirez" / "settings";
    SetSettingsFilePath(nested);
    // The config/Vezudidirez folders do not exist yet; creation makes them owner-only (0700) and
    // writes the pairs in the order given.
    ASSERT_TRUE(CreateSettingsKey({{"youtube", "34"}, {"firstrun", "true"}, {"volume", "100"}}));
    EXPECT_TRUE(SettingsKeyExists());
    EXPECT_EQ(ReadFile(nested), "youtube=34\nfirstrun=true\nvolume=100\n");
    EXPECT_EQ(fs::status(nested.parent_path()).permissions(), fs::perms::owner_all);

    ASSERT_TRUE(WriteSetting("volume", "40"));
    // On an existing file creation still reports success but keeps the stored values, so volume
    // stays 40 rather than going back to 100.
    EXPECT_TRUE(CreateSettingsKey({{"volume", "100"}}));
    EXPECT_EQ(ReadSetting("volume"), "40");
    EXPECT_EQ(ReadSetting("firstrun"), "true");
}

TEST_F(SettingsStore, CreateKeyRefusesLineBreaksAndWritesNothing) {
    // One bad value anywhere fails the whole call before anything is written.
    EXPECT_FALSE(CreateSettingsKey({{"youtube", "34"}, {"window", "1\nvolume=0"}}));
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(SettingsStore, ReadsValuesFromHandWrittenFile) {
    WriteFile(path_,
              "youtube=34\r\n"
              "window=800x600:10;20\n"
              "no equals sign here\n"
              "=orphan\n"
              "\n"
              "title=a=b==c\n"
              "empty=\n"
              "volume2=7\n"
              "name=Видео ✓ 日本\n"
              "dup=first\n"
              "dup=second\n"
              "last=no newline");
    // "volume" reads empty because only "volume2" is stored, and the first "dup" line wins.
    // Neither the line without '=' nor "=orphan" yields a value for its text or for the empty
    // name.
    const std::pair<const char*, const char*> cases[] = {
        {"youtube", "34"},  // CR of a CRLF line is not part of the value
        {"window", "800x600:10;20"},
        {"title", "a=b==c"},  // only the first '=' separates
        {"empty", ""},
        {"volume", ""},  // a longer name is another value
        {"name", "Видео ✓ 日本"},
        {"dup", "first"},
        {"last", "no newline"},
        {"no equals sign here", ""},
        {"", ""},
        {"missing", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(ReadSetting(name), expected) << name;
}

TEST_F(SettingsStore, WriteRoundTripsValuesAndKeepsOtherLines) {
    const std::string original = "# kept as is\nyoutube=34\nbroken line\nvolume=100\n";
    WriteFile(path_, original);
    // Each value is written and read back in turn; the last one, "true", is what stays, appended
    // at the end because "window" was not in the file.
    const std::string values[] = {"", "a=b", "  spaced  ", "Видео ✓", "C:\\path\\x", "true"};
    for (const std::string& value : values) {
        ASSERT_TRUE(WriteSetting("window", value)) << value;
        EXPECT_EQ(ReadSetting("window"), value);
    }
    ASSERT_TRUE(WriteSetting("youtube", "22"));
    // Comments and broken lines stay where they were, youtube is replaced in place, and the new
    // name goes after everything else.
    EXPECT_EQ(ReadFile(path_), "# kept as is\nyoutube=22\nbroken line\nvolume=100\nwindow=true\n");
}

TEST_F(SettingsStore, WriteMergesDuplicatesIntoTheFirstLine) {
    WriteFile(path_, "dup=1\nother=x\ndup=2\n");
    ASSERT_TRUE(WriteSetting("dup", "3"));
    // The first "dup" line takes the new value and the later duplicate line is dropped.
    EXPECT_EQ(ReadFile(path_), "dup=3\nother=x\n");
}

TEST_F(SettingsStore, WriteRefusesTextThatWouldBreakLines) {
    const std::string original = "volume=100\n";
    WriteFile(path_, original);
    // Refused: a newline or CR in the value, and a newline, '=' or nothing at all as the name;
    // after every refusal the file is byte-for-byte unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"volume", "1\nyoutube=22"},
        {"volume", "1\r"},
        {"vol\nume", "1"},
        {"vol=ume", "1"},
        {"", "1"},
    };
    for (const auto& [name, value] : cases) EXPECT_FALSE(WriteSetting(name, value)) << name;
    EXPECT_EQ(ReadFile(path_), original);
}

TEST_F(SettingsStore, WriteKeepsPermissionsAndLeavesNoTemporaryFile) {
    WriteFile(path_, "volume=100\n");
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteSetting("volume", "50"));
    EXPECT_EQ(fs::status(path_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the settings file is left in the folder, so whatever temporary file the rewrite used is
    // gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsStore, WriteThroughSymbolicLinkUpdatesTheTarget) {
    fs::path target = dir_ / "real-settings";
    WriteFile(target, "volume=100\n");
    fs::create_symlink(target, path_);
    ASSERT_TRUE(WriteSetting("volume", "70"));
    // The link itself survives the rewrite and the new text lands in the file it points to.
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(ReadFile(target), "volume=70\n");
}

TEST_F(SettingsStore, ConcurrentWritersLoseNothingAndReadersNeverSeeHalfAFile) {
    ASSERT_TRUE(CreateSettingsKey({{"firstrun", "true"}}));
    // Eight writers each store 40 values under their own name, t0 to t7, while one reader polls
    // the file.
    constexpr int kThreads = 8;
    constexpr int kWrites = 40;
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::atomic<int> failed{0};

    // Every snapshot must be whole lines of known values, and "firstrun" must never vanish.
    std::thread reader([&] {
        while (writing) {
            std::string text = ReadFile(path_);
            // Each snapshot must end in a newline and still hold firstrun=true; any miss counts as
            // torn.
            if (text.empty() || text.back() != '\n' || ReadSetting("firstrun") != "true") ++torn;
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                // Any line that is neither firstrun= nor one of the writers' t lines counts as
                // torn.
                if (line.rfind("firstrun=", 0) != 0 && line.rfind("t", 0) != 0) ++torn;
            }
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                if (!WriteSetting("t" + std::to_string(t), "value " + std::to_string(i))) ++failed;
            }
        });
    }
    for (std::thread& w : writers) w.join();
    // The reader stops only after all writers joined, so it watches the whole run.
    writing = false;
    reader.join();

    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
    for (int t = 0; t < kThreads; ++t) {
        // Each name must hold its last write, "value 39" (kWrites - 1), so no write was lost to
        // another thread's rewrite.
        EXPECT_EQ(ReadSetting("t" + std::to_string(t)), "value " + std::to_string(kWrites - 1));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsStore, SeveralValuesAreStoredInOneRewriteOrNotAtAll) {
    WriteFile(path_, "youtube=34\n# kept\nvolume=100\ndup=1\ndup=2\n");
    ASSERT_TRUE(
        WriteSettings({{"volume", "50"}, {"aspect", "false"}, {"dup", "3"}, {"aspect", "true"}}));
    EXPECT_EQ(ReadFile(path_), "youtube=34\n# kept\nvolume=50\ndup=3\naspect=true\n");

    // One refused value refuses them all.
    const std::string before = ReadFile(path_);
    // The line break in "window" refuses the whole batch, so volume keeps 50.
    EXPECT_FALSE(WriteSettings({{"volume", "60"}, {"window", "1\nvolume=0"}}));
    EXPECT_EQ(ReadFile(path_), before);
    SetSettingsFilePath(dir_ / "missing");
    // Against a missing file the batch fails and does not create it.
    EXPECT_FALSE(WriteSettings({{"volume", "60"}}));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// On a real full disk nothing is stored, the old file stays whole and no temporary file is left.
TEST_F(SettingsStore, AFullDiskStoresNothingAndKeepsTheOldFile) {
    const fs::path disk = dir_ / "disk";
    fs::create_directories(disk);
    const fs::path settings = disk / "settings";
    std::string skip;
    bool refused = false, wrote_after_free = false;
    std::string text_when_full, text_after_free;
    std::vector<std::string> names_when_full;
    // The mount namespace belongs to this thread alone.
    std::thread inside([&] {
        // Mounts a 64 kB tmpfs over disk; if that is not possible, the reason is stored and the
        // test is skipped after the join.
        testing::SmallTmpfs tmpfs(disk, "64k");
        if (!tmpfs.Ok()) {
            skip = tmpfs.Error();
            return;
        }
        SetSettingsFilePath(settings);
        // Fill leaves a ".filler" file taking the remaining space, which is why the folder listing
        // expects it beside settings.
        if (!CreateSettingsKey({{"youtube", "34"}, {"volume", "100"}}) || !tmpfs.Fill()) {
            skip = "could not fill the disk";
            return;
        }
        refused = !WriteSettings({{"volume", "50"}, {"youtube", "22"}});
        text_when_full = ReadFile(settings);
        for (const auto& entry : fs::directory_iterator(disk))
            names_when_full.push_back(entry.path().filename().string());
        // Once space is freed the same batch succeeds, so the earlier failure came from the full
        // disk alone.
        tmpfs.Free();
        wrote_after_free = WriteSettings({{"volume", "50"}, {"youtube", "22"}});
        text_after_free = ReadFile(settings);
    });
    inside.join();
    // GTEST_SKIP only ends the function it is called in, so the skip is reported here in the test
    // body after the thread ended.
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_TRUE(refused);
    EXPECT_EQ(text_when_full, "youtube=34\nvolume=100\n");
    std::sort(names_when_full.begin(), names_when_full.end());
    EXPECT_EQ(names_when_full, (std::vector<std::string>{".filler", "settings"}));
    EXPECT_TRUE(wrote_after_free);
    EXPECT_EQ(text_after_free, "youtube=22\nvolume=50\n");
}

}  // namespace
}  // namespace vz
