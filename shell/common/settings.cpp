/*
 * Defines the atomics that mirror stored settings, the table of defaults, and the parsers that
 * turn stored text into flags and numbers. Each Load function reads a name through ReadSetting,
 * parses it, and writes the result into its global. The quality code is a std::string, which
 * cannot be atomic, so it sits behind a function-local mutex. LoadSettingsGlobals and
 * LoadConverterSettingsGlobals set separate globals, so each window reloads only its own.
 */
#include "shell/common/settings.h"

#include <climits>
#include <mutex>

#include "platform/settings_store.h"

namespace vz {

// Each one starts false or 0 and keeps that value until a Load function runs; nothing here copies
// SettingsDefaults into them.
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

// Function-local statics are built on first use, so the mutex and the value exist even if another
// static's initializer calls YoutubeQuality early.
std::mutex& QualityMutex() {
    static std::mutex m;
    return m;
}

std::string& QualityValue() {
    static std::string value = "82";
    return value;
}

// Only A to Z are folded, so the result never depends on the locale; every other byte passes
// through unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const std::vector<std::pair<std::string, std::string>>& SettingsDefaults() {
    // The vector is built once, on the first call, and never changes. "downloadrtmp",
    // "showmessage", "showdialogs" and "volume" have defaults here but no global in this file.
    static const std::vector<std::pair<std::string, std::string>> defaults = {
        {"youtube", "34"},        {"downloadhttp", "true"},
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
        {"volume", "100"},
    };
    return defaults;
}

// The comparison is exact and case-sensitive, so "True" and "true " both read false.
bool IsSettingTrue(std::string_view stored) { return stored == "true"; }

bool IsSettingTrueIgnoringCase(std::string_view stored) {
    constexpr std::string_view kTrue = "true";
    // A length mismatch rejects the text before any character is compared, so "TRUE" passes while
    // "TRUEx" fails here.
    if (stored.size() != kTrue.size()) return false;
    for (size_t i = 0; i < kTrue.size(); ++i)
        if (AsciiLower(stored[i]) != kTrue[i]) return false;
    return true;
}

int SettingNumber(std::string_view stored) {
    size_t i = 0;
    while (i < stored.size() && (stored[i] == ' ' || stored[i] == '\t')) ++i;
    bool negative = false;
    // A sign counts only directly before the digits. In "- 5" the blank after the sign stops the
    // digit loop at once, so it reads 0.
    if (i < stored.size() && (stored[i] == '+' || stored[i] == '-')) negative = stored[i++] == '-';
    long long value = 0;
    for (; i < stored.size() && stored[i] >= '0' && stored[i] <= '9'; ++i) {
        value = value * 10 + (stored[i] - '0');
        // Capping at INT_MAX + 1 keeps the long long from overflowing on long runs of digits. It
        // also lets "-2147483648" come out as exactly INT_MIN after negation.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    // Only a positive value can still be too large here. For example, "99999999999" is capped at
    // INT_MAX + 1 above and ends as INT_MAX, while "-99999999999" ends as INT_MIN.
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

bool ReadSettingFlag(std::string_view name) { return IsSettingTrue(ReadSetting(name)); }

bool ReadSettingFlagIgnoringCase(std::string_view name) {
    return IsSettingTrueIgnoringCase(ReadSetting(name));
}

// Text that cannot be parsed gives 0, so a damaged "namingdepth" loads as 0 rather than its
// default of 50.
int ReadSettingNumber(std::string_view name) { return SettingNumber(ReadSetting(name)); }

std::string YoutubeQuality() {
    // The caller gets a copy taken under the lock, so it never sees a string that
    // SetYoutubeQuality is halfway through replacing.
    std::lock_guard lock(QualityMutex());
    return QualityValue();
}

void SetYoutubeQuality(std::string code) {
    std::lock_guard lock(QualityMutex());
    QualityValue() = std::move(code);
}

void LoadSettingsGlobals() {
    // References tie each stored name to its global, so one loop loads all seventeen flags in the
    // order of this table.
    const struct {
        const char* name;
        std::atomic<bool>& flag;
    } flags[] = {
        {"downloadhttp", g_bDownloadHttp},
        {"accelerator", g_bAccelerator},
        {"repairvideos", g_bRepairVideos},
        {"namingvideos", g_bNamingVideos},
        {"mp4", g_bCatchMp4},
        {"x_flv", g_bCatchFlv},
        {"webm", g_bCatchWebm},
        {"quicktime", g_bCatchQuicktime},
        {"x_m4v", g_bCatchM4v},
        {"mpeg", g_bCatchMpeg},
        {"x_matroska", g_bCatchMatroska},
        {"x_ms_wmv", g_bCatchWmv},
        {"threegpp", g_bCatch3gpp},
        {"x_msvideo", g_bCatchAvi},
        {"ogg", g_bCatchOgg},
        {"draganddrop", g_bDragAndDrop},
        {"restoremainwindow", g_bRestoreMainWindow},
    };
    for (const auto& f : flags) f.flag = ReadSettingFlag(f.name);
    // The number is stored as read, including zero or a negative value; nothing here limits it to
    // a range.
    g_nNamingDepth = ReadSettingNumber("namingdepth");
    // The raw text goes in unparsed, so an empty stored value makes the quality empty.
    SetYoutubeQuality(ReadSetting("youtube"));
    g_bAspect = ReadSettingFlag("aspect");
    g_bAmplifier = ReadSettingFlag("amplifier");
}

// This leaves every global that LoadSettingsGlobals sets untouched, so opening the converter
// cannot change them.
void LoadConverterSettingsGlobals() {
    g_bAutoOpenFolder = ReadSettingFlag("autoopenfolder");
    g_bCutPreview = ReadSettingFlag("cutpreview");
}

}  // namespace vz
