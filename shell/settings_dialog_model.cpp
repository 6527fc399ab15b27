/*
 * Converts between stored setting strings and the settings dialog's control states, driven by the
 * settings table. Check boxes come from the table's flag rows, the quality combo maps stored codes
 * to item indexes, and both sliders are clamped to their ranges. LoadSettingsState reads through a
 * callback, and DefaultSettingsState feeds that callback the table defaults. SetAmplifier rescales
 * the volume range, and SettingsToStore writes the values back in the table's save passes.
 */
#include "shell/settings_dialog_model.h"

#include <algorithm>

namespace vz {
namespace {

// With the amplifier checked this replaces the volume row's own maximum from the table.
constexpr int kAmplifiedVolumeMax = 200;

const char* Flag(bool on) { return on ? "true" : "false"; }

// The name must be in the settings table, because the result of FindSetting is dereferenced as it
// is.
const Setting& Row(std::string_view name) { return *FindSetting(name); }

int VolumeMax(bool amplifier) { return amplifier ? kAmplifiedVolumeMax : Row("volume").max; }

}  // namespace

bool IsCheckBox(const Setting& s) {
    return s.rule == SettingRule::Flag || s.rule == SettingRule::InvertedFlag ||
           s.rule == SettingRule::StretchFlag;
}

bool CheckedFor(const Setting& s, std::string_view stored) {
    switch (s.rule) {
        case SettingRule::InvertedFlag:
            return !IsSettingTrue(stored);
        case SettingRule::StretchFlag:
            // A StretchFlag box is checked only for the exact text "false", so a missing value
            // leaves it unchecked.
            return stored == "false";
        default:
            return IsSettingTrue(stored);
    }
}

std::string StoredFor(const Setting& s, bool checked) {
    // Flag stores the state as it is, and both inverted rules store its opposite: an unchecked
    // StretchFlag box stores "true".
    return Flag(s.rule == SettingRule::Flag ? checked : !checked);
}

int QualityIndexForCode(std::string_view code) {
    for (size_t i = 0; i < kQualityItems.size(); ++i)
        if (kQualityItems[i].code == code) return static_cast<int>(i);
    return -1;
}

bool SettingsDialogState::Box(std::string_view value) const {
    auto it = boxes.find(value);
    return it != boxes.end() && it->second;
}

SettingsDialogState LoadSettingsState(const std::function<std::string(std::string_view)>& read) {
    SettingsDialogState s;
    for (const Setting& row : SettingsTable()) {
        if (IsCheckBox(row)) s.boxes[std::string(row.name)] = CheckedFor(row, read(row.name));
    }
    s.quality = QualityIndexForCode(read("youtube"));
    const Setting& depth = Row("namingdepth");
    s.naming_depth = std::clamp(SettingNumber(read(depth.name)), depth.min, depth.max);
    // The boxes are loaded first, so the amplifier state is known before the volume range is set.
    s.volume_max = VolumeMax(s.Box("amplifier"));
    const std::string volume = read("volume");
    s.volume = std::clamp(SettingNumber(volume), 0, s.volume_max);
    // A stored "150" without the amplifier puts the slider at 100, while the label still shows
    // "150".
    s.volume_text = volume;  // the label shows the stored text as it is
    return s;
}

SettingsDialogState DefaultSettingsState() {
    return LoadSettingsState([](std::string_view name) {
        const Setting* row = FindSetting(name);
        return row ? std::string(row->default_value) : std::string();
    });
}

void SetAmplifier(SettingsDialogState& s, bool checked) {
    s.boxes["amplifier"] = checked;
    s.volume_max = VolumeMax(checked);
    s.volume = std::clamp(s.volume, 0, s.volume_max);
    // Unchecking with the slider at 180 moves it to 100, and the label shows "100".
    s.volume_text = std::to_string(s.volume);
}

std::vector<std::pair<std::string, std::string>> SettingsToStore(const SettingsDialogState& s) {
    std::vector<std::pair<std::string, std::string>> out;
    // All pass-0 rows are written first, then pass 1, then pass 2, each in table order; rows with
    // any other pass are never written.
    for (int pass = 0; pass <= 2; ++pass) {
        for (const Setting& row : SettingsTable()) {
            if (row.save_pass != pass) continue;
            const std::string name(row.name);
            if (IsCheckBox(row)) {
                out.emplace_back(name, StoredFor(row, s.Box(row.name)));
            } else if (row.rule == SettingRule::Number) {
                // Every Number row other than "volume" takes the naming depth.
                out.emplace_back(name,
                                 std::to_string(name == "volume" ? s.volume : s.naming_depth));
            } else if (s.quality >= 0 && s.quality < static_cast<int>(kQualityItems.size())) {
                out.emplace_back(name, std::string(kQualityItems[s.quality].code));
            }
        }
    }
    return out;
}

}  // namespace vz
