// The ffmpeg argument vector of one converter row, built from the texts the parameter boxes
// show, the stream-copy decision, the effect and the time range.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/media_tools.h"
#include "convert/profiles.h"

namespace vz {

inline constexpr int kEffectCount = 15;

// Box texts to ffmpeg encoder names: "x264" libx264, "xvid" libxvid, "VP8" libvpx, "aac" aac,
// "mp3" libmp3lame, "ogg" libvorbis, "pcm" pcm_s16le, "Original" copy; other texts pass as they
// stand.
std::string MapVideoCodec(std::string_view text);
std::string MapAudioCodec(std::string_view text);

// The frei0r plugin of the effect at a position of the effect box; "" outside 0..14.
std::string EffectFilter(int position);

// Whole seconds of a time range.
struct TimeRange {
    long long start = 0;
    long long end = 0;
    long long Length() const { return end - start; }
};

struct ConvertSettings {
    std::array<std::string, kParamCount> texts;  // the selected text of each box ("" for none)
    bool video_turbo = false;
    bool audio_turbo = false;
    // The profile has no video parameters (an audio format): the output gets no video stream,
    // where the format would otherwise take one ("-vn").
    bool audio_only = false;
    std::optional<int> effect;  // the effect position when the effect is ticked
    std::optional<TimeRange> range;
};

// The options after the input: video (copy, or codec, -preset veryfast for x264, rate, size,
// bit rate), audio (copy, or codec, bit rate, sample rate, channels), then the effect filter.
ToolArgs ConvertOptions(const ConvertSettings& settings);

// ffmpeg -nostdin [-t <length> -ss <start>] -y -i <input> <options> <output>.
ToolArgs ConvertCommand(const ConvertSettings& settings, const std::filesystem::path& input,
                        const std::filesystem::path& output);

// "HH:MM:SS" as seconds (hours from the first two characters, minutes from the two at position
// 3, seconds from the last two); 0 for text too short to read.
long long DurationSeconds(std::string_view text);

}  // namespace vz
