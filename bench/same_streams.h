// Whether the program's output and the hand command's hold the same streams, as ffprobe
// describes them: each stream's kind, codec, picture size and pixel format, sample rate and
// channels, packet count and duration, and the container's format. Two sides that made
// different files did different work, and their times do not compare.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"

namespace vz::bench {

// ffprobe's JSON of the compared entries, one entry a line; "" when ffprobe fails.
inline std::string StreamsOf(const std::filesystem::path& file) {
    const ProcessResult r = RunProcess(
        {{"ffprobe", "-v", "error", "-count_packets", "-show_entries",
          "stream=index,codec_type,codec_name,profile,width,height,pix_fmt,sample_rate,channels,"
          "channel_layout,nb_read_packets,duration:format=format_name",
          "-of", "json", file.string()},
         {},
         {}});
    return r.exit_status == 0 ? r.output : std::string();
}

// "" when both files hold the same streams; otherwise the lines of ffprobe's description that
// differ, ours first.
inline std::string StreamDifference(const std::filesystem::path& ours,
                                    const std::filesystem::path& hand) {
    const std::string a = StreamsOf(ours), b = StreamsOf(hand);
    if (a.empty() || b.empty())
        return "ffprobe could not read " + (a.empty() ? ours : hand).string() + "\n";
    if (a == b) return "";
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    const std::vector<std::string> la = lines(a), lb = lines(b);
    std::string diff;
    for (std::size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
        const std::string x = i < la.size() ? la[i] : "", y = i < lb.size() ? lb[i] : "";
        if (x != y) diff += "  ours: " + x + "\n  hand: " + y + "\n";
    }
    return diff;
}

}  // namespace vz::bench
