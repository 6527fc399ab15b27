// Names of the movies the program creates, and the choice between the English and the other
// language's version.
#pragma once

#include <string>
#include <string_view>

namespace vz {

inline constexpr std::string_view kMovieMenuEn = "MENU_EN";
inline constexpr std::string_view kMovieMenu = "MENU";
inline constexpr std::string_view kMoviePlayControl = "PLAYCONTROL";
inline constexpr std::string_view kMovieMonitorEn = "MONITOR_EN";
inline constexpr std::string_view kMovieMonitor = "MONITOR";
inline constexpr std::string_view kMovieGearsEn = "GEARS_EN";
inline constexpr std::string_view kMovieSpanSlider = "SPANSLIDER";
inline constexpr std::string_view kMovieEmpty = "EMPTY";
// The playlist strip is loaded from this file name in the program folder.
inline constexpr std::string_view kScrollerFileName = "scroller.swf";

// "MENU_EN" when the language code is exactly "EN", else "MENU"; the same for the monitor.
std::string MenuMovieName(std::string_view language);
std::string MonitorMovieName(std::string_view language);

}  // namespace vz
