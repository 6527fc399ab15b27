#include "shell/main_layout.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

// The children of an 888 x 738 window (the default size), written out.
TEST(MainLayout, DefaultSizePlacesEveryChild) {
    const ChildLayout l = LayoutChildren(888, 738);
    EXPECT_EQ(l.media_list, (LayoutRect{58, 15, 808, 277}));
    EXPECT_EQ(l.queue_list, (LayoutRect{470, 15, 396, 277}));
    EXPECT_EQ(l.monitor, (LayoutRect{369, -38, 600, 50}));
    EXPECT_EQ(l.scroller, (LayoutRect{-406, 298, 1280, 400}));
    EXPECT_EQ(l.player_top, 302);
    EXPECT_EQ(l.player_area, (LayoutRect{59, 302, 640, 360}));
    EXPECT_EQ(l.play_control, (LayoutRect{-143, 667, 840, 34}));
    EXPECT_EQ(l.menu, (LayoutRect{0, -190, 50, 900}));
}

// Height moves the lists' bottom and everything below them; width moves the queue list. Below
// 545 pixels the lists stop shrinking.
TEST(MainLayout, PlacesEveryChildFromTheFreeHeight) {
    struct Case {
        int width, height;
        int list_width, list_height, player_top, control_y;
        LayoutRect queue;
    };
    const Case cases[] = {
        {888, 570, 808, 109, 134, 499, {470, 15, 396, 109}},       // smallest height
        {888, 545, 808, 84, 109, 474, {470, 15, 396, 84}},         // at the floor
        {888, 300, 808, 84, 109, 474, {470, 15, 396, 84}},         // below it the floor holds
        {888, 2048, 808, 1587, 1612, 1977, {470, 15, 396, 1587}},  // tallest
        {1000, 800, 920, 339, 364, 729, {526, 15, 452, 339}},      // a wider window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const ChildLayout l = LayoutChildren(c.width, c.height);
        EXPECT_EQ(l.media_list, (LayoutRect{58, 15, c.list_width, c.list_height}));
        EXPECT_EQ(l.queue_list, c.queue);
        EXPECT_EQ(l.player_top, c.player_top);
        EXPECT_EQ(l.player_area.y, c.player_top);
        EXPECT_EQ(l.scroller.y, c.player_top - 4);
        EXPECT_EQ(l.play_control.y, c.control_y);
        EXPECT_EQ(l.monitor, (LayoutRect{369, -38, 600, 50}));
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
