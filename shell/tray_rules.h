// Display-free rules of the tray icon and its balloons.
#pragma once

#include <chrono>
#include <optional>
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

// The tray icon's clicks: the desktop reports each click alone, and only a second click within
// the double-click time acts (a double click), so a single click never hides or shows the
// window and a double click does it once.
class TrayDoubleClick {
  public:
    using Clock = std::chrono::steady_clock;
    // True when this click completes a double click.
    bool OnClick(Clock::time_point now, std::chrono::milliseconds double_click_time);

  private:
    std::optional<Clock::time_point> first_;
};

// A text as a menu label shows it: every "&" doubled, so that none becomes a mnemonic.
std::string EscapeMenuLabel(std::string_view text);

}  // namespace vz
