/*
 * Computes the cutter's span from a two-thumb slider report: the thumbs are read from
 * "(start,end)" text, scaled by the media length to seconds with one decimal, and shown as
 * HH:MM:SS.t. The span texts then feed an ffmpeg stream-copy cut command, whose output name is
 * built from the title and the format column and numbered to avoid existing files. Duration and
 * span texts are parsed strictly, and bad input gives 0 or nullopt rather than an error.
 */
#include "convert/cut_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/file_helpers.h"
#include "common/texts/ui_texts.h"

namespace vz {
namespace {

// Example: " 42 " gives 42; "4 2", "42s" or "+42" give nullopt, as from_chars takes no plus sign
// here and must consume the whole text. A leading '-' is accepted.
std::optional<int64_t> ReadInteger(std::string_view text) {
    // Blanks around the number are allowed, nothing else.
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ReadSeconds(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Blanks are not trimmed here; !(value >= 0) rejects negatives and NaN together.
    if (ec != std::errc() || end != text.data() + text.size() || !(value >= 0)) return std::nullopt;
    return value;
}

std::string TwoDigits(long long value) {
    char buffer[32];
    // Pads to at least two digits: 5 gives "05", and 123 stays "123".
    std::snprintf(buffer, sizeof buffer, "%02lld", value);
    return buffer;
}

}  // namespace

// Takes the first '(' and then the next ',' and ')' after it; e.g. "set(10, 250)" gives thumbs 10
// and 250, each clamped to 0..kSpanSliderScale. A missing delimiter or a non-integer field gives
// nullopt.
std::optional<SliderThumbs> ParseCutSliderReport(std::string_view request) {
    const size_t open = request.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const size_t comma = request.find(',', open + 1);
    if (comma == std::string_view::npos) return std::nullopt;
    const size_t close = request.find(')', comma + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const auto start = ReadInteger(request.substr(open + 1, comma - open - 1));
    const auto end = ReadInteger(request.substr(comma + 1, close - comma - 1));
    if (!start || !end) return std::nullopt;
    return SliderThumbs{std::clamp<int64_t>(*start, 0, kSpanSliderScale),
                        std::clamp<int64_t>(*end, 0, kSpanSliderScale)};
}

float ThumbSeconds(int64_t thumb, int64_t length_ms) {
    return static_cast<float>(static_cast<double>(thumb * length_ms) / 10000000.0);
}

std::string SecondsText(double seconds) {
    // to_chars ignores the locale: the text always has a '.'.
    char buffer[64];
    // One fixed decimal: 12.34 gives "12.3"; a value too long for the buffer gives "0.0".
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
    if (ec != std::errc()) return "0.0";
    return std::string(buffer, end);
}

CutSpan SpanFromThumbs(const SliderThumbs& thumbs, int64_t length_ms,
                       const std::string& previous_start, bool* start_moved) {
    const float start = ThumbSeconds(thumbs.start, length_ms);
    const float end = ThumbSeconds(thumbs.end, length_ms);
    // The length is computed from the unrounded values, so it can differ by a tenth from the shown
    // texts: start 0.04 and end 1.06 show "0.0" and "1.1" but a length of "1.0".
    CutSpan span{SecondsText(start), SecondsText(end), SecondsText(end - start)};
    // Compares the formatted text, so a change smaller than the shown tenth does not count as a
    // start move.
    if (start_moved) *start_moved = span.start != previous_start;
    return span;
}

CutSpan WholeFileSpan(int64_t length_ms) {
    bool moved = false;
    // A negative length is treated as 0, giving "0.0" for start, end and length.
    return SpanFromThumbs({0, kSpanSliderScale}, std::max<int64_t>(length_ms, 0), "", &moved);
}

std::string FormatSecondsTenths(std::string_view seconds_text) {
    const size_t dot = seconds_text.find('.');
    const std::string_view whole = seconds_text.substr(0, dot);
    const auto seconds = ReadInteger(whole);
    if (!seconds || *seconds < 0) return "00:00:00.0";
    // Takes the last character as the tenth, matching SecondsText's single decimal; e.g. "3725.4"
    // gives "01:02:05.4", and "90" gives "00:01:30.0".
    const char tenth = dot == std::string_view::npos ? '0' : seconds_text.back();
    const long long s = *seconds;
    return TwoDigits(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60) + "." +
           std::string(1, std::isdigit(static_cast<unsigned char>(tenth)) ? tenth : '0');
}

int64_t SpanMilliseconds(std::string_view seconds_text) {
    const auto seconds = ReadSeconds(seconds_text);
    // Rounds to the nearest millisecond: "1.25" gives 1250; unreadable text gives 0.
    return seconds ? static_cast<int64_t>(*seconds * 1000.0 + 0.5) : 0;
}

long long SpanWholeSeconds(std::string_view seconds_text) {
    const auto seconds = ReadSeconds(seconds_text);
    // Truncates toward zero: "12.9" gives 12.
    return seconds ? static_cast<long long>(*seconds) : 0;
}

int64_t DurationColumnMilliseconds(std::string_view duration) {
    // Unlike DurationSeconds, one unreadable or negative field makes the whole result 0;
    // "00:01:30" gives 90000.
    if (duration.size() < 8) return 0;
    const auto hours = ReadInteger(duration.substr(0, 2));
    const auto minutes = ReadInteger(duration.substr(3, 2));
    const auto seconds = ReadInteger(duration.substr(duration.size() - 2));
    if (!hours || !minutes || !seconds || *hours < 0 || *minutes < 0 || *seconds < 0) return 0;
    return (*hours * 3600 + *minutes * 60 + *seconds) * 1000;
}

std::string CutSpanLabel(const CutSpan& span) {
    const UiTextTable& t = Texts();
    // Spaces are added only around the "to" text; the prefix text is joined directly to the start
    // time.
    return t.m_strCutFragmentFrom + FormatSecondsTenths(span.start) + " " + t.m_strTo + " " +
           FormatSecondsTenths(span.end);
}

std::string CutOutputName(std::string_view title, std::string_view format_column) {
    std::string extension;
    for (char c : format_column) {
        const auto u = static_cast<unsigned char>(c);
        // Control characters and slashes are dropped so that the format column cannot add a folder
        // part; e.g. "MP4" gives the extension "mp4".
        if (u < 0x20 || c == '/' || c == '\\') continue;
        extension += static_cast<char>(std::tolower(u));
    }
    return Texts().m_strFragmentOf + MakeSafeFileName(title) + "." + extension;
}

std::filesystem::path CutOutputFolder(const std::filesystem::path& documents) {
    return documents / "Vezudidirez";
}

std::filesystem::path FreeOutputPath(const std::filesystem::path& folder, const std::string& name) {
    const auto taken = [](const std::filesystem::path& p) {
        std::error_code ec;
        // Anything at the path, including a dangling link, counts as taken; a status error other
        // than not-found counts as taken too.
        return std::filesystem::symlink_status(p, ec).type() !=
               std::filesystem::file_type::not_found;
    };
    std::filesystem::path path = folder / name;
    if (!taken(path)) return path;
    const std::filesystem::path base(name);
    const std::string stem = base.stem().string();
    const std::string ext = base.extension().string();
    // Numbering starts at 2: when "clip.mp4" is taken the result is "clip (2).mp4", then "clip
    // (3).mp4", until a free name is found.
    for (int n = 2;; ++n) {
        path = folder / (stem + " (" + std::to_string(n) + ")" + ext);
        if (!taken(path)) return path;
    }
}

ToolArgs CutCommand(const std::filesystem::path& source, const CutSpan& span,
                    const std::filesystem::path& output) {
    // -ss before -i seeks in the input, and both streams are copied without re-encoding; an empty
    // output path leaves the output argument off.
    ToolArgs args = FfmpegCommand({"-ss", span.start, "-i", ToolPathArgument(source), "-t",
                                   span.length, "-vcodec", "copy", "-acodec", "copy"});
    if (!output.empty()) args.push_back(ToolPathArgument(output));
    return args;
}

}  // namespace vz
