#include "shell/settings_dialog_model.h"

#include <gtest/gtest.h>

#include <map>

#include "shell/common/settings.h"

namespace vz {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

SettingsDialogState Load(const Values& values) {
    return LoadSettingsState([&](std::string_view name) {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    });
}

// The installer's values: the dialog's defaults as they are stored.
Values InstalledDefaults() {
    return {{"youtube", "34"},        {"downloadhttp", "true"},
            {"downloadrtmp", "true"}, {"accelerator", "true"},
            {"repairvideos", "true"}, {"namingvideos", "true"},
            {"mp4", "true"},          {"x_flv", "true"},
            {"webm", "true"},         {"quicktime", "false"},
            {"x_m4v", "false"},       {"mpeg", "false"},
            {"x_matroska", "false"},  {"x_ms_wmv", "false"},
            {"threegpp", "false"},    {"x_msvideo", "false"},
            {"ogg", "false"},         {"cutpreview", "true"},
            {"draganddrop", "true"},  {"restoremainwindow", "true"},
            {"namingdepth", "50"},    {"autoopenfolder", "true"},
            {"showmessage", "true"},  {"showdialogs", "true"},
            {"aspect", "true"},       {"amplifier", "false"},
            {"volume", "100"}};
}

TEST(SettingsDialogModel, NothingStoredShowsTheEmptyReadings) {
    const SettingsDialogState s = Load({});
    EXPECT_EQ(s.quality, 5);  // "" is the code of "Best available"
    for (const SettingsBox& box : SettingsBoxes()) {
        const bool expected = box.value == "showmessage" || box.value == "showdialogs";
        EXPECT_EQ(s.Box(box.value), expected) << box.value;
    }
    EXPECT_EQ(s.naming_depth, 10);
    EXPECT_EQ(s.volume, 0);
    EXPECT_EQ(s.volume_text, "");  // the label shows the prefix and "%" only
    EXPECT_EQ(s.volume_max, 100);
    EXPECT_FALSE(s.NamingDepthEnabled());
}

TEST(SettingsDialogModel, LoadReadsEachValueByItsRule) {
    struct Case {
        Values values;
        std::string box;
        bool checked;
    };
    const Case cases[] = {
        {{{"mp4", "true"}}, "mp4", true},
        {{{"mp4", "TRUE"}}, "mp4", false},  // flags are case-sensitive
        {{{"mp4", "1"}}, "mp4", false},
        {{{"showmessage", "true"}}, "showmessage", false},
        {{{"showmessage", "True"}}, "showmessage", true},  // not exactly "true": box checked
        {{{"showdialogs", "false"}}, "showdialogs", true},
        {{{"aspect", "true"}}, "aspect", false},
        {{{"aspect", "false"}}, "aspect", true},
        {{{"aspect", ""}}, "aspect", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_EQ(Load(c.values).Box(c.box), c.checked);
    }

    const std::pair<std::string, int> qualities[] = {{"34", 0}, {"82", 1}, {"35", 2},  {"22", 3},
                                                     {"37", 4}, {"", 5},   {"18", -1}, {"34 ", -1}};
    for (const auto& [code, index] : qualities)
        EXPECT_EQ(Load({{"youtube", code}}).quality, index) << code;

    const std::pair<std::string, int> depths[] = {
        {"50", 50}, {"5", 10}, {"500", 100}, {"abc", 10}, {"77x", 77}};
    for (const auto& [text, depth] : depths)
        EXPECT_EQ(Load({{"namingdepth", text}}).naming_depth, depth) << text;
}

TEST(SettingsDialogModel, VolumeRangeFollowsTheAmplifier) {
    SettingsDialogState s = Load({{"volume", "150"}, {"amplifier", "true"}});
    EXPECT_EQ(s.volume_max, 200);
    EXPECT_EQ(s.volume, 150);
    EXPECT_EQ(s.volume_text, "150");

    s = Load({{"volume", "150"}});  // without the amplifier the slider stops at 100
    EXPECT_EQ(s.volume_max, 100);
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.volume_text, "150");  // the label shows the stored text as it is

    SetAmplifier(s, true);
    EXPECT_EQ(s.volume_max, 200);
    EXPECT_EQ(s.volume, 100);
    s.volume = 190;
    SetAmplifier(s, false);
    EXPECT_EQ(s.volume_max, 100);
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.volume_text, "100");
}

TEST(SettingsDialogModel, SaveWritesEveryValueInOrder) {
    SettingsDialogState s = Load(InstalledDefaults());
    const auto writes = SettingsToStore(s);
    std::vector<std::string> names;
    for (const auto& w : writes) names.push_back(w.first);
    const std::vector<std::string> order = {
        "autoopenfolder", "showmessage",  "showdialogs",  "aspect",      "amplifier",
        "volume",         "downloadhttp", "downloadrtmp", "accelerator", "repairvideos",
        "namingvideos",   "mp4",          "x_flv",        "webm",        "quicktime",
        "x_m4v",          "mpeg",         "x_matroska",   "x_ms_wmv",    "threegpp",
        "x_msvideo",      "ogg",          "cutpreview",   "draganddrop", "restoremainwindow",
        "namingdepth",    "youtube"};
    EXPECT_EQ(names, order);
    // Loading and saving the installed values stores them unchanged.
    for (const auto& [name, value] : writes) EXPECT_EQ(value, InstalledDefaults().at(name)) << name;
}

TEST(SettingsDialogModel, InvertedBoxesAndTheMissingQuality) {
    SettingsDialogState s = Load({{"aspect", "true"}, {"youtube", "18"}});
    s.boxes["aspect"] = true;       // "Stretch all video to 16:9 format" checked
    s.boxes["showmessage"] = true;  // "Disable ... bubbles" checked
    s.boxes["showdialogs"] = false;
    std::map<std::string, std::string> stored;
    for (const auto& [name, value] : SettingsToStore(s)) stored[name] = value;
    EXPECT_EQ(stored["aspect"], "false");
    EXPECT_EQ(stored["showmessage"], "false");
    EXPECT_EQ(stored["showdialogs"], "true");
    EXPECT_EQ(stored.count("youtube"), 0u);  // an unknown code stays as stored
}

TEST(SettingsDialogModel, DefaultsMatchTheInstalledValues) {
    const SettingsDialogState defaults = DefaultSettingsState();
    EXPECT_EQ(defaults, Load(InstalledDefaults()));
    EXPECT_EQ(defaults.quality, 0);
    EXPECT_EQ(defaults.naming_depth, 50);
    EXPECT_EQ(defaults.volume, 100);
    EXPECT_EQ(defaults.volume_max, 100);
    EXPECT_TRUE(defaults.NamingDepthEnabled());
    for (const SettingsBox& box : SettingsBoxes())
        EXPECT_EQ(defaults.Box(box.value), box.default_checked) << box.value;

    // The settings table's defaults, which the installer stores, are the same values.
    Values table;
    for (const auto& [name, value] : SettingsDefaults()) table[name] = value;
    EXPECT_EQ(table, InstalledDefaults());
}

}  // namespace
}  // namespace vz
