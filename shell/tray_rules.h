// Display-free rules of the tray icon and its balloons.
#pragma once

#include <string>
#include <string_view>

namespace vz {

// Balloons show only when the setting "showmessage" equals "true", ignoring case.
bool BalloonsAllowed(std::string_view showmessage);

// The first max_chars characters of a UTF-8 text, never cutting a character in two.
std::string CutToCharacters(std::string_view text, size_t max_chars);

// Limits of the icon's texts, in characters.
inline constexpr size_t kTrayTipChars = 127;
inline constexpr size_t kBalloonTitleChars = 63;
inline constexpr size_t kBalloonTextChars = 255;

// The first item of the tray menu: hide_text while the window shows, else show_text followed
// directly by the title.
std::string TrayToggleItemText(bool window_visible, std::string_view hide_text,
                               std::string_view show_text, std::string_view title);

}  // namespace vz
