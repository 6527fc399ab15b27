// The burner dialog's rules that need no window: media texts and sizes, the capacity meter, and
// the texts it shows for progress and results. The dialog turns events into these calls.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "burner/disc_layer.h"

namespace vz {

// The text of a media type ("Unknown Media Type" for any other number).
std::string MediaTypeText(int type);

// Which media sizes a device's supported types offer.
struct MediaFlags {
    bool cd = false;
    bool dvd = false;
    bool dual_layer = false;
    bool operator==(const MediaFlags&) const = default;
};

// The supported-media line ("CD-R, CD-RW") and the flags the types set. Random-access media (a
// disk, or a file standing in for a disc) take an image of any size, so they offer every size.
struct MediaSummary {
    std::string text;
    MediaFlags flags;
};
MediaSummary SummarizeMediaTypes(const std::vector<int>& types);

// The media sizes: index 0 (700 MB CD), 1 (4.7 GB DVD), 2 (8.5 GB dual-layer DVD).
struct MediaSize {
    const char* entry;     // in the media-size list
    const char* max_text;  // at the right end of the meter
    std::uint64_t capacity;
};
const MediaSize& MediaSizeAt(int index);

// The size indices a device offers, in list order.
std::vector<int> MediaSizeEntries(const MediaFlags& flags);
// The entry to select among `count` entries: the second (the DVD size after CD) when there are
// two or more, the only one when there is one, none (-1) when there are none.
int DefaultMediaEntry(int count);

// The capacity meter for `total` bytes on the chosen size (-1: none).
struct CapacityView {
    std::string max_text;  // "" without a size
    int position = 0;      // 0..100
    bool error = false;    // over-full
    bool operator==(const CapacityView&) const = default;
};
CapacityView ComputeCapacity(std::uint64_t total, int size_index);

// "m:ss" of a time in seconds, "0:00" when it is not positive.
std::string FormatMinutes(int seconds);

// The status text of a write action; "" for actions that change nothing (writing data has its
// own texts).
std::string ActionStatusText(int action);

// "Progress: 42%", or "Progress" while either count is 0.
std::string ProgressText(std::int64_t written, std::int64_t total);

// The status line at the end of a burn: the text, with the code added after a failure unless the
// text shows it already.
std::string FinishedText(HResult code, const std::string& text);

// Breaks `text` into lines no wider than `width`, as `measure` gives the width of a piece of text:
// at spaces where it can, and inside a word that is wider than a line by itself (after its last
// '/' that fits, else after as many characters as fit; never inside a UTF-8 character). Line
// breaks in the text are kept. Joined again, the lines hold every character of the text but the
// spaces at which they break.
std::vector<std::string> WrapText(const std::string& text, int width,
                                  const std::function<int(const std::string&)>& measure);

// The volume label a new dialog proposes: the local date as "%Y_%m_%d".
std::string DefaultVolumeLabel(std::time_t now);

}  // namespace vz
