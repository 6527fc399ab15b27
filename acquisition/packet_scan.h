// The packet parser's pass over a whole packet: where the first request line or content type
// that the parser acts on starts.
//
// Position by position from the packet's first byte, the first of these decides:
//   "GET /" (exactly these bytes)                              -> Found::Get
//   "content-type:" in any letter case, blanks, then "video/" or "audio/" -> Found::Media
//   the same with "text/html"                                  -> Found::Page
// A content type of any other value, or one cut short by the packet's end, is passed over.
//
// The pass tests 16, 32 or 64 positions at a time (SSE2, AVX2 or AVX-512, the widest the
// processor runs) for the first and fifth byte of either pattern, confirms each hit byte by byte
// and then compares the whole pattern there. No read goes past the packet's last byte. Levels:
// -1 plain code, 0 SSE2, 1 AVX2, 2 AVX-512BW, 3 AVX-512BW with VBMI; every level gives the same
// answer (tests run each one the processor has).
//
// Pure functions of the bytes: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vz::packet_scan {

constexpr std::size_t npos = std::string::npos;

enum class Found { Nothing, Get, Media, Page };

struct Match {
    Found kind = Found::Nothing;
    std::size_t at = npos;     // where "GET /" or the header name starts
    std::size_t value = npos;  // for a content type: where its value starts (after the blanks)
};

// The widest level this processor runs.
int BestLevel();
bool Supported(int level);

// The first match of the packet, by the rules above, at the best level or at the one given.
Match FirstMatch(std::span<const std::uint8_t> packet);
Match FirstMatch(std::span<const std::uint8_t> packet, int level);

// The first position at or after `from` where a pattern may start: a 'G' with a '/' four bytes on,
// or a 'c' or 'C' with an 'e' or 'E' four bytes on; npos when there is none.
std::size_t NextCandidate(std::span<const std::uint8_t> packet, std::size_t from, int level);

}  // namespace vz::packet_scan
