#include "acquisition/packet_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <cstring>
#include <string_view>

namespace vz::packet_scan {

namespace {

constexpr std::string_view kGet = "GET /";
constexpr std::string_view kContentType = "content-type:";  // compared in any letter case
constexpr std::string_view kVideo = "video/";
constexpr std::string_view kAudio = "audio/";
constexpr std::string_view kHtml = "text/html";

bool IsCandidate(const std::uint8_t* d, std::size_t n, std::size_t p) {
    return p + 4 < n &&
           ((d[p] == 'G' && d[p + 4] == '/') || ((d[p] | 0x20) == 'c' && (d[p + 4] | 0x20) == 'e'));
}

// `lower` (lower case, no letters that fold onto other bytes) starts at p, in any letter case.
bool StartsAtNoCase(const std::uint8_t* d, std::size_t n, std::size_t p, std::string_view lower) {
    if (p > n || n - p < lower.size()) return false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const std::uint8_t c = d[p + i];
        if ((c >= 'A' && c <= 'Z' ? c | 0x20 : c) != std::uint8_t(lower[i])) return false;
    }
    return true;
}

// What starts at the candidate position p.
Match MatchAt(const std::uint8_t* d, std::size_t n, std::size_t p) {
    if (n - p >= kGet.size() && std::memcmp(d + p, kGet.data(), kGet.size()) == 0)
        return {Found::Get, p, npos};
    if (!StartsAtNoCase(d, n, p, kContentType)) return {};
    std::size_t value = p + kContentType.size();
    while (value < n && (d[value] == ' ' || d[value] == '\t')) ++value;
    if (StartsAtNoCase(d, n, value, kVideo) || StartsAtNoCase(d, n, value, kAudio))
        return {Found::Media, p, value};
    if (StartsAtNoCase(d, n, value, kHtml)) return {Found::Page, p, value};
    return {};
}

// Each scan below returns the first candidate position from `p` on, or npos. A vector step
// yields a mask of the positions of its block that may be candidates (every real one among them);
// the first that IsCandidate confirms is taken.
inline std::size_t TakeFirst(std::uint64_t mask, std::size_t base, const std::uint8_t* d,
                             std::size_t n) {
    for (; mask != 0; mask &= mask - 1) {
        const std::size_t q = base + std::size_t(__builtin_ctzll(mask));
        if (IsCandidate(d, n, q)) return q;
    }
    return npos;
}

std::size_t ScanPlain(const std::uint8_t* d, std::size_t n, std::size_t p) {
    for (; p + 4 < n; ++p)
        if (IsCandidate(d, n, p)) return p;
    return npos;
}

#if defined(__x86_64__) || defined(__i386__)

// Each block is read twice, at its position and four bytes on, so no shuffles are needed. SSE2
// and AVX2 read the packet's last block where the packet ends and leave out its positions that
// were looked at already; AVX-512 reads the last bytes with a mask. Packets shorter than one
// block take the narrower scan.

inline unsigned MaskSse2(const std::uint8_t* at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i on4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4));
    const __m128i case20 = _mm_set1_epi8(0x20);
    const __m128i get = _mm_and_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('G')),
                                      _mm_cmpeq_epi8(on4, _mm_set1_epi8('/')));
    const __m128i type =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(block, case20), _mm_set1_epi8('c')),
                      _mm_cmpeq_epi8(_mm_or_si128(on4, case20), _mm_set1_epi8('e')));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(get, type)));
}

std::size_t ScanSse2(const std::uint8_t* d, std::size_t n, std::size_t p) {
    constexpr std::size_t kWidth = 16;
    if (n < kWidth + 4) return ScanPlain(d, n, p);
    for (; p + 2 * kWidth + 4 <= n; p += 2 * kWidth) {
        const std::uint64_t mask = MaskSse2(d + p) | std::uint64_t(MaskSse2(d + p + kWidth))
                                                         << kWidth;
        if (mask != 0)
            if (const std::size_t q = TakeFirst(mask, p, d, n); q != npos) return q;
    }
    for (; p + kWidth + 4 <= n; p += kWidth)
        if (const std::uint64_t mask = MaskSse2(d + p))
            if (const std::size_t q = TakeFirst(mask, p, d, n); q != npos) return q;
    if (p + 4 >= n) return npos;
    const std::size_t last = n - kWidth - 4;  // below p, by less than a block
    const std::uint64_t mask = MaskSse2(d + last) >> (p - last);
    return mask != 0 ? TakeFirst(mask, p, d, n) : npos;
}

__attribute__((target("avx2"))) inline std::uint32_t MaskAvx2(const std::uint8_t* at) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i on4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 4));
    const __m256i case20 = _mm256_set1_epi8(0x20);
    const __m256i get = _mm256_and_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8('G')),
                                         _mm256_cmpeq_epi8(on4, _mm256_set1_epi8('/')));
    const __m256i type =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(block, case20), _mm256_set1_epi8('c')),
                         _mm256_cmpeq_epi8(_mm256_or_si256(on4, case20), _mm256_set1_epi8('e')));
    return std::uint32_t(_mm256_movemask_epi8(_mm256_or_si256(get, type)));
}

__attribute__((target("avx2"))) std::size_t ScanAvx2(const std::uint8_t* d, std::size_t n,
                                                     std::size_t p) {
    constexpr std::size_t kWidth = 32;
    if (n < kWidth + 4) return ScanSse2(d, n, p);
    for (; p + 2 * kWidth + 4 <= n; p += 2 * kWidth) {
        const std::uint64_t mask = MaskAvx2(d + p) | std::uint64_t(MaskAvx2(d + p + kWidth))
                                                         << kWidth;
        if (mask != 0)
            if (const std::size_t q = TakeFirst(mask, p, d, n); q != npos) return q;
    }
    for (; p + kWidth + 4 <= n; p += kWidth)
        if (const std::uint64_t mask = MaskAvx2(d + p))
            if (const std::size_t q = TakeFirst(mask, p, d, n); q != npos) return q;
    if (p + 4 >= n) return npos;
    const std::size_t last = n - kWidth - 4;  // below p, by less than a block
    const std::uint64_t mask = MaskAvx2(d + last) >> (p - last);
    return mask != 0 ? TakeFirst(mask, p, d, n) : npos;
}

// The pattern bytes, 64 of each, read from memory rather than built at every call.
struct alignas(64) Splat {
    std::uint8_t v[64];
};
constexpr Splat MakeSplat(std::uint8_t c) {
    Splat s{};
    for (std::uint8_t& x : s.v) x = c;
    return s;
}
constexpr Splat kSplatG = MakeSplat('G'), kSplatC = MakeSplat('C'), kSplatSlash = MakeSplat('/'),
                kSplatE = MakeSplat('e'), kSplatCase = MakeSplat(0x20);

struct PatternsAvx512 {
    __m512i g, c, slash, e, caseBit;
};

// A byte of the result is 0x20 where a pattern's first and fifth bytes may stand and above it
// elsewhere. Letter case is left out of every byte compared, so 'g' for 'G' and 0x0F for '/' pass
// too (IsCandidate drops them). Five instructions a block.
__attribute__((target("avx512bw"))) inline __m512i FoldAvx512(__m512i block, __m512i on4,
                                                              const PatternsAvx512& k) {
    constexpr int kXorOr = 0x56;  // (a | b) ^ c
    constexpr int kOrXor = 0xF6;  // a | (b ^ c)
    // (block | 0x20) ^ 'G': 0x20 for 'G' or 'g', and always 0x20 or more.
    const __m512i get = _mm512_ternarylogic_epi32(
        _mm512_ternarylogic_epi32(block, k.caseBit, k.g, kXorOr), on4, k.slash, kOrXor);
    const __m512i type = _mm512_ternarylogic_epi32(
        _mm512_ternarylogic_epi32(block, k.caseBit, k.c, kXorOr), on4, k.e, kOrXor);
    return _mm512_min_epu8(get, type);
}

__attribute__((target("avx512bw"))) inline std::uint64_t HitsAvx512(__m512i folded,
                                                                    const PatternsAvx512& k) {
    return _mm512_cmpeq_epi8_mask(folded, k.caseBit);
}

// The 64 bytes from `at`, zeros in place of those past the packet's end; none is read there.
__attribute__((target("avx512bw"))) inline __m512i LoadAvx512(const std::uint8_t* d, std::size_t n,
                                                              std::size_t at) {
    if (at >= n) return _mm512_setzero_si512();
    const std::size_t left = n - at;
    return _mm512_maskz_loadu_epi8(left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1,
                                   d + at);
}

__attribute__((target("avx512bw"))) std::size_t ScanAvx512(const std::uint8_t* d, std::size_t n,
                                                           std::size_t p) {
    const PatternsAvx512 k{_mm512_load_si512(kSplatG.v), _mm512_load_si512(kSplatC.v),
                           _mm512_load_si512(kSplatSlash.v), _mm512_load_si512(kSplatE.v),
                           _mm512_load_si512(kSplatCase.v)};
    // Two blocks a round, one test for both: hits are rare.
    for (; p + 132 <= n; p += 128) {
        const __m512i a = FoldAvx512(_mm512_loadu_si512(d + p), _mm512_loadu_si512(d + p + 4), k);
        const __m512i b =
            FoldAvx512(_mm512_loadu_si512(d + p + 64), _mm512_loadu_si512(d + p + 68), k);
        if (HitsAvx512(_mm512_min_epu8(a, b), k) == 0) continue;
        if (const std::size_t q = TakeFirst(HitsAvx512(a, k), p, d, n); q != npos) return q;
        if (const std::size_t q = TakeFirst(HitsAvx512(b, k), p + 64, d, n); q != npos) return q;
    }
    // The rest, under 128 positions: one more round, read with masks.
    if (p + 4 >= n) return npos;
    const __m512i a = FoldAvx512(LoadAvx512(d, n, p), LoadAvx512(d, n, p + 4), k);
    const __m512i b = FoldAvx512(LoadAvx512(d, n, p + 64), LoadAvx512(d, n, p + 68), k);
    if (HitsAvx512(_mm512_min_epu8(a, b), k) == 0) return npos;
    if (const std::size_t q = TakeFirst(HitsAvx512(a, k), p, d, n); q != npos) return q;
    if (const std::size_t q = TakeFirst(HitsAvx512(b, k), p + 64, d, n); q != npos) return q;
    return npos;
}

// With VBMI a table lookup (vpermb, on the low six bits of each byte) gives the byte a pattern
// needs four positions on: '/' after 'G', 'e' after 'c' or 'C', and a byte no folded one equals
// after any other; one more instruction compares it with the byte there, letter case left out.
// Bytes that share those six bits with 'G', 'c' or 'C' pass too; IsCandidate drops them. Two
// instructions a block, half of what FoldAvx512 needs.
struct alignas(64) NextByteTable {
    std::uint8_t v[64];
};
constexpr NextByteTable MakeNextByteTable() {
    NextByteTable t{};
    t.v['G' & 63] = '/';
    t.v['c' & 63] = 'e';
    t.v['C' & 63] = 'e';
    return t;
}
constexpr NextByteTable kNextByte = MakeNextByteTable();

// Zero where the byte four on is the one the table asks for (in either letter case).
__attribute__((target("avx512bw,avx512vbmi"))) inline __m512i FoldVbmi(__m512i block, __m512i on4,
                                                                       __m512i table,
                                                                       __m512i caseBit) {
    constexpr int kXorOr = 0x56;  // (a | b) ^ c
    return _mm512_ternarylogic_epi32(
        on4, caseBit, _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, block, table), kXorOr);
}

__attribute__((target("avx512bw,avx512vbmi"))) inline std::uint64_t ZerosVbmi(__m512i folded) {
    return _mm512_testn_epi8_mask(folded, folded);
}

__attribute__((target("avx512bw,avx512vbmi"))) std::size_t ScanVbmi(const std::uint8_t* d,
                                                                    std::size_t n, std::size_t p) {
    const __m512i table = _mm512_load_si512(kNextByte.v);
    const __m512i caseBit = _mm512_load_si512(kSplatCase.v);
    for (; p + 132 <= n; p += 128) {
        const __m512i a =
            FoldVbmi(_mm512_loadu_si512(d + p), _mm512_loadu_si512(d + p + 4), table, caseBit);
        const __m512i b = FoldVbmi(_mm512_loadu_si512(d + p + 64), _mm512_loadu_si512(d + p + 68),
                                   table, caseBit);
        if (ZerosVbmi(_mm512_min_epu8(a, b)) == 0) continue;
        if (const std::size_t q = TakeFirst(ZerosVbmi(a), p, d, n); q != npos) return q;
        if (const std::size_t q = TakeFirst(ZerosVbmi(b), p + 64, d, n); q != npos) return q;
    }
    // The rest, under 128 positions, read with masks. A zero byte read in place of one past the
    // end looks up 0 and meets at least 0x20: no hit.
    if (p + 4 >= n) return npos;
    const __m512i a = FoldVbmi(LoadAvx512(d, n, p), LoadAvx512(d, n, p + 4), table, caseBit);
    const __m512i b = FoldVbmi(LoadAvx512(d, n, p + 64), LoadAvx512(d, n, p + 68), table, caseBit);
    if (ZerosVbmi(_mm512_min_epu8(a, b)) == 0) return npos;
    if (const std::size_t q = TakeFirst(ZerosVbmi(a), p, d, n); q != npos) return q;
    return TakeFirst(ZerosVbmi(b), p + 64, d, n);
}

#endif

using ScanFunction = std::size_t (*)(const std::uint8_t* d, std::size_t n, std::size_t p);

ScanFunction ScanOfLevel(int level) {
#if defined(__x86_64__) || defined(__i386__)
    if (level == 3) return ScanVbmi;
    if (level == 2) return ScanAvx512;
    if (level == 1) return ScanAvx2;
    if (level == 0) return ScanSse2;
#endif
    return ScanPlain;
}

Match FirstMatchWith(ScanFunction scan, std::span<const std::uint8_t> packet) {
    const std::uint8_t* d = packet.data();
    const std::size_t n = packet.size();
    for (std::size_t at = scan(d, n, 0); at != npos; at = scan(d, n, at + 1))
        if (const Match found = MatchAt(d, n, at); found.kind != Found::Nothing) return found;
    return {};
}

}  // namespace

int BestLevel() {
#if defined(__x86_64__) || defined(__i386__)
    static const int level = [] {
        if (!__builtin_cpu_supports("avx512bw")) return __builtin_cpu_supports("avx2") ? 1 : 0;
        return __builtin_cpu_supports("avx512vbmi") ? 3 : 2;
    }();
    return level;
#else
    return -1;
#endif
}

bool Supported(int level) { return level <= BestLevel(); }

Match FirstMatch(std::span<const std::uint8_t> packet) {
    static const ScanFunction best = ScanOfLevel(BestLevel());
    return FirstMatchWith(best, packet);
}

Match FirstMatch(std::span<const std::uint8_t> packet, int level) {
    return FirstMatchWith(ScanOfLevel(level), packet);
}

std::size_t NextCandidate(std::span<const std::uint8_t> packet, std::size_t from, int level) {
    return ScanOfLevel(level)(packet.data(), packet.size(), from);
}

}  // namespace vz::packet_scan
