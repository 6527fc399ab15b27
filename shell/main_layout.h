// Where the main window places its children for a given outer window size. The movies' stages
// reach outside the window on purpose: only part of each stage shows.
#pragma once

namespace vz {

struct LayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LayoutRect&) const = default;
};

struct ChildLayout {
    LayoutRect media_list;
    LayoutRect queue_list;
    LayoutRect monitor;
    LayoutRect scroller;     // the playlist strip
    int player_top = 0;      // top edge handed to the player area
    LayoutRect player_area;  // where the player area goes: (59, player_top), 640 x 360
    LayoutRect play_control;
    LayoutRect menu;
};

// Layout for a window of width x height (outer size). The free height below the lists is
// height - 450, but never less than 95.
ChildLayout LayoutChildren(int width, int height);

// Media list width beside a shown queue list, and without it.
inline constexpr int kMediaListWidthWithQueue = 404;
inline constexpr int kMediaListWidthAlone = 808;

// The main window's size limits and its default size.
inline constexpr int kMainWindowWidth = 888;
inline constexpr int kMainWindowMinHeight = 570;
inline constexpr int kMainWindowMaxHeight = 2048;
inline constexpr int kMainWindowDefaultHeight = 738;
// The limits hold for the whole window; the window manager's frame (title bar, borders) takes up
// to this much of them, so the area inside can be that much smaller.
inline constexpr int kMostFrameSize = 120;

}  // namespace vz
