/*
 * Checks how the settings dialog model turns stored text values into a SettingsDialogState, how
 * the volume slider's range follows the amplifier flag, and how SettingsToStore turns the state
 * back into an ordered list of name/value writes. Each case loads through Load, which looks names
 * up in a plain map, so a name that is absent reads as an empty string. InstalledDefaults gives
 * the stored form of SettingsDefaults. BoxesById keys every check box of SettingsTable by its
 * control id, so a case can name boxes by number.
 */
#include "shell/settings_dialog_model.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/settings.h"

namespace vz {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

// Any name missing from the map comes back as an empty string, which is how "nothing stored" is
// modelled. The std::less<> comparator in Values lets find take the string_view directly.
SettingsDialogState Load(const Values& values) {
    return LoadSettingsState([&](std::string_view name) {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    });
}

// The installer's values: the dialog's defaults as they are stored.
Values InstalledDefaults() {
    Values values;
    for (const auto& [name, value] : SettingsDefaults()) values[name] = value;
    return values;
}

// The check boxes by their control id.
std::map<int, bool> BoxesById(const SettingsDialogState& s) {
    std::map<int, bool> boxes;
    // Only rows that IsCheckBox accepts are kept, and each is read through Box by the row's name,
    // so the map holds exactly what the dialog would show.
    for (const Setting& row : SettingsTable())
        if (IsCheckBox(row)) boxes[row.control] = s.Box(row.name);
    return boxes;
}

// With every lookup empty, each reading falls back to its rule for empty text: quality index 5, a
// naming depth of 10, a volume of 0 on a 100 range, and the naming depth control disabled.
TEST(SettingsDialogModel, NothingStoredShowsTheEmptyReadings) {
    const SettingsDialogState s = Load({});
    EXPECT_EQ(s.quality, 5);  // "" is the code of "Best available"
    for (const auto& [id, checked] : BoxesById(s))
        EXPECT_EQ(checked, id == 1139 || id == 1140) << id;  // only the two "Disable" boxes
    // Pins the number of check boxes at 24, so adding a row to SettingsTable or dropping one fails
    // here.
    EXPECT_EQ(BoxesById(s).size(), 24u);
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
    // Flags are compared as exact text and read in three ways. mp4 is checked only by "true".
    // showmessage is inverted: anything other than "true" checks it. aspect is checked by "false",
    // and left clear by "true" or by empty text.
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

    // Quality codes map to list indexes 0 to 5 by exact match, so a code that is not in the list,
    // or a listed code with a trailing space, gives -1.
    const std::pair<std::string, int> qualities[] = {{"34", 0}, {"82", 1}, {"35", 2},  {"22", 3},
                                                     {"37", 4}, {"", 5},   {"18", -1}, {"34 ", -1}};
    for (const auto& [code, index] : qualities)
        EXPECT_EQ(Load({{"youtube", code}}).quality, index) << code;

    // Depth text is read by its leading digits and clamped to 10..100. "5" rises to 10, "500"
    // falls to 100, "77x" reads as 77, and text with no leading digits gives 10.
    const std::pair<std::string, int> depths[] = {
        {"50", 50}, {"5", 10}, {"500", 100}, {"abc", 10}, {"77x", 77}};
    for (const auto& [text, depth] : depths)
        EXPECT_EQ(Load({{"namingdepth", text}}).naming_depth, depth) << text;
}

// volume_max is 200 with the amplifier on and 100 with it off. On load, the slider value is
// clamped into that range, while volume_text keeps the stored text unchanged.
TEST(SettingsDialogModel, VolumeRangeFollowsTheAmplifier) {
    SettingsDialogState s = Load({{"volume", "150"}, {"amplifier", "true"}});
    EXPECT_EQ(s.volume_max, 200);
    EXPECT_EQ(s.volume, 150);
    EXPECT_EQ(s.volume_text, "150");

    s = Load({{"volume", "150"}});  // without the amplifier the slider stops at 100
    EXPECT_EQ(s.volume_max, 100);
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.volume_text, "150");  // the label shows the stored text as it is

    // Turning the amplifier on widens the range but does not move the value. Turning it off clamps
    // 190 down to 100 and, unlike loading, rewrites volume_text to match.
    SetAmplifier(s, true);
    EXPECT_EQ(s.volume_max, 200);
    EXPECT_EQ(s.volume, 100);
    s.volume = 190;
    SetAmplifier(s, false);
    EXPECT_EQ(s.volume_max, 100);
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.volume_text, "100");
}

// Pins all 27 names that SettingsToStore writes, and the order in which it writes them.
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
    // "18" is not a known quality code, so quality loads as -1. The boxes are then changed the way
    // the user would change them in the dialog.
    SettingsDialogState s = Load({{"aspect", "true"}, {"youtube", "18"}});
    s.boxes["aspect"] = true;       // "Stretch all video to 16:9 format" checked
    s.boxes["showmessage"] = true;  // "Disable ... bubbles" checked
    s.boxes["showdialogs"] = false;
    std::map<std::string, std::string> stored;
    for (const auto& [name, value] : SettingsToStore(s)) stored[name] = value;
    // Inverted flags are inverted again on save: a checked aspect or showmessage stores "false",
    // and a cleared showdialogs stores "true".
    EXPECT_EQ(stored["aspect"], "false");
    EXPECT_EQ(stored["showmessage"], "false");
    EXPECT_EQ(stored["showdialogs"], "true");
    EXPECT_EQ(stored.count("youtube"), 0u);  // an unknown code stays as stored
}

// Restoring defaults must give the same state as loading a fresh install. Quality 0 is the index
// that code "34" loads as.
TEST(SettingsDialogModel, DefaultsMatchTheInstalledValues) {
    const SettingsDialogState defaults = DefaultSettingsState();
    EXPECT_EQ(defaults, Load(InstalledDefaults()));
    EXPECT_EQ(defaults.quality, 0);
    EXPECT_EQ(defaults.naming_depth, 50);
    EXPECT_EQ(defaults.volume, 100);
    EXPECT_EQ(defaults.volume_max, 100);
    EXPECT_EQ(defaults.volume_text, "100");
    EXPECT_TRUE(defaults.NamingDepthEnabled());
    // "Restore defaults": these boxes checked, every other one unchecked.
    const std::set<int> checked = {1141, 1142, 1144, 1146, 1145, 1147,
                                   1073, 1074, 1056, 1155, 1153, 1138};
    for (const auto& [id, on] : BoxesById(defaults)) EXPECT_EQ(on, checked.count(id) == 1) << id;
}

}  // namespace
}  // namespace vz
