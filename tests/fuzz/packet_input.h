// The fuzz input format of the packet parser harness, shared with its seed writer:
// byte 0: settings bits, byte 1: naming depth, then packets, each as a 2-byte little-endian
// length and that many bytes (the last one may be cut short by the end of the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vz::fuzz {

enum SettingBits : std::uint8_t {
    kDownloadHttp = 1,
    kNamingVideos = 2,
    kCatchVideo = 4,    // every video type
    kCatchAudio = 8,    // audio responses
    kBestQuality = 16,  // "" instead of a format code
};

inline std::string Encode(std::uint8_t bits, std::uint8_t depth,
                          const std::vector<std::vector<std::uint8_t>>& packets) {
    std::string out;
    out.push_back(char(bits));
    out.push_back(char(depth));
    for (const auto& p : packets) {
        const std::size_t n = std::min<std::size_t>(p.size(), 0xFFFF);
        out.push_back(char(n & 0xFF));
        out.push_back(char(n >> 8));
        out.append(reinterpret_cast<const char*>(p.data()), n);
    }
    return out;
}

}  // namespace vz::fuzz
