// What ffprobe says about a source file, and whether a profile's entries match it so closely
// that a side (video, or audio with video) can be copied unchanged ("TURBO").
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "convert/profiles.h"

namespace vz {

// The source columns of a converter row: the last video stream's codec_name, r_frame_rate,
// width "x" height and bit_rate, and the last audio stream's codec_name, sample_rate, channels
// and bit_rate. Empty when the file has no stream of that type.
struct SourceParams {
    std::string video_codec, frame_rate, size, video_bitrate;
    std::string audio_codec, sample_rate, channels, audio_bitrate;
    bool operator==(const SourceParams&) const = default;
};

// From ParseStreamList's streams.
SourceParams SourceParamsFromStreams(const std::vector<std::map<std::string, std::string>>& blocks);
// Runs ffprobe's stream list on the file (a worker thread, or the main thread at dialog start).
SourceParams ProbeSourceParams(const std::filesystem::path& media);

// r_frame_rate "a/b" as the quotient printed with six decimals, cut at ".000" (25/1 gives "25",
// 30000/1001 gives "29.970030"); "" when it is no fraction.
std::string FrameRateText(std::string_view r_frame_rate);

struct MatchResult {
    std::array<int, kParamCount> selection{};  // the position each box shows afterwards
    bool video_turbo = false;
    bool audio_turbo = false;
    bool operator==(const MatchResult&) const = default;
};

// The boxes after the stream-copy check of one row. Without auto_params, or with an effect or
// a range, both sides stay off and the boxes keep `current`. Otherwise each side that matches in
// all four parameters is TURBO and shows the matched entries; the other sides show the
// defaults. Audio is TURBO only with video. "N/A" and empty source values never match; with no
// row (source null) nothing matches.
MatchResult MatchSourceParameters(const ProfileParams& params,
                                  const std::array<int, kParamCount>& current,
                                  const SourceParams* source, bool auto_params, bool effect,
                                  bool range);

}  // namespace vz
