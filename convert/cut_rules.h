// The cutter's rules without a window: the span slider's reports, the time texts, the output
// name and the ffmpeg argument vector of a cut.
//
// Span positions travel as texts of seconds with one decimal ("15.0"), always with a '.'
// whatever the locale.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/media_tools.h"

namespace vz {

// The slider reports its thumbs in this many parts of the file's length.
inline constexpr int64_t kSpanSliderScale = 10000;

// The thumbs of a "CutSliderChanged(a,b)" request: the decimal integer between the first '(' and
// the first ',' after it, and the one between that ',' and the next ')'. nullopt when a mark is
// missing or a number does not read; each value is kept within 0..kSpanSliderScale.
struct SliderThumbs {
    int64_t start = 0;
    int64_t end = 0;
};
std::optional<SliderThumbs> ParseCutSliderReport(std::string_view request);

// A thumb in seconds: thumb x length_ms (64-bit) / 10,000,000 in floating point, single precision.
float ThumbSeconds(int64_t thumb, int64_t length_ms);

// Seconds as text with one decimal: 15.0, 123.4 (never a ',').
std::string SecondsText(double seconds);

// The span the dialog works with, as texts of seconds with one decimal.
struct CutSpan {
    std::string start;
    std::string end;
    std::string length;  // end minus start
};
// The span of a slider report for a file of length_ms, and whether the start moved (its text
// differs from previous_start).
CutSpan SpanFromThumbs(const SliderThumbs& thumbs, int64_t length_ms,
                       const std::string& previous_start, bool* start_moved);
// The whole file: 0.0 to the length.
CutSpan WholeFileSpan(int64_t length_ms);

// "123.4" -> "00:02:03.4": the whole seconds before the first '.' as hours:minutes:seconds
// (hours do not wrap at a day), then '.' and the last character of the text. A text without '.'
// gets ".0"; a text that is no number gives "00:00:00.0".
std::string FormatSecondsTenths(std::string_view seconds_text);

// A span text in milliseconds (64-bit, truncated); 0 for a text that is no number.
int64_t SpanMilliseconds(std::string_view seconds_text);
// A span text in whole seconds (truncated); 0 for a text that is no number.
long long SpanWholeSeconds(std::string_view seconds_text);

// The length of the duration column ("HH:MM:SS": hours from the first two characters, minutes
// from the two at position 3, seconds from the last two) in milliseconds; 0 when it does not read.
int64_t DurationColumnMilliseconds(std::string_view duration);

// "Cut fragment from 00:00:15.0 to 00:00:45.0".
std::string CutSpanLabel(const CutSpan& span);

// "Fragment of " + MakeSafeFileName(title) + "." + the format column in lower case (made safe
// too, so it can never hold a '/').
std::string CutOutputName(std::string_view title, std::string_view format_column);

// Where cuts go: documents + "Vezudidirez".
std::filesystem::path CutOutputFolder(const std::filesystem::path& documents);

// folder / name when nothing of that name exists there, else the first free
// "<stem> (2)<ext>", "<stem> (3)<ext>", ... (a dangling link counts as taken).
std::filesystem::path FreeOutputPath(const std::filesystem::path& folder, const std::string& name);

// ffmpeg -nostdin -ss <start> -i <source> -t <length> -vcodec copy -acodec copy <output>.
// The seek stands before the input, so the copy starts at the keyframe at or before the start
// and the picture begins with the sound. No "-y": an existing file is never overwritten. An
// empty output adds nothing (for CutRun, which gives ffmpeg its temporary in that place).
ToolArgs CutCommand(const std::filesystem::path& source, const CutSpan& span,
                    const std::filesystem::path& output);

}  // namespace vz
