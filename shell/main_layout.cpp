/*
 * Maps an outer window size to child rectangles: the lists follow both sizes, and the lower movies
 * follow the height.
 */
#include "shell/main_layout.h"

#include <algorithm>

namespace vz {

ChildLayout LayoutChildren(int width, int height) {
    const int w = width;
    // A height of 738 gives h = 288, and any height up to 545 gives 95.
    const int h = std::max(height - 450, 95);
    const int queue_width = (w - 95) / 2;
    ChildLayout l;
    l.media_list = {58, 15, w - 80, h - 11};
    l.queue_list = {w - queue_width - 22, 15, queue_width, h - 11};
    l.monitor = {369, -38, 600, 50};
    l.scroller = {-406, h + 10, 1280, 400};
    l.player_top = h + 14;
    l.player_area = {59, h + 14, 640, 360};
    l.play_control = {-143, h + 379, 840, 34};
    l.menu = {0, -190, 50, 900};
    return l;
}

}  // namespace vz
