// Page text decoding and title extraction.
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "acquisition/page_fetch.h"
#include "common/texts/ui_texts.h"

namespace vz {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t kTitleLimit = 70;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

bool IsLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

// The charset label that follows "charset" at pos in text: "= value" with optional quotes.
std::string LabelAfter(std::string_view text, std::size_t pos) {
    pos += 7;  // "charset"
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size() || text[pos] != '=') return {};
    ++pos;
    while (pos < text.size() &&
           (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '"' || text[pos] == '\'')) {
        ++pos;
    }
    std::size_t end = pos;
    while (end < text.size() && IsLabelChar(text[end])) ++end;
    if (end - pos > 40) return {};  // no charset name is that long
    return LowerAscii(text.substr(pos, end - pos));
}

std::string CharsetOfContentType(std::string_view content_type) {
    std::string lower = LowerAscii(content_type);
    std::size_t pos = lower.find("charset");
    return pos == std::string::npos ? std::string() : LabelAfter(lower, pos);
}

// The first charset that a <meta> element of the page names.
std::string CharsetOfMeta(std::string_view bytes) {
    std::string lower = LowerAscii(bytes);
    std::size_t pos = 0;
    while ((pos = lower.find("<meta", pos)) != std::string::npos) {
        std::size_t end = lower.find('>', pos);
        if (end == std::string::npos) break;
        std::string_view tag(lower.data() + pos, end - pos);
        std::size_t at = tag.find("charset");
        if (at != std::string_view::npos) {
            std::string label = LabelAfter(tag, at);
            if (!label.empty()) return label;
        }
        pos = end;
    }
    return {};
}

// Length of the valid UTF-8 sequence at the front of s; 0 when invalid; -1 when s ends inside
// an otherwise valid sequence.
int Utf8SequenceLength(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c < 0x80) return 1;
    int n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        if (static_cast<std::size_t>(i) >= s.size()) return -1;
        unsigned char lo_i = i == 1 ? lo : 0x80, hi_i = i == 1 ? hi : 0xBF;
        if (b(i) < lo_i || b(i) > hi_i) return 0;
    }
    return n;
}

// True when s is UTF-8, but for a character cut off at its end.
bool IsUtf8(std::string_view s) {
    while (!s.empty()) {
        int n = Utf8SequenceLength(s);
        if (n < 0) return true;
        if (n == 0) return false;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string CleanUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        int n = Utf8SequenceLength(s);
        if (n < 0) break;  // cut off at the end
        if (n == 0) {
            out += kReplacement;
            s.remove_prefix(1);
            continue;
        }
        out.append(s.substr(0, static_cast<std::size_t>(n)));
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return out;
}

// Labels that name UTF-8 or (as browsers treat them) windows-1252.
std::string CanonicalCharset(const std::string& label) {
    if (label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8") return "UTF-8";
    if (label == "iso-8859-1" || label == "iso8859-1" || label == "latin1" || label == "l1" ||
        label == "us-ascii" || label == "ascii" || label == "windows-1252" || label == "cp1252" ||
        label == "x-cp1252") {
        return "CP1252";
    }
    return label;
}

// Decodes with iconv; false when iconv does not know the charset.
bool DecodeWith(const std::string& charset, std::string_view bytes, std::string* out) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->clear();
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
        out->append(buffer, sizeof buffer - dst_left);
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EILSEQ) {
            *out += kReplacement;
            ++in;
            --in_left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        break;  // EINVAL: a character cut off at the end
    }
    iconv_close(cd);
    *out = CleanUtf8(*out);  // keep the result valid whatever the converter did
    return true;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    if (pos == 0) return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

struct Entity {
    std::string_view name;
    std::string_view text;
};
// Replaced in this order, each in one pass over the title.
constexpr Entity kEntities[] = {
    {"&#39;", "'"},        {"&ndash;", "-"},     {"&mdash;", "-"},    {"&quot;", "\""},
    {"&ldquo;", "\""},     {"&rdquo;", "\""},    {"&lsquo;", "'"},    {"&rsquo;", "'"},
    {"&laquo;", "\""},     {"&raquo;", "\""},    {"&nbsp;", " "},     {"&amp;", "&"},
    {"&cent;", "cent"},    {"&copy;", "\u00A9"}, {"&divide;", "/"},   {"&gt;", ">"},
    {"&lt;", "<"},         {"&micro;", ""},      {"&middot;", ""},    {"&para;", ""},
    {"&plusmn;", ""},      {"&sbquo;", "'"},     {"&bdquo;", "\""},   {"&fnof;", ""},
    {"&circ;", "^"},       {"&tilde;", "~"},     {"&bull;", ""},      {"&prime;", "'"},
    {"&Prime;", "\""},     {"&lsaquo;", "<"},    {"&rsaquo;", ">"},   {"&oline;", "-"},
    {"&euro;", "\u20AC"},  {"&pound;", ""},      {"&reg;", "\u00AE"}, {"&sect;", "\u00A7"},
    {"&trade;", "\u2122"},
};

// Byte length of the first n characters of valid UTF-8 text, or npos when it has no more.
std::size_t PrefixOfCharacters(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t count = 0; count < n; ++count) {
        if (pos >= text.size()) return std::string_view::npos;
        int len = Utf8SequenceLength(text.substr(pos));
        pos += len > 0 ? static_cast<std::size_t>(len) : 1;
    }
    return pos < text.size() ? pos : std::string_view::npos;
}

}  // namespace

std::string DecodePageText(std::string_view bytes, std::string_view content_type) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return CleanUtf8(bytes.substr(3));
    std::string label = CharsetOfContentType(content_type);
    if (label.empty()) label = CharsetOfMeta(bytes);
    std::string charset = CanonicalCharset(label);
    std::string out;
    if (charset == "UTF-8") return CleanUtf8(bytes);
    if (!charset.empty() && DecodeWith(charset, bytes, &out)) return out;
    // Nothing usable declared: UTF-8 when the bytes are UTF-8 (ignoring a character cut off at
    // the end), windows-1252 otherwise.
    if (IsUtf8(bytes)) return CleanUtf8(bytes);
    if (DecodeWith("CP1252", bytes, &out)) return out;
    return CleanUtf8(bytes);
}

std::string GetPageTitle(std::string_view text, bool naming_videos) {
    const std::string& unnamed = Texts().m_strUnnamedMedia;
    if (!naming_videos) return unnamed;
    std::string lower = LowerAscii(text);
    std::size_t open = lower.find("<title>");
    std::size_t close = lower.find("</title>");
    if (open == std::string::npos || close == std::string::npos) return unnamed;
    std::size_t start = open + 7;
    std::string title =
        close < start ? std::string() : std::string(text.substr(start, close - start));

    // Line breaks and tabs separate words: they become spaces before the blanks are tidied.
    for (char& c : title) {
        if (c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\v') c = ' ';
    }
    std::size_t first = title.find_first_not_of(' ');
    std::size_t last = title.find_last_not_of(' ');
    title = first == std::string::npos ? std::string() : title.substr(first, last - first + 1);
    std::string collapsed;
    for (char c : title) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += c;
    }
    title = std::move(collapsed);

    for (const Entity& e : kEntities) ReplaceAll(title, e.name, e.text);

    std::size_t cut = PrefixOfCharacters(title, kTitleLimit);
    if (cut != std::string_view::npos) title = title.substr(0, cut) + "...";
    return title;
}

}  // namespace vz
