/*
 * Holds small text and path helpers, each working only on its arguments, plus one shared piece of
 * state: the caption sink. SetCaptionSink replaces the sink under a mutex, and
 * CopyProgressRoutine, called from copying threads, formats a percentage and hands it to whichever
 * sink is set at that moment.
 */
#include "common/file_helpers.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "common/texts/ui_texts.h"

namespace vz {
namespace {

std::mutex& SinkMutex() {
    // Function-local statics are built on first use with thread-safe initialisation, so a copy may
    // report before any sink is set; its captions are then dropped.
    static std::mutex m;
    return m;
}

std::function<void(std::string)>& Sink() {
    static std::function<void(std::string)> sink;
    return sink;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool IsTrimmedSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string GetExtensionUpper(std::string_view path) {
    const auto slash = path.rfind('/');
    // A name needs a '/' before it: "clip.mp4" gives "" while "./clip.mp4" gives "MP4", and a
    // trailing '.' gives an empty extension.
    if (slash == std::string_view::npos) return {};
    const std::string_view name = path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

std::string Utf8ToString(std::string_view text) {
    // Everything from the first NUL on is ignored, so padding after the text does not count
    // against it.
    text = text.substr(0, text.find('\0'));
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        char32_t cp;
        // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF reach the else branch; 0xC0 and 0xC1 could only
        // start overlong two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return {};  // a continuation byte out of place, or an overlong two-byte lead
        }
        if (i + len > text.size()) return {};
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if (!IsContinuation(cc)) return {};
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, values above U+10FFFF and UTF-16
        // surrogates: E0 80 80 decodes to 0, below 0x800, and ED A0 80 decodes to U+D800.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return {};
        i += len;
    }
    return std::string(text);
}

std::string MakeSafeFileName(std::string_view title, std::size_t reserved_bytes) {
    if (title.empty()) return Texts().m_strUnnamedMedia;
    std::string name;
    name.reserve(title.size());
    for (char c : title) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        switch (c) {
            case '\\':
            case '/':
            case '|':
            case ':':
            case '*':
            case '?':
            case '>':
            case '<':
            case '"':
                continue;
            default:
                name += c;
        }
    }
    auto trim = [](std::string& s) {
        size_t b = 0, e = s.size();
        while (b < e && IsTrimmedSpace(s[b])) ++b;
        while (e > b && IsTrimmedSpace(s[e - 1])) --e;
        s = s.substr(b, e - b);
    };
    trim(name);
    // With the default reserve of 32 the name keeps at most 223 bytes; a reserve of 255 or more
    // gives a limit of 0 and an empty name.
    const std::size_t limit =
        reserved_bytes >= kMaxFileNameBytes ? 0 : kMaxFileNameBytes - reserved_bytes;
    if (name.size() > limit) {
        std::size_t cut = limit;
        // Step back over continuation bytes so that no character is split.
        while (cut > 0 && IsContinuation(static_cast<unsigned char>(name[cut]))) --cut;
        name.resize(cut);
        // Trimmed again because the cut may end on a blank.
        trim(name);
    }
    // A leading '-' would read as an option to the tools the name is given to.
    while (!name.empty() && name.front() == '-') {
        name.erase(0, 1);
        trim(name);
    }
    // "." and ".." are folders, not files; so is any name made only of dots on some systems.
    if (!name.empty() && name.find_first_not_of('.') == std::string::npos)
        return Texts().m_strUnnamedMedia;
    return name;
}

bool IsBlankText(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string GetProgramFolder() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink neither adds a NUL nor reports truncation, so a result that fills the buffer is
    // treated as failure.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
    std::string path(buf.data(), static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

void SetCaptionSink(std::function<void(std::string)> sink) {
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

void CopyProgressRoutine(std::uint64_t total, std::uint64_t copied) {
    if (total == 0) return;
    // The product is taken in 128 bits because copied × 100 can pass 64 bits; example: 74 of 200
    // gives 37.
    const auto percent =
        static_cast<std::uint64_t>(static_cast<unsigned __int128>(copied) * 100 / total);
    std::string caption = std::to_string(percent) + "%" + Texts().m_strProcessingSuffix;
    std::function<void(std::string)> sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    // The sink runs after the lock is released, so a slow sink never holds up SetCaptionSink and
    // may call it itself.
    if (sink) sink(std::move(caption));
}

std::filesystem::path UserDocumentsFolder() {
    const char* home_env = std::getenv("HOME");
    // An unset or empty HOME falls back to "/"; an XDG_CONFIG_HOME that is not absolute is
    // ignored.
    const std::filesystem::path home = home_env && *home_env ? home_env : "/";
    const char* config_env = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path config =
        config_env && config_env[0] == '/' ? std::filesystem::path(config_env) : home / ".config";
    // A missing file reads no lines, which leads to the ~/Documents default.
    std::ifstream dirs(config / "user-dirs.dirs");
    for (std::string line; std::getline(dirs, line);) {
        constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(kKey, 0) != 0) continue;
        std::string value = line.substr(kKey.size());
        // Surrounding quotes are stripped: "$HOME/Docs" in quotes gives home/Docs.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The desktop sets it to the home folder itself when there is no documents folder.
        if (value == "$HOME" || value == "$HOME/") return home / "Documents";
        if (value.rfind("$HOME/", 0) == 0) return home / value.substr(6);
        // A relative value, or one using another variable, is passed over and the next matching
        // line is tried.
        if (!value.empty() && value.front() == '/') return value;
    }
    return home / "Documents";
}

}  // namespace vz
