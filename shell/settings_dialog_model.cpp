#include "shell/settings_dialog_model.h"

#include <algorithm>
#include <cctype>

namespace vz {
namespace {

constexpr std::array<SettingsBox, 24> kBoxes = {{
    {1066, "aspect", BoxRule::Aspect, false},
    {1067, "amplifier", BoxRule::Plain, false},
    {1138, "autoopenfolder", BoxRule::Plain, true},
    {1139, "showmessage", BoxRule::Inverted, false},
    {1140, "showdialogs", BoxRule::Inverted, false},
    {1141, "downloadhttp", BoxRule::Plain, true},
    {1142, "downloadrtmp", BoxRule::Plain, true},
    {1144, "accelerator", BoxRule::Plain, true},
    {1146, "repairvideos", BoxRule::Plain, true},
    {1145, "namingvideos", BoxRule::Plain, true},
    {1147, "mp4", BoxRule::Plain, true},
    {1073, "x_flv", BoxRule::Plain, true},
    {1074, "webm", BoxRule::Plain, true},
    {1076, "quicktime", BoxRule::Plain, false},
    {1075, "x_m4v", BoxRule::Plain, false},
    {1149, "mpeg", BoxRule::Plain, false},
    {1079, "x_matroska", BoxRule::Plain, false},
    {1150, "x_ms_wmv", BoxRule::Plain, false},
    {1151, "threegpp", BoxRule::Plain, false},
    {1090, "x_msvideo", BoxRule::Plain, false},
    {1148, "ogg", BoxRule::Plain, false},
    {1056, "cutpreview", BoxRule::Plain, true},
    {1155, "draganddrop", BoxRule::Plain, true},
    {1153, "restoremainwindow", BoxRule::Plain, true},
}};

// The flags in the order they are stored after "volume".
constexpr std::array<std::string_view, 19> kPlainSaveOrder = {
    "downloadhttp", "downloadrtmp", "accelerator", "repairvideos",     "namingvideos",
    "mp4",          "x_flv",        "webm",        "quicktime",        "x_m4v",
    "mpeg",         "x_matroska",   "x_ms_wmv",    "threegpp",         "x_msvideo",
    "ogg",          "cutpreview",   "draganddrop", "restoremainwindow"};

const char* Flag(bool on) { return on ? "true" : "false"; }

}  // namespace

std::span<const SettingsBox> SettingsBoxes() { return kBoxes; }

int QualityIndexForCode(std::string_view code) {
    for (size_t i = 0; i < kQualityItems.size(); ++i)
        if (kQualityItems[i].code == code) return static_cast<int>(i);
    return -1;
}

bool SettingsDialogState::Box(std::string_view value) const {
    auto it = boxes.find(value);
    return it != boxes.end() && it->second;
}

int DecimalValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1'000'000'000);
    return static_cast<int>(negative ? -value : value);
}

SettingsDialogState LoadSettingsState(const std::function<std::string(std::string_view)>& read) {
    SettingsDialogState s;
    s.quality = QualityIndexForCode(read("youtube"));
    for (const SettingsBox& box : kBoxes) {
        const std::string value = read(box.value);
        bool checked = false;
        switch (box.rule) {
            case BoxRule::Plain:
                checked = value == "true";
                break;
            case BoxRule::Inverted:
                checked = value != "true";
                break;
            case BoxRule::Aspect:
                checked = value == "false";
                break;
        }
        s.boxes[std::string(box.value)] = checked;
    }
    s.naming_depth =
        std::clamp(DecimalValue(read("namingdepth")), kNamingDepthMin, kNamingDepthMax);
    s.volume_max = s.Box("amplifier") ? 200 : 100;
    const std::string volume = read("volume");
    s.volume = std::clamp(DecimalValue(volume), 0, s.volume_max);
    s.volume_text = volume;  // the label shows the stored text as it is
    return s;
}

SettingsDialogState DefaultSettingsState() {
    SettingsDialogState s;
    s.quality = 0;
    for (const SettingsBox& box : kBoxes) s.boxes[std::string(box.value)] = box.default_checked;
    s.naming_depth = 50;
    s.volume_max = 100;
    s.volume = 100;
    s.volume_text = "100";
    return s;
}

void SetAmplifier(SettingsDialogState& s, bool checked) {
    s.boxes["amplifier"] = checked;
    s.volume_max = checked ? 200 : 100;
    s.volume = std::clamp(s.volume, 0, s.volume_max);
    s.volume_text = std::to_string(s.volume);
}

std::vector<std::pair<std::string, std::string>> SettingsToStore(const SettingsDialogState& s) {
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("autoopenfolder", Flag(s.Box("autoopenfolder")));
    out.emplace_back("showmessage", Flag(!s.Box("showmessage")));
    out.emplace_back("showdialogs", Flag(!s.Box("showdialogs")));
    out.emplace_back("aspect", Flag(!s.Box("aspect")));
    out.emplace_back("amplifier", Flag(s.Box("amplifier")));
    out.emplace_back("volume", std::to_string(s.volume));
    for (std::string_view name : kPlainSaveOrder)
        out.emplace_back(std::string(name), Flag(s.Box(name)));
    out.emplace_back("namingdepth", std::to_string(s.naming_depth));
    if (s.quality >= 0 && s.quality < static_cast<int>(kQualityItems.size()))
        out.emplace_back("youtube", std::string(kQualityItems[s.quality].code));
    return out;
}

}  // namespace vz
