/*
 * Picks the English or the other name for the menu and monitor movies; only exactly "EN" picks
 * English.
 */
#include "movies/movie_names.h"

namespace vz {

std::string MenuMovieName(std::string_view language) {
    return std::string(language == "EN" ? kMovieMenuEn : kMovieMenu);
}

std::string MonitorMovieName(std::string_view language) {
    return std::string(language == "EN" ? kMovieMonitorEn : kMovieMonitor);
}

}  // namespace vz
