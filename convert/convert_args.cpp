/*
 * Turns converter box texts into ffmpeg arguments: box names map to encoder names, an effect
 * position picks a frei0r filter, and ConvertOptions assembles the video, audio and filter
 * options. ConvertCommand wraps those options with the input, the output and an optional time
 * range. DurationSeconds reads a duration column's text for the progress total of a row.
 */
#include "convert/convert_args.h"

#include <utility>

namespace vz {

namespace {

// Linear search with an exact, case-sensitive match; an unlisted text, such as "h264" or "X264",
// comes back unchanged.
std::string Map(std::string_view text,
                std::initializer_list<std::pair<const char*, const char*>> table) {
    for (const auto& [from, to] : table)
        if (text == from) return to;
    return std::string(text);
}

// Any non-digit makes the whole field 0, so "0x" reads 0, not a partial number; an empty field
// also gives 0.
int TwoDigits(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string MapVideoCodec(std::string_view text) {
    return Map(text,
               {{"x264", "libx264"}, {"xvid", "libxvid"}, {"VP8", "libvpx"}, {"Original", "copy"}});
}

std::string MapAudioCodec(std::string_view text) {
    // This ffmpeg has no libvo_aacenc; its own aac encoder takes the same options.
    return Map(text, {{"aac", "aac"},
                      {"mp3", "libmp3lame"},
                      {"ogg", "libvorbis"},
                      {"pcm", "pcm_s16le"},
                      {"Original", "copy"}});
}

std::string EffectFilter(int position) {
    // Where no plugin of the effect's name exists, the nearest one of the frei0r set stands in.
    // glitch0r glitches too rarely at its defaults to be seen in a short clip.
    static constexpr const char* kFilters[kEffectCount] = {
        "bw0r",       "cartoon",   "glitch0r:0.8|0.5|0.5|0.5",
        "equaliz0r",  "delaygrab", "defish0r",
        "baltan",     "glow",      "rgbparade",
        "invert0r",   "nervous",   "pixeliz0r",
        "scanline0r", "sobel",     "vertigo"};
    // Positions come from the effect box, so the table order must match the box's entry order; a
    // position outside 0..14 gives "" and ConvertOptions then adds no filter.
    if (position < 0 || position >= kEffectCount) return "";
    return kFilters[position];
}

ToolArgs ConvertOptions(const ConvertSettings& s) {
    ToolArgs options;
    // Appends a flag and its value unless the text is empty or equals the box's skip text; the
    // suffix turns a bit rate such as "128" into "128k".
    auto add = [&](const char* flag, const std::string& text, const char* skip,
                   const char* suffix = "") {
        if (text.empty() || (skip && text == skip)) return;
        options.push_back(flag);
        options.push_back(text + suffix);
    };
    // An audio-only profile gets -vn and none of the video options, even when video copy was
    // chosen.
    if (s.audio_only) {
        options.push_back("-vn");
    } else if (s.video_turbo) {
        options.insert(options.end(), {"-vcodec", "copy"});
    } else {
        const std::string& codec = s.texts[kVideoCodec];
        if (!codec.empty()) {
            const std::string mapped = MapVideoCodec(codec);
            options.insert(options.end(), {"-vcodec", mapped});
            if (mapped == "libx264") options.insert(options.end(), {"-preset", "veryfast"});
        }
        add("-r", s.texts[kFrameRate], "Auto");
        add("-s", s.texts[kFrameSize], "Original");
        add("-b", s.texts[kVideoBitrate], "Auto", "k");
    }
    if (s.audio_turbo) {
        options.insert(options.end(), {"-acodec", "copy"});
    } else {
        const std::string& codec = s.texts[kAudioCodec];
        if (!codec.empty()) options.insert(options.end(), {"-acodec", MapAudioCodec(codec)});
        add("-ab", s.texts[kAudioBitrate], "Auto", "k");
        add("-ar", s.texts[kSampleRate], "Auto");
        add("-ac", s.texts[kChannels], "Auto");
    }
    // The effect filter is left out for audio-only output, which has no video stream to filter.
    if (s.effect && !s.audio_only) {
        const std::string filter = EffectFilter(*s.effect);
        if (!filter.empty()) options.insert(options.end(), {"-vf", "frei0r=" + filter});
    }
    return options;
}

ToolArgs ConvertCommand(const ConvertSettings& s, const std::filesystem::path& input,
                        const std::filesystem::path& output) {
    // With a range, the range's length and start go into the command ahead of the input; e.g.
    // start 30 and end 90 pass length 60 and start 30.
    if (s.range)
        return RangeCommand(s.range->Length(), s.range->start, input, ConvertOptions(s), output);
    return OverwriteCommand(input, ConvertOptions(s), output);
}

long long DurationSeconds(std::string_view text) {
    // Example: "01:02:03" gives 1*3600 + 2*60 + 3 = 3723. Text shorter than "HH:MM:SS" gives 0,
    // and a non-digit field counts as 0 without spoiling the other fields.
    if (text.size() < 8) return 0;
    return TwoDigits(text.substr(0, 2)) * 3600LL + TwoDigits(text.substr(3, 2)) * 60LL +
           TwoDigits(text.substr(text.size() - 2));
}

}  // namespace vz
