/*
 * Display-free rules for the tray icon: reading the balloon setting, cutting UTF-8 texts to
 * character limits, the toggle item text, double-click detection and menu-label escaping.
 */
#include "shell/tray_rules.h"

#include <cctype>

namespace vz {

bool BalloonsAllowed(std::string_view showmessage) {
    constexpr std::string_view kTrue = "true";
    // The length check comes first, so " true" and "truex" are refused.
    if (showmessage.size() != kTrue.size()) return false;
    for (size_t i = 0; i < kTrue.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(showmessage[i])) != kTrue[i]) return false;
    return true;
}

std::string CutToCharacters(std::string_view text, size_t max_chars) {
    size_t chars = 0;
    size_t i = 0;
    while (i < text.size()) {
        // A character starts at every byte that is not a continuation byte (10xxxxxx).
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // For "héllo" with max_chars 2, the loop stops at the 'l' at byte 3 and returns "hé".
            if (chars == max_chars) break;
            ++chars;
        }
        ++i;
    }
    return std::string(text.substr(0, i));
}

std::string TrayToggleItemText(bool window_visible, std::string_view hide_text,
                               std::string_view show_text, std::string_view title) {
    if (window_visible) return std::string(hide_text);
    return std::string(show_text) + std::string(title);
}

bool TrayDoubleClick::OnClick(Clock::time_point now, std::chrono::milliseconds double_click_time) {
    // A click earlier than the stored one starts over; a completed pair clears the first click, so
    // a third click starts a new pair.
    if (first_ && now >= *first_ && now - *first_ <= double_click_time) {
        first_.reset();
        return true;
    }
    first_ = now;
    return false;
}

std::string EscapeMenuLabel(std::string_view text) {
    std::string label;
    label.reserve(text.size());
    for (char c : text) {
        // "a&b" becomes "a&&b".
        if (c == '&') label += '&';
        label += c;
    }
    return label;
}

}  // namespace vz
