/*
 * Pure functions behind the burner dialog. Table lookups turn media type numbers into texts and
 * into CD, DVD and dual-layer flags, and the flags choose which sizes the size list offers. The
 * chosen size index then drives the capacity meter. Other functions format times, progress and the
 * final status, and WrapText breaks text into lines by a width measure that the caller supplies.
 * No state is kept between calls beyond the constant tables.
 */
#include "burner/dialog_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vz {

namespace {

// kAll marks media that take an image of any size and sets all three flags. kNone sets none, so HD
// DVD and Blu-ray types add their text but offer no size.
enum class Flag { kNone, kCd, kDvd, kDualLayer, kAll };

struct MediaTypeRow {
    int type;
    const char* text;
    Flag flag;
};

// Searched linearly by type. A type not listed gets the unknown text and no flag.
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

// The position in this table is the size index used by MediaSizeEntries, MediaSizeAt and
// ComputeCapacity; capacities are in decimal bytes.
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
        // Texts are joined with ", ", and unknown types still appear as "Unknown Media Type".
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

// No bounds check: index must be 0..2, as MediaSizeEntries returns.
const MediaSize& MediaSizeAt(int index) { return kMediaSizes[index]; }

std::vector<int> MediaSizeEntries(const MediaFlags& flags) {
    std::vector<int> entries;
    if (flags.cd) entries.push_back(0);
    if (flags.dvd) entries.push_back(1);
    if (flags.dual_layer) entries.push_back(2);
    return entries;
}

int DefaultMediaEntry(int count) {
    // For example, entries {0, 1} (CD and DVD) select position 1, the DVD size.
    if (count >= 2) return 1;
    return count == 1 ? 0 : -1;
}

CapacityView ComputeCapacity(std::uint64_t total, int size_index) {
    CapacityView view;
    // An out-of-range index, including -1 for no selection, gives an empty meter with no max text.
    if (size_index < 0 || size_index > 2) return view;
    const MediaSize& size = kMediaSizes[size_index];
    view.max_text = size.max_text;
    if (total == 0) return view;
    // Integer percent, rounded down: 350,000,000 bytes on the 700MB size gives 50. 701,000,000
    // gives 100 and is not flagged, because error needs a percent above 100.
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
    // For example, 125 seconds gives "2:05".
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
    // Avoids a division by zero; written equal to total gives "Progress: 100%".
    if (written == 0 || total == 0) return "Progress";
    char text[32];
    std::snprintf(text, sizeof text, "Progress: %d%%", static_cast<int>(written * 100 / total));
    return text;
}

std::string FinishedText(HResult code, const std::string& text) {
    if (!text.empty()) {
        // A non-negative code never gets anything appended.
        if (code >= 0) return text;
        // The writer's texts show their code already; it is not repeated.
        const std::string hex = HexCode(code);
        const auto same = [](unsigned char a, unsigned char b) {
            return std::tolower(a) == std::tolower(b);
        };
        // The search ignores case, so the code still counts as shown when the text writes its hex
        // digits in the other case.
        if (std::search(text.begin(), text.end(), hex.begin(), hex.end(), same) != text.end())
            return text;
        return text + " - Error:" + HexCode(code, true);
    }
    return code < 0 ? "Burn failed! Error: " + HexCode(code) : "Burn completed successfully!";
}

namespace {

// Length of the UTF-8 character that starts at text[i].
size_t CharLength(const std::string& text, size_t i) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

// The longest start of `word` that fits (at least one character), cut after its last '/' when
// that leaves something on the line.
size_t FittingStart(const std::string& word, int width,
                    const std::function<int(const std::string&)>& measure) {
    // The first character is kept even when it alone is too wide, so every cut makes progress.
    size_t fits = CharLength(word, 0);
    for (size_t end = fits; end < word.size();) {
        const size_t next = end + CharLength(word, end);
        if (measure(word.substr(0, next)) > width) break;
        fits = end = next;
    }
    // A '/' at the very start or at the last fitting position is not used. For example,
    // "dir/sub/file" that fits as "dir/sub/fi" is cut after "dir/sub/".
    const size_t slash = word.rfind('/', fits - 1);
    if (slash != std::string::npos && slash > 0 && slash + 1 < fits) return slash + 1;
    return fits;
}

void WrapParagraph(const std::string& text, int width,
                   const std::function<int(const std::string&)>& measure,
                   std::vector<std::string>& lines) {
    std::string line;
    size_t pos = 0;
    // The <= lets empty text, and text ending in a space, pass once more, so the final line is
    // still pushed after the loop.
    while (pos <= text.size()) {
        const size_t space = std::min(text.find(' ', pos), text.size());
        std::string word = text.substr(pos, space - pos);
        pos = space + 1;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (measure(joined) <= width) {
            line = joined;
            continue;
        }
        // An over-wide word starts on the current line to fill it. A word that fits a line by
        // itself moves whole to the next line instead.
        if (!line.empty() && measure(word) > width) {
            // A word too wide for any line starts on this one.
            const size_t cut = FittingStart(joined, width, measure);
            // The cut must lie past the space after line, otherwise none of the word fits here and
            // the line is pushed unchanged.
            if (cut > line.size() + 1) {
                lines.push_back(joined.substr(0, cut));
                word = joined.substr(cut);
                line.clear();
            }
        }
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        // Splits an over-wide word into chunks until the rest fits. A single remaining character
        // stays even when it is too wide.
        while (word.size() > CharLength(word, 0) && measure(word) > width) {
            const size_t cut = FittingStart(word, width, measure);
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = std::move(word);
    }
    lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, int width,
                                  const std::function<int(const std::string&)>& measure) {
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        // Each '\n' starts a paragraph that is wrapped on its own, so "a\n\nb" gives three lines,
        // the middle one empty.
        const size_t end = text.find('\n', pos);
        WrapParagraph(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos),
                      width, measure, lines);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return lines;
}

std::string DefaultVolumeLabel(std::time_t now) {
    std::tm local{};
    // Uses the local time zone through the reentrant localtime_r; the formatted label is ten
    // characters, well within the buffer.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y_%m_%d", &local);
    return text;
}

}  // namespace vz
