/*
 * Defines the setting table, the atomic globals its rows point at and the mutex-guarded quality
 * code. LoadRows copies the rows of one loader from the settings store into each row's flag,
 * number or quality code, while the Read* helpers read one value afresh per call. Every read in
 * this file interprets stored text through IsSettingTrue, IsSettingTrueIgnoringCase or
 * SettingNumber.
 */
#include "common/settings.h"

#include <climits>
#include <mutex>

#include "platform/settings_store.h"

namespace vz {

std::atomic<bool> g_bDownloadHttp{false};
std::atomic<bool> g_bAccelerator{false};
std::atomic<bool> g_bRepairVideos{false};
std::atomic<bool> g_bNamingVideos{false};
std::atomic<bool> g_bCatchMp4{false};
std::atomic<bool> g_bCatchFlv{false};
std::atomic<bool> g_bCatchWebm{false};
std::atomic<bool> g_bCatchQuicktime{false};
std::atomic<bool> g_bCatchM4v{false};
std::atomic<bool> g_bCatchMpeg{false};
std::atomic<bool> g_bCatchMatroska{false};
std::atomic<bool> g_bCatchWmv{false};
std::atomic<bool> g_bCatch3gpp{false};
std::atomic<bool> g_bCatchAvi{false};
std::atomic<bool> g_bCatchOgg{false};
std::atomic<bool> g_bCutPreview{false};
std::atomic<bool> g_bDragAndDrop{false};
std::atomic<bool> g_bRestoreMainWindow{false};
std::atomic<int> g_nNamingDepth{0};
std::atomic<bool> g_bAutoOpenFolder{false};
std::atomic<bool> g_bAspect{false};
std::atomic<bool> g_bAmplifier{false};

namespace {

// Function-local statics are constructed on first call, which the language makes thread-safe, so a
// worker calling YoutubeQuality before any load still finds the mutex and the value built.
std::mutex& QualityMutex() {
    static std::mutex m;
    return m;
}

std::string& QualityValue() {
    // Starts as kYoutubeQualityStart rather than the table's default, until the first main-window
    // load replaces it.
    static std::string value(kYoutubeQualityStart);
    return value;
}

// Locale-independent and ASCII-only: every byte outside 'A' to 'Z' passes through unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

namespace {

using R = SettingRule;
using L = SettingLoad;

// The installer's order. Save passes: the dialog writes "autoopenfolder" to "volume" first, then
// "downloadhttp" to "namingdepth", then "youtube".
constexpr Setting kSettings[] = {
    {"youtube", "34", 1006, R::QualityCode, L::MainWindow, nullptr, nullptr, 0, 0, 2},
    {"downloadhttp", "true", 1141, R::Flag, L::MainWindow, &g_bDownloadHttp, nullptr, 0, 0, 1},
    {"downloadrtmp", "true", 1142, R::Flag, L::None, nullptr, nullptr, 0, 0, 1},
    {"accelerator", "true", 1144, R::Flag, L::MainWindow, &g_bAccelerator, nullptr, 0, 0, 1},
    {"repairvideos", "true", 1146, R::Flag, L::MainWindow, &g_bRepairVideos, nullptr, 0, 0, 1},
    {"namingvideos", "true", 1145, R::Flag, L::MainWindow, &g_bNamingVideos, nullptr, 0, 0, 1},
    {"mp4", "true", 1147, R::Flag, L::MainWindow, &g_bCatchMp4, nullptr, 0, 0, 1},
    {"x_flv", "true", 1073, R::Flag, L::MainWindow, &g_bCatchFlv, nullptr, 0, 0, 1},
    {"webm", "true", 1074, R::Flag, L::MainWindow, &g_bCatchWebm, nullptr, 0, 0, 1},
    {"quicktime", "false", 1076, R::Flag, L::MainWindow, &g_bCatchQuicktime, nullptr, 0, 0, 1},
    {"x_m4v", "false", 1075, R::Flag, L::MainWindow, &g_bCatchM4v, nullptr, 0, 0, 1},
    {"mpeg", "false", 1149, R::Flag, L::MainWindow, &g_bCatchMpeg, nullptr, 0, 0, 1},
    {"x_matroska", "false", 1079, R::Flag, L::MainWindow, &g_bCatchMatroska, nullptr, 0, 0, 1},
    {"x_ms_wmv", "false", 1150, R::Flag, L::MainWindow, &g_bCatchWmv, nullptr, 0, 0, 1},
    {"threegpp", "false", 1151, R::Flag, L::MainWindow, &g_bCatch3gpp, nullptr, 0, 0, 1},
    {"x_msvideo", "false", 1090, R::Flag, L::MainWindow, &g_bCatchAvi, nullptr, 0, 0, 1},
    {"ogg", "false", 1148, R::Flag, L::MainWindow, &g_bCatchOgg, nullptr, 0, 0, 1},
    {"cutpreview", "true", 1056, R::Flag, L::Converter, &g_bCutPreview, nullptr, 0, 0, 1},
    {"draganddrop", "true", 1155, R::Flag, L::MainWindow, &g_bDragAndDrop, nullptr, 0, 0, 1},
    {"restoremainwindow", "true", 1153, R::Flag, L::MainWindow, &g_bRestoreMainWindow, nullptr, 0,
     0, 1},
    {"namingdepth", "50", 1152, R::Number, L::MainWindow, nullptr, &g_nNamingDepth, 10, 100, 1},
    {"autoopenfolder", "true", 1138, R::Flag, L::Converter, &g_bAutoOpenFolder, nullptr, 0, 0, 0},
    {"showmessage", "true", 1139, R::InvertedFlag, L::None, nullptr, nullptr, 0, 0, 0},
    {"showdialogs", "true", 1140, R::InvertedFlag, L::None, nullptr, nullptr, 0, 0, 0},
    {"aspect", "true", 1066, R::StretchFlag, L::MainWindow, &g_bAspect, nullptr, 0, 0, 0},
    {"amplifier", "false", 1067, R::Flag, L::MainWindow, &g_bAmplifier, nullptr, 0, 0, 0},
    // Read by the main window's volume timer and after the dialog; 200 is the amplifier's top.
    {"volume", "100", 1136, R::Number, L::None, nullptr, nullptr, 0, 100, 0},
};

// Rows of other loaders are skipped, and a matching row may set its flag, its number, its quality
// code or nothing. Numbers are not clamped to min and max: a stored "500" for "namingdepth" gives
// 500.
void LoadRows(SettingLoad load) {
    for (const Setting& s : kSettings) {
        if (s.load != load) continue;
        const std::string stored = ReadSetting(s.name);
        // "aspect" has rule StretchFlag but is read like any flag, so g_bAspect is true exactly
        // when the text is "true"; the rule only matters to the dialog.
        if (s.flag) *s.flag = IsSettingTrue(stored);
        if (s.number) *s.number = SettingNumber(stored);
        // The text is stored unchanged, so an empty stored value becomes an empty quality code.
        if (s.rule == SettingRule::QualityCode) SetYoutubeQuality(stored);
    }
}

}  // namespace

std::span<const Setting> SettingsTable() { return kSettings; }

// Exact, case-sensitive linear search over the 27 rows, whose names are all distinct.
const Setting* FindSetting(std::string_view name) {
    for (const Setting& s : kSettings)
        if (s.name == name) return &s;
    return nullptr;
}

std::vector<std::pair<std::string, std::string>> SettingsDefaults() {
    std::vector<std::pair<std::string, std::string>> defaults;
    for (const Setting& s : kSettings)
        defaults.emplace_back(std::string(s.name), std::string(s.default_value));
    return defaults;
}

bool IsSettingTrue(std::string_view stored) { return stored == "true"; }

// The length test rejects "trueX" before any comparison; "TRUE" lowers to "true" and matches.
bool IsSettingTrueIgnoringCase(std::string_view stored) {
    constexpr std::string_view kTrue = "true";
    if (stored.size() != kTrue.size()) return false;
    for (size_t i = 0; i < kTrue.size(); ++i)
        if (AsciiLower(stored[i]) != kTrue[i]) return false;
    return true;
}

// Blanks are only space and tab. Digits accumulate capped at INT_MAX + 1, which prevents long long
// overflow for any number of digits and lets a 32-bit int reach INT_MIN. For example,
// "-9999999999" caps at 2147483648 and negates to -2147483648, while "9999999999" caps there and
// is clamped to 2147483647. "12px" reads 12, and "px" reads 0.
int SettingNumber(std::string_view stored) {
    size_t i = 0;
    while (i < stored.size() && (stored[i] == ' ' || stored[i] == '\t')) ++i;
    bool negative = false;
    if (i < stored.size() && (stored[i] == '+' || stored[i] == '-')) negative = stored[i++] == '-';
    long long value = 0;
    for (; i < stored.size() && stored[i] >= '0' && stored[i] <= '9'; ++i) {
        value = value * 10 + (stored[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    // After the cap, only the positive side can exceed int.
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// Each Read* helper goes to the store on every call; nothing is cached.
bool ReadSettingFlag(std::string_view name) { return IsSettingTrue(ReadSetting(name)); }

bool ReadSettingFlagIgnoringCase(std::string_view name) {
    return IsSettingTrueIgnoringCase(ReadSetting(name));
}

int ReadSettingNumber(std::string_view name) { return SettingNumber(ReadSetting(name)); }

// Returns a copy taken under the lock, so a later SetYoutubeQuality cannot change the text the
// caller holds.
std::string YoutubeQuality() {
    std::lock_guard lock(QualityMutex());
    return QualityValue();
}

void SetYoutubeQuality(std::string code) {
    std::lock_guard lock(QualityMutex());
    QualityValue() = std::move(code);
}

// Loads the 21 MainWindow rows, the quality code among them.
void LoadSettingsGlobals() { LoadRows(SettingLoad::MainWindow); }

void LoadConverterSettingsGlobals() { LoadRows(SettingLoad::Converter); }

}  // namespace vz
