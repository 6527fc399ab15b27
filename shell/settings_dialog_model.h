// What the settings dialog shows, apart from its windows: how stored values become control
// states, how control states become stored values, and what "Restore defaults" puts in.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/settings.h"

namespace vz {

// The check boxes are the settings table's flag rows (SettingsTable() in common/settings.h):
// each row gives the box's control id, the value it shows and its rule.
bool IsCheckBox(const Setting& setting);
// Whether a box shows its stored value checked, and the value a box's state stores.
bool CheckedFor(const Setting& setting, std::string_view stored);
std::string StoredFor(const Setting& setting, bool checked);

// The quality combo: item text and the code stored for it ("" stands for the best available
// quality, whose item text is a UI text).
struct QualityItem {
    std::string_view text;
    std::string_view code;
};
inline constexpr std::array<QualityItem, 6> kQualityItems = {{
    {"HQ 360p (flv)", "34"},
    {"HQ 360p (mp4)", "82"},
    {"HQ 480p (flv)", "35"},
    {"HD 720p (mp4)", "22"},
    {"HD 1080p (mp4)", "37"},
    {"", ""},
}};
// The item whose code equals the stored value, or -1.
int QualityIndexForCode(std::string_view code);

struct SettingsDialogState {
    int quality = -1;                                // selected item, -1 for none
    std::map<std::string, bool, std::less<>> boxes;  // by value name
    int naming_depth = 0;                            // slider position
    int volume = 0;                                  // slider position
    int volume_max = 100;                            // 200 with the amplifier
    std::string volume_text;                         // what follows the label prefix, before "%"
    bool operator==(const SettingsDialogState&) const = default;

    bool Box(std::string_view value) const;
    bool NamingDepthEnabled() const { return Box("namingvideos"); }
};

// Control states from the stored values (read returns "" for a missing value).
SettingsDialogState LoadSettingsState(const std::function<std::string(std::string_view)>& read);

// Control states that "Restore defaults" puts in.
SettingsDialogState DefaultSettingsState();

// Checking or unchecking the amplifier: the volume range becomes 0..200 or 0..100, the slider
// keeps its position within it, and the label shows the position.
void SetAmplifier(SettingsDialogState& state, bool checked);

// The values to store, in the order they are written. "youtube" is left out when no quality is
// selected, so the stored code stays.
std::vector<std::pair<std::string, std::string>> SettingsToStore(const SettingsDialogState& state);

}  // namespace vz
