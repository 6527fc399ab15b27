#include "shell/main_layout.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

struct LayoutCase {
    int width, height;
    int h;  // the free height the layout works from
};

TEST(MainLayout, PlacesEveryChildFromTheFreeHeight) {
    const LayoutCase cases[] = {
        {888, 738, 288},                      // the default size
        {888, 570, 120},                      // smallest height: lists 109 tall
        {888, 545, 95},                       // at the floor
        {888, 544, 95},                       // below it the floor holds: lists 84 tall
        {888, 300, 95},   {888, 2048, 1598},  // tallest
        {1000, 800, 350},  // a width the window never has still lays out by the same rule
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const ChildLayout l = LayoutChildren(c.width, c.height);
        const int queue = (c.width - 95) / 2;
        EXPECT_EQ(l.media_list, (LayoutRect{58, 15, c.width - 80, c.h - 11}));
        EXPECT_EQ(l.queue_list, (LayoutRect{c.width - queue - 22, 15, queue, c.h - 11}));
        EXPECT_EQ(l.monitor, (LayoutRect{369, -38, 600, 50}));
        EXPECT_EQ(l.scroller, (LayoutRect{-406, c.h + 10, 1280, 400}));
        EXPECT_EQ(l.player_top, c.h + 14);
        EXPECT_EQ(l.player_area, (LayoutRect{59, c.h + 14, 640, 360}));
        EXPECT_EQ(l.play_control, (LayoutRect{-143, c.h + 379, 840, 34}));
        EXPECT_EQ(l.menu, (LayoutRect{0, -190, 50, 900}));
    }
}

TEST(MainLayout, TheSmallestWindowKeepsListsVisible) {
    EXPECT_EQ(LayoutChildren(888, 570).media_list.height, 109);
    EXPECT_EQ(LayoutChildren(888, 500).media_list.height, 84);
    // At the default size the queue list is 396 wide and ends 22 pixels before the right edge.
    const ChildLayout l = LayoutChildren(888, 738);
    EXPECT_EQ(l.queue_list.x, 470);
    EXPECT_EQ(l.queue_list.x + l.queue_list.width, 866);
    EXPECT_EQ(l.media_list.width, kMediaListWidthAlone);
}

}  // namespace
}  // namespace vz
