#include "library/list_columns.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(ListColumns, APressJustRightOfABorderTakesTheHiddenColumnThere) {
    // The media list: title, date, size, format, duration, then resolution, address and ID hidden.
    const std::vector<int> library = {460, 120, 70, 55, 80, 0, 0, 0};
    const std::vector<int> widened = {460, 120, 70, 55, 80, 90, 0, 0};
    const std::vector<int> middle = {100, 0, 50, 0};
    struct Case {
        const std::vector<int>* widths;
        int x;
        int column;
    };
    const Case cases[] = {
        {&library, 785, 5},                        // on the border after "Duration"
        {&library, 787, 5},  {&library, 788, -1},  // past the reach
        {&library, 784, -1},                       // left of it: "Duration" is resized as before
        {&library, 460, -1},                       // a border without a hidden column
        {&widened, 875, 6},                        // once "Resolution" shows, the address is next
        {&widened, 786, -1}, {&middle, 100, 1},   {&middle, 150, 3}, {&middle, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(HiddenColumnAt(*c.widths, c.x), c.column) << c.x;
}

TEST(ListColumns, OnlyColumnsWiderThanTheCellMarginHoldText) {
    for (const auto& [width, holds] :
         {std::pair{0, false}, {7, false}, {8, true}, {80, true}, {-1, false}})
        EXPECT_EQ(ColumnHoldsText(width), holds) << width;
}

}  // namespace
}  // namespace vz
