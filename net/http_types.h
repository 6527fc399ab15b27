// Plain HTTP values shared by the client and its callers, and the small parsers behind them.
// Everything here is pure: no sockets, no curl, callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz {

// One header line, name and value as sent or received (value without surrounding blanks).
struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};
using HttpHeaders = std::vector<HttpHeader>;

// The first header of that name (case-blind), or nullptr.
const HttpHeader* FindHeader(const HttpHeaders& headers, std::string_view name);
// Its value, or "" when absent.
std::string HeaderValue(const HttpHeaders& headers, std::string_view name);

// "bytes START-END/TOTAL" or "bytes START-END/*". Absent TOTAL means "*".
struct ContentRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // inclusive
    std::optional<std::uint64_t> total;
    std::uint64_t Length() const { return end - start + 1; }
    bool operator==(const ContentRange&) const = default;
};

// Parses a Content-Range value. nullopt when it is malformed, unsatisfied ("bytes */N"),
// END lies before START, the length does not fit 64 bits, or END is not below a known TOTAL.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// A decimal Content-Length value (blanks around it allowed); nullopt when not a number.
std::optional<std::uint64_t> ParseContentLength(std::string_view value);

// A cookie text such as "a=1; b=2" split into name/value pairs: pieces between ";" are trimmed,
// empty pieces and pieces without "=" or with an empty name are skipped; the name is the text
// before the first "=", the value everything after it ("k=v=w" gives k and "v=w"; "k=" gives
// k and ""). Pieces holding control characters are skipped.
std::vector<std::pair<std::string, std::string>> ParseCookieText(std::string_view text);

// The pairs written back as one header value: "a=1; b=2".
std::string JoinCookies(const std::vector<std::pair<std::string, std::string>>& cookies);

// ASCII helpers used by the parsers and by callers that compare header names.
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string_view TrimBlanks(std::string_view text);

}  // namespace vz
