// The program's settings values: their defaults, the globals that mirror them, and how stored
// texts are read. The values themselves live in the settings store (platform/settings_store.h).
//
// Worker threads read the globals at any time while the main thread reloads them (at start and
// after the settings dialog closes with OK), so flags and numbers are atomics and the quality
// code sits behind a mutex. Each global changes on its own: a reader may see some values of a
// reload before others, which is harmless since every value stands alone.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz {

// Each value with the default that "Restore defaults" puts into the settings dialog, in the
// dialog's table order; the installer stores these when it creates the settings key. Values
// without a default ("tableview", "window", "firstrun") are not listed.
const std::vector<std::pair<std::string, std::string>>& SettingsDefaults();

// A stored flag is true exactly when the text equals "true" (an empty or missing value is false).
bool IsSettingTrue(std::string_view stored);
// "showmessage" and "showdialogs" compare with "true" ignoring case.
bool IsSettingTrueIgnoringCase(std::string_view stored);
// Decimal text as a number: leading blanks and a sign allowed, reading stops at the first
// non-digit; text without leading digits reads 0. Out-of-range values are clamped to int.
int SettingNumber(std::string_view stored);

// Read one value from the store and interpret it as above.
bool ReadSettingFlag(std::string_view name);
bool ReadSettingFlagIgnoringCase(std::string_view name);
int ReadSettingNumber(std::string_view name);

// The globals, with their values before the main window first loads them.
extern std::atomic<bool> g_bDownloadHttp;       // "downloadhttp"
extern std::atomic<bool> g_bAccelerator;        // "accelerator"
extern std::atomic<bool> g_bRepairVideos;       // "repairvideos"
extern std::atomic<bool> g_bNamingVideos;       // "namingvideos"
extern std::atomic<bool> g_bCatchMp4;           // "mp4"
extern std::atomic<bool> g_bCatchFlv;           // "x_flv"
extern std::atomic<bool> g_bCatchWebm;          // "webm"
extern std::atomic<bool> g_bCatchQuicktime;     // "quicktime"
extern std::atomic<bool> g_bCatchM4v;           // "x_m4v"
extern std::atomic<bool> g_bCatchMpeg;          // "mpeg"
extern std::atomic<bool> g_bCatchMatroska;      // "x_matroska"
extern std::atomic<bool> g_bCatchWmv;           // "x_ms_wmv"
extern std::atomic<bool> g_bCatch3gpp;          // "threegpp": lets audio responses through
extern std::atomic<bool> g_bCatchAvi;           // "x_msvideo"
extern std::atomic<bool> g_bCatchOgg;           // "ogg"
extern std::atomic<bool> g_bCutPreview;         // "cutpreview", loaded by the converter
extern std::atomic<bool> g_bDragAndDrop;        // "draganddrop"
extern std::atomic<bool> g_bRestoreMainWindow;  // "restoremainwindow"
extern std::atomic<int> g_nNamingDepth;         // "namingdepth"
extern std::atomic<bool> g_bAutoOpenFolder;     // "autoopenfolder", loaded by the converter
extern std::atomic<bool> g_bAspect;             // "aspect": true keeps the source's aspect ratio
extern std::atomic<bool> g_bAmplifier;          // "amplifier"

// "youtube": the quality code; "82" until the settings are loaded, "" for the best available.
std::string YoutubeQuality();
void SetYoutubeQuality(std::string code);

// The main window's load, in its order: "downloadhttp", "accelerator", "repairvideos",
// "namingvideos", the eleven media types, "draganddrop", "restoremainwindow", "namingdepth",
// "youtube", then "aspect" and "amplifier". (The main window starts its volume timer between
// "youtube" and "aspect"; that stays with the window.) Main thread.
void LoadSettingsGlobals();

// The converter's load when it opens: "autoopenfolder" and "cutpreview".
void LoadConverterSettingsGlobals();

}  // namespace vz
