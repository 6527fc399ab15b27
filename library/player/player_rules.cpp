/*
 * Stateless helpers for the player's screen: time text, volume steps, audio detection by
 * extension, parsing of slider and playlist-click requests, mapping a playlist index to a library
 * row, and fitting a still into an area. Each works only on its arguments; PlaylistVideoAt alone
 * reads a file, and FindPlaylistRow chains it with FindPathByFileName.
 */
#include "library/player/player_rules.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vz {

std::string FormatPlayerTime(int64_t ms) {
    const int64_t s = ms / 1000;
    // Hours wrap at a day: 90061000 ms gives s = 90061, hours 25 - 24 = 1, minutes 1501 - 1500 =
    // 1, seconds 1, so "1:01:01".
    int64_t hours = s / 3600 - (s / 86400) * 24;
    int64_t minutes = s / 60 - (s / 3600) * 60;
    int64_t seconds = s - (s / 60) * 60;
    // Only a time of -1000 ms or less makes s negative; -1 ms truncates to s = 0.
    if (s < 0) hours = minutes = seconds = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(hours),
                  static_cast<int>(minutes), static_cast<int>(seconds));
    return text;
}

// Truncates toward zero: 0.999 gives 99.
int PositionPercent(double position) { return static_cast<int>(position * 100); }

// The volume comes from the settings file: the step is taken wide enough for any int.
int VolumeDown(int volume, bool amplifier) {
    long long v = static_cast<long long>(volume) - 10;
    // Without the amplifier the result is capped at 100 (180 gives 100); with it at 200. A result
    // below 10 becomes 1, so 15 gives 1 rather than 5.
    if (!amplifier && v >= 100) {
        v = 100;
    } else if (v >= 200) {
        v = 200;
    } else if (v < 10) {
        v = 1;
    }
    return static_cast<int>(v);
}

int VolumeUp(int volume, bool amplifier) {
    long long v = static_cast<long long>(volume) + 10;
    // 95 gives 100 without the amplifier and 105 with it; 195 with it gives 200. There is no lower
    // floor here.
    if (!amplifier && v >= 100) {
        v = 100;
    } else if (v >= 200) {
        v = 200;
    }
    return static_cast<int>(v);
}

bool IsAudioPath(std::string_view path) {
    static constexpr std::array<std::string_view, 12> kAudio = {".mp3", ".m4a", ".wav",  ".mp2",
                                                                ".aac", ".ac3", ".aiff", ".flac",
                                                                ".m4r", ".ogg", ".wma",  ".mid"};
    for (std::string_view ext : kAudio) {
        // A suffix match that is case-sensitive: "clip.MP3" does not count as audio.
        if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return true;
    }
    return false;
}

std::optional<double> SliderPercent(std::string_view request) {
    constexpr std::string_view kOpen = "BBBBB(";
    constexpr std::string_view kClose = ")EEEEE";
    const size_t open = request.find(kOpen);
    if (open == std::string_view::npos) return std::nullopt;
    const size_t from = open + kOpen.size();
    // The close marker is looked for only after the open one; the text between them goes to
    // strtod, so "BBBBB(x)EEEEE" yields 0.
    const size_t close = request.find(kClose, from);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string number(request.substr(from, close - from));
    return std::strtod(number.c_str(), nullptr);
}

int64_t SeekTime(int64_t length_ms, double percent) {
    // A request's number can be anything ("1e300", "nan"): only 0 to 100 converts safely.
    percent = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
    // A negative length, such as -1 for unknown, counts as 0, so every seek then lands at 0.
    return static_cast<int64_t>(static_cast<double>(std::max<int64_t>(length_ms, 0)) * percent /
                                100.0);
}

// Both ends count: 1001 and 1999 restart, 1000 and 2000 do not.
bool RestartsFromZero(int64_t time_ms) { return time_ms >= 1001 && time_ms <= 1999; }

int PlaylistClickIndex(std::string_view request) {
    constexpr std::string_view kName = "PlayListClick_";
    std::string text;
    // Every "PlayListClick_" is cut out, then the index is the text between the first two quotes:
    // "PlayListClick_\"3\"" gives 3. A missing closing quote takes the rest; no quote or a
    // non-number gives 0.
    for (size_t at = 0;;) {
        const size_t hit = request.find(kName, at);
        text.append(request.substr(at, hit == std::string_view::npos ? hit : hit - at));
        if (hit == std::string_view::npos) break;
        at = hit + kName.size();
    }
    const size_t first = text.find('"');
    if (first == std::string::npos) return 0;
    const size_t second = text.find('"', first + 1);
    const std::string index =
        text.substr(first + 1, second == std::string::npos ? second : second - first - 1);
    return static_cast<int>(std::strtol(index.c_str(), nullptr, 10));
}

std::optional<std::string> PlaylistVideoAt(const std::filesystem::path& playlist, int index) {
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(playlist.c_str()) != tinyxml2::XML_SUCCESS) return std::nullopt;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("slideshow");
    if (!root || index < 0) return std::nullopt;
    int count = 0;
    // Index counts the slideshow root's photo elements from 0; an index past the last, a missing
    // file or root, or a photo without a video attribute gives nullopt.
    for (const tinyxml2::XMLElement* photo = root->FirstChildElement("photo"); photo;
         photo = photo->NextSiblingElement("photo"), ++count) {
        if (count != index) continue;
        const char* video = photo->Attribute("video");
        if (!video) return std::nullopt;
        return std::string(video);
    }
    return std::nullopt;
}

int FindPathByFileName(const std::vector<std::string>& paths, std::string_view video_name) {
    if (video_name.empty()) return -1;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Only the file name is compared, so the first row whose name matches wins, whatever its
        // folder.
        if (std::filesystem::path(paths[i]).filename().string() == video_name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int FindPlaylistRow(const std::filesystem::path& playlist, int index,
                    const std::vector<std::string>& row_paths) {
    const std::optional<std::string> video = PlaylistVideoAt(playlist, index);
    return video ? FindPathByFileName(row_paths, *video) : -1;
}

PictureRect PlaceStillPicture(int area_width, int area_height, std::string_view aspect_ratio,
                              unsigned picture_width, unsigned picture_height) {
    double aspect = 0;
    // "num:den" with both parts positive sets the ratio; anything else falls back to the picture's
    // size, and without that the whole area is returned.
    if (const size_t colon = aspect_ratio.find(':'); colon != std::string_view::npos) {
        const double num = std::strtod(std::string(aspect_ratio.substr(0, colon)).c_str(), nullptr);
        const double den =
            std::strtod(std::string(aspect_ratio.substr(colon + 1)).c_str(), nullptr);
        if (num > 0 && den > 0) aspect = num / den;
    }
    if (aspect <= 0 && picture_width > 0 && picture_height > 0)
        aspect = static_cast<double>(picture_width) / picture_height;
    if (aspect <= 0 || area_width <= 0 || area_height <= 0)
        return {0, 0, std::max(area_width, 0), std::max(area_height, 0)};
    int width = area_width;
    // For an 800x600 area and "16:9", height is 800 / 1.778 + 0.5 = 450.5, truncated to 450,
    // giving {0, 75, 800, 450}.
    int height = static_cast<int>(area_width / aspect + 0.5);
    // Too tall for the area: 800x400 with 16:9 gives height 400, width 711, x offset 44.
    if (height > area_height) {
        height = area_height;
        width = static_cast<int>(area_height * aspect + 0.5);
    }
    return {(area_width - width) / 2, (area_height - height) / 2, width, height};
}

}  // namespace vz
