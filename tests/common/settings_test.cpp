/*
 * Tests settings text parsing, the settings table and its defaults, loading a settings file into
 * atomic globals, and the folder globals. Flags count only when the text is exactly "true", unless
 * read with the case-insensitive reader, and numbers are parsed leniently and held within int.
 * SettingsStoreTest points the store at a file in a per-test folder, and each load fills the
 * globals from that file. Two loaders share the file, and each global is filled by only one of
 * them: LoadSettingsGlobals for main-window values, LoadConverterSettingsGlobals for the rest. The
 * globals belong to the process, so values set by one test are still there in later tests unless
 * reloaded.
 */
#include "common/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "common/globals.h"
#include "platform/settings_store.h"

namespace fs = std::filesystem;

namespace vz {
namespace {

TEST(SettingsText, FlagsAndNumbers) {
    // Flags need the exact text "true": no trimming, no other case, and neither "1" nor "yes".
    EXPECT_TRUE(IsSettingTrue("true"));
    for (const char* s : {"True", "TRUE", " true", "true ", "1", "yes", "", "false"})
        EXPECT_FALSE(IsSettingTrue(s)) << s;
    for (const char* s : {"true", "True", "TRUE", "tRuE"})
        EXPECT_TRUE(IsSettingTrueIgnoringCase(s)) << s;
    for (const char* s : {"", "false", "truee", " true", "1"})
        EXPECT_FALSE(IsSettingTrueIgnoringCase(s)) << s;

    const struct {
        const char* text;
        int value;
    } numbers[] = {{"50", 50},
                   {"", 0},
                   {"abc", 0},
                   {"12abc", 12},
                   {" 7", 7},
                   {"-5", -5},
                   {"+9", 9},
                   {"99999999999999", 2147483647},
                   {"-99999999999999", -2147483647 - 1}};
    for (const auto& n : numbers) EXPECT_EQ(SettingNumber(n.text), n.value) << n.text;
}

TEST(SettingsDefaults, DialogDefaults) {
    // Names and dialog controls must each be unique across the table, and FindSetting must return
    // the table's own row.
    std::set<std::string> names;
    std::set<int> controls;
    for (const Setting& row : SettingsTable()) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(names.insert(std::string(row.name)).second);
        EXPECT_TRUE(controls.insert(row.control).second);
        EXPECT_EQ(FindSetting(row.name), &row);
        if (row.rule == SettingRule::Number) {
            // A numeric default must lie within the row's own min and max.
            const int value = SettingNumber(row.default_value);
            EXPECT_TRUE(value >= row.min && value <= row.max) << value;
        } else if (row.rule != SettingRule::QualityCode) {
            // Quality-code rows hold a code such as "34"; every other non-number row must default
            // to "true" or "false".
            EXPECT_TRUE(row.default_value == "true" || row.default_value == "false");
        }
        // A loaded row has somewhere to load into.
        if (row.load != SettingLoad::None) {
            // A row that is loaded needs a flag or number target, unless it is the quality code,
            // which is read through YoutubeQuality.
            EXPECT_TRUE(row.flag || row.number || row.rule == SettingRule::QualityCode);
        }
    }
    EXPECT_EQ(FindSetting("window"), nullptr);

    const auto stored = SettingsDefaults();
    const std::map<std::string, std::string> defaults(stored.begin(), stored.end());
    const std::pair<const char*, const char*> expected[] = {
        {"youtube", "34"},
        {"downloadhttp", "true"},
        {"quicktime", "false"},
        {"threegpp", "false"},
        {"namingdepth", "50"},
        {"showmessage", "true"},
        {"showdialogs", "true"},
        {"aspect", "true"},
        {"amplifier", "false"},
        {"volume", "100"},
        {"restoremainwindow", "true"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(defaults.at(name), value) << name;
    // These names must have no stored default at all.
    for (const char* none : {"tableview", "window", "firstrun"})
        EXPECT_EQ(defaults.count(none), 0u);
}

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vz_settings_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Every store read and write in these tests goes to this per-test file; TearDown resets
        // the path to empty.
        SetSettingsFilePath(dir_ / "settings");
    }
    void TearDown() override {
        SetSettingsFilePath({});
        fs::remove_all(dir_);
    }
    // Each call replaces the whole file.
    void WriteFile(const std::string& text) { std::ofstream(dir_ / "settings") << text; }
    fs::path dir_;
};

TEST_F(SettingsStoreTest, StartValuesBeforeLoading) {
    // Before the main window loads anything: all false, depth 0, quality "82".
    EXPECT_FALSE(g_bDownloadHttp);
    EXPECT_FALSE(g_bRestoreMainWindow);
    EXPECT_EQ(g_nNamingDepth, 0);
    EXPECT_EQ(YoutubeQuality(), "82");
    EXPECT_FALSE(g_bMonitoringEnabled);
}

TEST_F(SettingsStoreTest, EachValueLoadsIntoItsOwnGlobal) {
    // One value "true" (or 42) at a time, every other one "false" (or 0): exactly the global of
    // that value changes, and only in the load of its reader.
    struct Global {
        const char* name;
        std::atomic<bool>* flag;
        std::atomic<int>* number;
        bool main_window;
    };
    const Global globals[] = {
        {"downloadhttp", &g_bDownloadHttp, nullptr, true},
        {"accelerator", &g_bAccelerator, nullptr, true},
        {"repairvideos", &g_bRepairVideos, nullptr, true},
        {"namingvideos", &g_bNamingVideos, nullptr, true},
        {"mp4", &g_bCatchMp4, nullptr, true},
        {"x_flv", &g_bCatchFlv, nullptr, true},
        {"webm", &g_bCatchWebm, nullptr, true},
        {"quicktime", &g_bCatchQuicktime, nullptr, true},
        {"x_m4v", &g_bCatchM4v, nullptr, true},
        {"mpeg", &g_bCatchMpeg, nullptr, true},
        {"x_matroska", &g_bCatchMatroska, nullptr, true},
        {"x_ms_wmv", &g_bCatchWmv, nullptr, true},
        {"threegpp", &g_bCatch3gpp, nullptr, true},
        {"x_msvideo", &g_bCatchAvi, nullptr, true},
        {"ogg", &g_bCatchOgg, nullptr, true},
        {"draganddrop", &g_bDragAndDrop, nullptr, true},
        {"restoremainwindow", &g_bRestoreMainWindow, nullptr, true},
        {"aspect", &g_bAspect, nullptr, true},
        {"amplifier", &g_bAmplifier, nullptr, true},
        {"namingdepth", nullptr, &g_nNamingDepth, true},
        {"cutpreview", &g_bCutPreview, nullptr, false},
        {"autoopenfolder", &g_bAutoOpenFolder, nullptr, false},
    };
    for (const Global& on : globals) {
        SCOPED_TRACE(on.name);
        std::string text;
        for (const Global& g : globals)
            text += std::string(g.name) + "=" + (&g == &on ? (g.number ? "42" : "true") : "false") +
                    "\n";
        // A quality code is added to every file so that each pass also checks that it loads.
        WriteFile(text + "youtube=22\n");
        // Earlier passes leave globals switched on, so every target is reset before loading.
        for (const Global& g : globals) {
            if (g.flag) *g.flag = false;
            if (g.number) *g.number = 0;
        }
        (on.main_window ? LoadConverterSettingsGlobals : LoadSettingsGlobals)();  // not its reader
        // After only the other loader has run, the value must still be off.
        EXPECT_FALSE(on.flag ? on.flag->load() : on.number->load() != 0);
        (on.main_window ? LoadSettingsGlobals : LoadConverterSettingsGlobals)();
        for (const Global& g : globals) {
            const bool expect_on = &g == &on;
            if (g.flag) {
                EXPECT_EQ(g.flag->load(), expect_on) << g.name;
            } else {
                EXPECT_EQ(g.number->load(), expect_on ? 42 : 0) << g.name;
            }
        }
        EXPECT_EQ(YoutubeQuality(), "22");
    }
}

// The defaults written to the file must load back as the table gives them, across both loaders:
// namingdepth 50 and the quality "34", for example.
TEST_F(SettingsStoreTest, LoadsTheInstalledDefaults) {
    ASSERT_TRUE(CreateSettingsKey(SettingsDefaults()));
    LoadSettingsGlobals();
    LoadConverterSettingsGlobals();
    EXPECT_TRUE(g_bDownloadHttp);
    EXPECT_TRUE(g_bAccelerator);
    EXPECT_TRUE(g_bRepairVideos);
    EXPECT_TRUE(g_bNamingVideos);
    EXPECT_TRUE(g_bCatchMp4);
    EXPECT_TRUE(g_bCatchFlv);
    EXPECT_TRUE(g_bCatchWebm);
    EXPECT_FALSE(g_bCatchQuicktime);
    EXPECT_FALSE(g_bCatchM4v);
    EXPECT_FALSE(g_bCatchMpeg);
    EXPECT_FALSE(g_bCatchMatroska);
    EXPECT_FALSE(g_bCatchWmv);
    EXPECT_FALSE(g_bCatch3gpp);
    EXPECT_FALSE(g_bCatchAvi);
    EXPECT_FALSE(g_bCatchOgg);
    EXPECT_TRUE(g_bDragAndDrop);
    EXPECT_TRUE(g_bRestoreMainWindow);
    EXPECT_EQ(g_nNamingDepth, 50);
    EXPECT_EQ(YoutubeQuality(), "34");
    EXPECT_TRUE(g_bAspect);
    EXPECT_FALSE(g_bAmplifier);
    EXPECT_TRUE(g_bCutPreview);
    EXPECT_TRUE(g_bAutoOpenFolder);
    EXPECT_TRUE(ReadSettingFlagIgnoringCase("showmessage"));
    EXPECT_EQ(ReadSettingNumber("volume"), 100);
}

TEST_F(SettingsStoreTest, HandWrittenFileIsReadStrictly) {
    WriteFile(
        "downloadhttp=TRUE\naccelerator=true\nthreegpp=true\nnamingdepth=abc\n"
        "youtube=\naspect=false\nshowmessage=TrUe\nshowdialogs=no\n");
    LoadSettingsGlobals();
    // Missing or unparsable entries read as false, 0 or the empty quality, with no fallback to the
    // defaults.
    EXPECT_FALSE(g_bDownloadHttp);  // flags are exact: "TRUE" is not "true"
    EXPECT_TRUE(g_bAccelerator);
    EXPECT_TRUE(g_bCatch3gpp);
    EXPECT_FALSE(g_bRepairVideos);    // missing reads as false
    EXPECT_EQ(g_nNamingDepth, 0);     // no number reads 0
    EXPECT_EQ(YoutubeQuality(), "");  // best available
    EXPECT_FALSE(g_bAspect);
    // The case-insensitive reader accepts "TrUe", and "no" reads as false.
    EXPECT_TRUE(ReadSettingFlagIgnoringCase("showmessage"));
    EXPECT_FALSE(ReadSettingFlagIgnoringCase("showdialogs"));
}

TEST_F(SettingsStoreTest, MissingKeyReadsAllFalse) {
    // No settings file at all: every global false, the quality empty.
    g_bAccelerator = true;
    LoadSettingsGlobals();
    EXPECT_FALSE(g_bAccelerator);
    EXPECT_EQ(g_nNamingDepth, 0);
    EXPECT_EQ(YoutubeQuality(), "");
}

TEST_F(SettingsStoreTest, WorkersReadWhileTheMainThreadReloads) {
    ASSERT_TRUE(CreateSettingsKey(SettingsDefaults()));
    LoadSettingsGlobals();
    std::atomic<bool> stop{false};
    // The reader thread polls while the main thread rewrites and reloads; every quality it reads
    // must be one whole value, never a mix.
    std::thread reader([&] {
        while (!stop) {
            const std::string q = YoutubeQuality();
            EXPECT_TRUE(q == "34" || q == "22") << q;
            (void)g_nNamingDepth.load();
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Odd passes write "22" and even passes "34", so both values appear while the reader runs.
        WriteSetting("youtube", i % 2 ? "22" : "34");
        LoadSettingsGlobals();
    }
    stop = true;
    reader.join();
}

TEST(FolderGlobals, BuiltOnTheProgramFolder) {
    // A trailing slash is added once to the program folder, the other folders are built on it, and
    // a folder already ending in "/" is not given a second slash.
    SetFolderGlobals("/opt/vz");
    EXPECT_EQ(g_strProgramFolder, "/opt/vz/");
    EXPECT_EQ(g_strVideosFolder, "/opt/vz/Videos/");
    EXPECT_EQ(g_strTempFolder, "/opt/vz/Temp/");
    EXPECT_EQ(g_strTempRecordsFolder, "/opt/vz/TempRecords/");
    EXPECT_EQ(g_strTempExportFolder, "/opt/vz/TempExport/");
    EXPECT_EQ(g_strSystemTempPath.back(), '/');
    SetFolderGlobals("/opt/vz/");
    EXPECT_EQ(g_strVideosFolder, "/opt/vz/Videos/");
}

}  // namespace
}  // namespace vz
