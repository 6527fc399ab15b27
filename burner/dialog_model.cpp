#include "burner/dialog_model.h"

#include <cstdio>

namespace vz {

namespace {

enum class Flag { kNone, kCd, kDvd, kDualLayer, kAll };

struct MediaTypeRow {
    int type;
    const char* text;
    Flag flag;
};

constexpr MediaTypeRow kMediaTypes[] = {
    {kMediaCdRom, "CD-ROM or CD-R/RW media", Flag::kCd},
    {kMediaCdR, "CD-R", Flag::kCd},
    {kMediaCdRw, "CD-RW", Flag::kCd},
    {kMediaDvdRom, "DVD ROM", Flag::kDvd},
    {kMediaDvdRam, "DVD-RAM", Flag::kDvd},
    {kMediaDvdPlusR, "DVD+R", Flag::kDvd},
    {kMediaDvdPlusRw, "DVD+RW", Flag::kDvd},
    {kMediaDvdPlusRDualLayer, "DVD+R Dual Layer", Flag::kDualLayer},
    {kMediaDvdDashR, "DVD-R", Flag::kDvd},
    {kMediaDvdDashRw, "DVD-RW", Flag::kDvd},
    {kMediaDvdDashRDualLayer, "DVD-R Dual Layer", Flag::kDualLayer},
    {kMediaDisk, "random-access writes", Flag::kAll},
    {kMediaDvdPlusRwDualLayer, "DVD+RW DL", Flag::kDualLayer},
    {kMediaHdDvdRom, "HD DVD-ROM", Flag::kNone},
    {kMediaHdDvdR, "HD DVD-R", Flag::kNone},
    {kMediaHdDvdRam, "HD DVD-RAM", Flag::kNone},
    {kMediaBdRom, "Blu-ray DVD (BD-ROM)", Flag::kNone},
    {kMediaBdR, "Blu-ray media", Flag::kNone},
    {kMediaBdRe, "Blu-ray Rewritable media", Flag::kNone},
};

constexpr MediaSize kMediaSizes[] = {
    {"700MB CD Media", "700MB", 700000000ULL},
    {"4.7GB DVD Media", "4.7GB", 4700000000ULL},
    {"8.5GB Dual-Layer DVD", "8.5GB", 8500000000ULL},
};

const MediaTypeRow* FindType(int type) {
    for (const auto& row : kMediaTypes)
        if (row.type == type) return &row;
    return nullptr;
}

}  // namespace

std::string MediaTypeText(int type) {
    const MediaTypeRow* row = FindType(type);
    return row ? row->text : "Unknown Media Type";
}

MediaSummary SummarizeMediaTypes(const std::vector<int>& types) {
    MediaSummary summary;
    for (const int type : types) {
        if (!summary.text.empty()) summary.text += ", ";
        summary.text += MediaTypeText(type);
        const MediaTypeRow* row = FindType(type);
        const Flag flag = row ? row->flag : Flag::kNone;
        if (flag == Flag::kCd || flag == Flag::kAll) summary.flags.cd = true;
        if (flag == Flag::kDvd || flag == Flag::kAll) summary.flags.dvd = true;
        if (flag == Flag::kDualLayer || flag == Flag::kAll) summary.flags.dual_layer = true;
    }
    return summary;
}

const MediaSize& MediaSizeAt(int index) { return kMediaSizes[index]; }

std::vector<int> MediaSizeEntries(const MediaFlags& flags) {
    std::vector<int> entries;
    if (flags.cd) entries.push_back(0);
    if (flags.dvd) entries.push_back(1);
    if (flags.dual_layer) entries.push_back(2);
    return entries;
}

int DefaultMediaEntry(int count) {
    if (count >= 2) return 1;
    return count == 1 ? 0 : -1;
}

CapacityView ComputeCapacity(std::uint64_t total, int size_index) {
    CapacityView view;
    if (size_index < 0 || size_index > 2) return view;
    const MediaSize& size = kMediaSizes[size_index];
    view.max_text = size.max_text;
    if (total == 0) return view;
    const std::uint64_t percent = total * 100 / size.capacity;
    if (percent <= 100) {
        view.position = static_cast<int>(percent);
    } else {
        view.position = 100;
        view.error = true;
    }
    return view;
}

std::string FormatMinutes(int seconds) {
    if (seconds <= 0) return "0:00";
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string ActionStatusText(int action) {
    switch (action) {
        case kActionValidatingMedia:
            return "Validating current media...";
        case kActionFormattingMedia:
            return "Formatting media...";
        case kActionInitializingHardware:
            return "Initializing hardware...";
        case kActionCalibratingPower:
            return "Optimizing laser intensity...";
        case kActionFinalization:
            return "Finalizing writing...";
        case kActionCompleted:
            return "Completed!";
        default:
            return {};
    }
}

std::string ProgressText(std::int64_t written, std::int64_t total) {
    if (written == 0 || total == 0) return "Progress";
    char text[32];
    std::snprintf(text, sizeof text, "Progress: %d%%", static_cast<int>(written * 100 / total));
    return text;
}

std::string FinishedText(HResult code, const std::string& text) {
    if (!text.empty()) return code < 0 ? text + " - Error:" + HexCode(code, true) : text;
    return code < 0 ? "Burn failed! Error: " + HexCode(code) : "Burn completed successfully!";
}

std::string DefaultVolumeLabel(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y_%m_%d", &local);
    return text;
}

}  // namespace vz
