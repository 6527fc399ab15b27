/*
 * Reads a media file's stream parameters through the media tool and picks, for each of the eight
 * parameter boxes, the profile entry that fits the source. SourceParamsFromStreams keeps the
 * fields of the last video and the last audio stream block. MatchSourceParameters runs one rule
 * per box. It applies the video matches only when all four video boxes matched, and the audio
 * matches only when, in addition, all four audio boxes matched. Otherwise the profile defaults
 * stand, or the current selection when auto_params is false or effect or range is set.
 */
#include "convert/source_match.h"

#include <cstdio>
#include <optional>

#include "common/media_tools.h"
#include "common/number_text.h"

namespace vz {

namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // Only called with fixed non-empty names, so an empty search text never reaches this loop.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string Get(const std::map<std::string, std::string>& block, const char* key) {
    auto it = block.find(key);
    return it == block.end() ? "" : it->second;
}

// Empty text and both spellings of N/A count as no value, so that box is skipped and stays
// unmatched.
bool Usable(const std::string& value) { return !value.empty() && value != "N/A" && value != "n/a"; }

// Leading decimal digits as a number; nullopt for text that does not start with one and for a
// number too large for a long long.
std::optional<long long> LeadingNumber(std::string_view text) {
    // A first character that is not a digit gives nullopt before ReadLeadingInteger is asked.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    return ReadLeadingInteger(text);
}

using Rule = bool (*)(const std::string& entry, const std::string& source);

bool VideoCodecMatches(const std::string& entry, const std::string& source) {
    std::string name = entry;
    // Entry names are rewritten before an exact comparison with the stream's codec name: "x264"
    // becomes "h264" and matches a source "h264".
    ReplaceAll(name, "x264", "h264");
    ReplaceAll(name, "xvid", "mpeg4");
    ReplaceAll(name, "h263p", "h263");
    ReplaceAll(name, "libtheora", "theora");
    ReplaceAll(name, "VP8", "vp8");
    return name == source;
}

bool AudioCodecMatches(const std::string& entry, const std::string& source) {
    std::string name = entry;
    ReplaceAll(name, "ogg", "vorbis");
    ReplaceAll(name, "opencore_amrnb", "amrnb");
    ReplaceAll(name, "pcm", "pcm_s16le");
    return name == source;
}

bool FrameRateMatches(const std::string& entry, const std::string& source) {
    const std::string rate = FrameRateText(source);
    if (rate.empty()) return false;
    // An entry with a '.' is compared with as many leading characters of the rate text. Entry
    // "29.97" and source "30000/1001" give rate "29.970030", whose first five characters match. An
    // entry without '.' must equal the whole rate, which for "25/1" is "25".
    if (entry.find('.') != std::string::npos) return rate.substr(0, entry.size()) == entry;
    return entry == rate;
}

bool SameText(const std::string& entry, const std::string& source) { return entry == source; }

// The first entry above the source rate counts: the profile's rate that keeps the quality.
// An entry whose rate in bit/s does not fit is no number.
bool BitrateMatches(const std::string& entry, const std::string& source) {
    const std::optional<long long> kbits = LeadingNumber(entry);
    const std::optional<long long> bits = LeadingNumber(source);
    long long entry_bits = 0;
    // Entries are in thousands: "128k" reads as 128, that is 128000 bit/s. The test is strictly
    // greater, so it matches a source of "96000" but not "128000".
    if (!kbits || !bits || __builtin_mul_overflow(*kbits, 1000LL, &entry_bits)) return false;
    return entry_bits > *bits;
}

}  // namespace

SourceParams SourceParamsFromStreams(
    const std::vector<std::map<std::string, std::string>>& blocks) {
    SourceParams p;
    for (const auto& block : blocks) {
        // With several streams of one type, the later block overwrites the earlier, so the last
        // video and the last audio stream decide.
        const std::string type = Get(block, "codec_type");
        if (type == "video") {
            p.video_codec = Get(block, "codec_name");
            p.frame_rate = Get(block, "r_frame_rate");
            // Missing width and height still give "x", which is not empty and so is compared like
            // any size.
            p.size = Get(block, "width") + "x" + Get(block, "height");
            p.video_bitrate = Get(block, "bit_rate");
        } else if (type == "audio") {
            p.audio_codec = Get(block, "codec_name");
            p.sample_rate = Get(block, "sample_rate");
            p.channels = Get(block, "channels");
            p.audio_bitrate = Get(block, "bit_rate");
        }
    }
    return p;
}

SourceParams ProbeSourceParams(const std::filesystem::path& media) {
    return SourceParamsFromStreams(ParseStreamList(RunMediaTool(StreamListCommand(media))));
}

std::string FrameRateText(std::string_view r_frame_rate) {
    const size_t slash = r_frame_rate.find('/');
    if (slash == std::string_view::npos) return "";
    const std::optional<long long> num = LeadingNumber(r_frame_rate.substr(0, slash));
    const std::optional<long long> den = LeadingNumber(r_frame_rate.substr(slash + 1));
    // A zero denominator, as in "0/0", gives "" instead of a division.
    if (!num || !den || *den == 0) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%f",
                  static_cast<double>(static_cast<float>(*num) / static_cast<float>(*den)));
    std::string rate = text;
    // Only a ".000" run is cut, so "25.000000" becomes "25", while fractional rates keep all six
    // decimals.
    if (const size_t cut = rate.find(".000"); cut != std::string::npos) rate.resize(cut);
    return rate;
}

MatchResult MatchSourceParameters(const ProfileParams& params,
                                  const std::array<int, kParamCount>& current,
                                  const SourceParams* source, bool auto_params, bool effect,
                                  bool range) {
    MatchResult result;
    // The current selection is returned untouched, with both turbo flags false.
    if (!auto_params || effect || range) {
        result.selection = current;
        return result;
    }
    // Defaults come first, so without a source, or for boxes whose matches are not applied, the
    // profile's default stays.
    for (int i = 0; i < kParamCount; ++i) result.selection[i] = params[i].default_pos;
    if (!source) return result;

    // The order must follow ParamIndex, since sides, params and matched are indexed alike.
    const std::pair<const std::string*, Rule> sides[kParamCount] = {
        {&source->video_codec, VideoCodecMatches}, {&source->size, SameText},
        {&source->video_bitrate, BitrateMatches},  {&source->frame_rate, FrameRateMatches},
        {&source->audio_codec, AudioCodecMatches}, {&source->audio_bitrate, BitrateMatches},
        {&source->sample_rate, SameText},          {&source->channels, SameText},
    };
    std::array<int, kParamCount> matched;
    matched.fill(-1);
    for (int i = 0; i < kParamCount; ++i) {
        const std::string& value = *sides[i].first;
        if (!Usable(value)) continue;
        const auto& entries = params[i].entries;
        for (size_t e = 0; e < entries.size(); ++e)
            if (sides[i].second(entries[e], value)) {
                matched[i] = static_cast<int>(e);
                break;
            }
    }
    auto all = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (matched[i] < 0) return false;
        return true;
    };
    // Boxes kVideoCodec up to kAudioCodec are the four video boxes. Audio turbo also requires
    // video turbo, so audio matches are never applied on their own.
    result.video_turbo = all(kVideoCodec, kAudioCodec);
    result.audio_turbo = result.video_turbo && all(kAudioCodec, kParamCount);
    if (result.video_turbo)
        for (int i = kVideoCodec; i < kAudioCodec; ++i) result.selection[i] = matched[i];
    if (result.audio_turbo)
        for (int i = kAudioCodec; i < kParamCount; ++i) result.selection[i] = matched[i];
    return result;
}

}  // namespace vz
