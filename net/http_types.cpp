/*
 * Parses and compares HTTP header text without keeping any state. It works on string_views, so
 * trimming and number reading never copy the input. TakeNumber reads digits from the front of a
 * view and advances it. That lets ParseContentRange walk "bytes START-END/TOTAL" piece by piece,
 * and lets ParseContentLength insist that nothing follows the number. Header lookup and the unit
 * check go through EqualsNoCase.
 */
#include "net/http_types.h"

#include <charconv>
#include <cstdint>

namespace vz {
namespace {

// Folds only A to Z; bytes above 0x7f stay as they are, so comparisons are byte-exact outside
// ASCII letters.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool HasControl(std::string_view text) {
    for (unsigned char c : text) {
        // Tab counts as a control character here, so a cookie piece with a tab inside it is
        // skipped.
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// Reads a run of decimal digits from the front of text; nullopt when there is none or it
// overflows 64 bits.
std::optional<std::uint64_t> TakeNumber(std::string_view& text) {
    std::uint64_t value = 0;
    // Unsigned from_chars accepts no sign and no leading blanks, so "+5" or " 5" gives nullopt;
    // overflow comes back as result_out_of_range.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr == text.data()) return std::nullopt;
    // Advancing the caller's view lets the parser go on right after the digits.
    text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
    return value;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

const HttpHeader* FindHeader(const HttpHeaders& headers, std::string_view name) {
    for (const HttpHeader& h : headers) {
        if (EqualsNoCase(h.name, name)) return &h;
    }
    return nullptr;
}

std::string HeaderValue(const HttpHeaders& headers, std::string_view name) {
    const HttpHeader* h = FindHeader(headers, name);
    return h ? h->value : std::string();
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    std::string_view text = TrimBlanks(value);
    constexpr std::string_view kUnit = "bytes";
    if (text.size() < kUnit.size() || !EqualsNoCase(text.substr(0, kUnit.size()), kUnit)) {
        return std::nullopt;
    }
    text.remove_prefix(kUnit.size());
    // At least one blank must follow the unit, so "bytes5-9/10" fails.
    if (text.empty() || (text.front() != ' ' && text.front() != '\t')) return std::nullopt;
    text = TrimBlanks(text);

    ContentRange range;
    auto start = TakeNumber(text);
    if (!start || text.empty() || text.front() != '-') return std::nullopt;
    text.remove_prefix(1);
    auto end = TakeNumber(text);
    if (!end || text.empty() || text.front() != '/') return std::nullopt;
    text.remove_prefix(1);
    range.start = *start;
    range.end = *end;
    // Only a lone "*" means unknown; anything after a numeric TOTAL is rejected below.
    if (text == "*") {
        range.total.reset();
    } else {
        auto total = TakeNumber(text);
        if (!total || !text.empty()) return std::nullopt;
        range.total = *total;
    }
    // END below START, or a length (END - START + 1) past 64 bits.
    if (range.end < range.start || range.end - range.start == UINT64_MAX) return std::nullopt;
    // For example, "bytes 0-1000/1000" fails, since with TOTAL 1000 the last byte is 999.
    if (range.total && range.end >= *range.total) return std::nullopt;
    return range;
}

std::optional<std::uint64_t> ParseContentLength(std::string_view value) {
    std::string_view text = TrimBlanks(value);
    auto number = TakeNumber(text);
    if (!number || !text.empty()) return std::nullopt;
    return number;
}

std::vector<std::pair<std::string, std::string>> ParseCookieText(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> cookies;
    while (!text.empty()) {
        std::size_t semi = text.find(';');
        std::string_view piece = TrimBlanks(text.substr(0, semi));
        // Without a ";" the whole rest is the last piece, and the loop ends after it.
        text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
        std::size_t eq = piece.find('=');
        // For example, "a=1; =x; b" gives only the pair a and "1".
        if (piece.empty() || eq == std::string_view::npos || eq == 0 || HasControl(piece)) continue;
        cookies.emplace_back(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
    }
    return cookies;
}

std::string JoinCookies(const std::vector<std::pair<std::string, std::string>>& cookies) {
    std::string out;
    for (const auto& [name, value] : cookies) {
        // An empty vector gives "".
        if (!out.empty()) out += "; ";
        out += name;
        out += '=';
        out += value;
    }
    return out;
}

}  // namespace vz
