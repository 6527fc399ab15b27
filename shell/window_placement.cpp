#include "shell/window_placement.h"

#include <cctype>
#include <climits>

#include "shell/main_layout.h"

namespace vz {
namespace {

// Splits at the first separator; without it the left piece is empty and the right holds all.
std::pair<std::string_view, std::string_view> Split(std::string_view text, char separator) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return {{}, text};
    return {text.substr(0, at), text.substr(at + 1)};
}

// Leading blanks, an optional sign, then digits; what follows the digits is ignored. A piece
// without digits has no number.
std::optional<int> ReadInt(std::string_view piece) {
    size_t i = 0;
    while (i < piece.size() && std::isspace(static_cast<unsigned char>(piece[i]))) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) negative = piece[i++] == '-';
    if (i >= piece.size() || !std::isdigit(static_cast<unsigned char>(piece[i])))
        return std::nullopt;
    long long value = 0;
    for (; i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])); ++i) {
        value = value * 10 + (piece[i] - '0');
        if (value > INT_MAX) value = INT_MAX;  // far beyond every limit below
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

std::optional<WindowPlacement> ParseWindowPlacement(std::string_view value) {
    if (value.empty() || value == "NotSet") return std::nullopt;
    const auto [size, position] = Split(value, ':');
    const auto [width_text, height_text] = Split(size, 'x');
    const auto [left_text, top_text] = Split(position, ';');
    const auto width = ReadInt(width_text), height = ReadInt(height_text);
    const auto left = ReadInt(left_text), top = ReadInt(top_text);
    if (!width || !height || !left || !top) return std::nullopt;
    if (*left < 0 || *top < 0 || *width > 2560 || *height > 1920 || *left > 2560 || *top > 1920)
        return std::nullopt;
    // The size is the area inside the frame: smaller than the window's least area inside the
    // largest frame (a negative size among them) would upset the layout.
    if (*width < kMainWindowWidth - kMostFrameSize ||
        *height < kMainWindowMinHeight - kMostFrameSize)
        return std::nullopt;
    return WindowPlacement{*width, *height, *left, *top};
}

std::string FormatWindowPlacement(const WindowPlacement& p) {
    return std::to_string(p.width) + "x" + std::to_string(p.height) + ":" + std::to_string(p.left) +
           ";" + std::to_string(p.top);
}

}  // namespace vz
