// The program's settings values: their defaults, the globals that mirror them, and how stored
// texts are read. The values themselves live in the settings store (platform/settings_store.h).
//
// Worker threads read the globals at any time while the main thread reloads them (at start and
// after the settings dialog closes with OK), so flags and numbers are atomics and the quality
// code sits behind a mutex. Each global changes on its own: a reader may see some values of a
// reload before others, which is harmless since every value stands alone.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz {

// How a value is stored, shown in the settings dialog and read into its global.
enum class SettingRule {
    Flag,          // "true"/"false": true exactly when "true"; its box is checked when true
    InvertedFlag,  // "true"/"false": its box is checked when the value is not "true"
    StretchFlag,   // "true"/"false" ("aspect"): its box is checked when the value is "false"
    Number,        // decimal text, shown by a slider
    QualityCode,   // a format code or "" (best available), shown by the quality combo
};

// Who reads a value into its global: the main window (at start and after the settings dialog),
// the converter when it opens, or nobody (read afresh where it is used, or only by the dialog).
enum class SettingLoad { None, MainWindow, Converter };

// One setting, described once: the defaults, the load into the globals and the settings dialog
// all read this.
struct Setting {
    std::string_view name;
    std::string_view default_value;  // what "Restore defaults" puts in; the installer stores it
    int control;                     // its control in the settings dialog
    SettingRule rule;
    SettingLoad load;
    std::atomic<bool>* flag;   // the global of a flag, or nullptr
    std::atomic<int>* number;  // the global of a number, or nullptr
    int min = 0, max = 0;      // a number's slider range
    int save_pass = 0;         // the dialog writes pass 0, then 1, then 2, each in table order
};

// Every value the settings dialog shows, in the order of the installer's file. Values without a
// default ("tableview", "window", "firstrun") are not settings of the dialog and not listed.
std::span<const Setting> SettingsTable();
// The row of a name, or nullptr.
const Setting* FindSetting(std::string_view name);

// The quality code before the main window first loads the settings.
inline constexpr std::string_view kYoutubeQualityStart = "82";

// Each value with its default, in the table's order: what the installer stores when it creates
// the settings key.
std::vector<std::pair<std::string, std::string>> SettingsDefaults();

// A stored flag is true exactly when the text equals "true" (an empty or missing value is false).
bool IsSettingTrue(std::string_view stored);
// "showmessage" and "showdialogs" compare with "true" ignoring case.
bool IsSettingTrueIgnoringCase(std::string_view stored);
// Decimal text as a number, the one reading of every stored number: leading blanks and a sign
// allowed, reading stops at the first non-digit; text without leading digits reads 0.
// Out-of-range values are clamped to int.
int SettingNumber(std::string_view stored);

// Read one value from the store and interpret it as above.
bool ReadSettingFlag(std::string_view name);
bool ReadSettingFlagIgnoringCase(std::string_view name);
int ReadSettingNumber(std::string_view name);

// The globals of the table's rows, all false and 0 until their first load.
extern std::atomic<bool> g_bDownloadHttp;
extern std::atomic<bool> g_bAccelerator;
extern std::atomic<bool> g_bRepairVideos;
extern std::atomic<bool> g_bNamingVideos;
extern std::atomic<bool> g_bCatchMp4;
extern std::atomic<bool> g_bCatchFlv;
extern std::atomic<bool> g_bCatchWebm;
extern std::atomic<bool> g_bCatchQuicktime;
extern std::atomic<bool> g_bCatchM4v;
extern std::atomic<bool> g_bCatchMpeg;
extern std::atomic<bool> g_bCatchMatroska;
extern std::atomic<bool> g_bCatchWmv;
extern std::atomic<bool> g_bCatch3gpp;  // lets audio responses through
extern std::atomic<bool> g_bCatchAvi;
extern std::atomic<bool> g_bCatchOgg;
extern std::atomic<bool> g_bCutPreview;
extern std::atomic<bool> g_bDragAndDrop;
extern std::atomic<bool> g_bRestoreMainWindow;
extern std::atomic<int> g_nNamingDepth;
extern std::atomic<bool> g_bAutoOpenFolder;
extern std::atomic<bool>
    g_bAspect;  // true keeps the source's aspect ratio, false stretches to 16:9
extern std::atomic<bool> g_bAmplifier;

// "youtube": the quality code; kYoutubeQualityStart until the settings are loaded, "" for the
// best available.
std::string YoutubeQuality();
void SetYoutubeQuality(std::string code);

// The main window's load: every value of the table it loads, into its global. Main thread.
void LoadSettingsGlobals();

// The converter's load when it opens: "autoopenfolder" and "cutpreview".
void LoadConverterSettingsGlobals();

}  // namespace vz
