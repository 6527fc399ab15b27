/*
 * Checks how the start and end pickers of a conversion range react to each change over a 60-second
 * clip, and how a preview seek time is limited to the clip's length. Each table case starts from
 * RangePickers::Whole(60), which is start 0 and end 60. The chained steps after the table depend
 * on the state that each earlier change left.
 */
#include "convert/convert_range.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(RangePickers, Table) {
    struct Case {
        const char* what;
        bool start_picker;
        long long value;
        long long start, end;
    } cases[] = {
        {"start inside", true, 10, 10, 60},
        {"start at the duration goes back", true, 60, 0, 60},
        {"start past the end pushes the end", true, 50, 50, 60},
        {"end inside", false, 40, 0, 40},
        {"end past the duration goes back", false, 61, 0, 60},
        {"end at 0 resets to 0-1", false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        RangePickers r = RangePickers::Whole(60);
        if (c.start_picker)
            r.StartChanged(c.value);
        else
            r.EndChanged(c.value);
        EXPECT_EQ(r.start, c.start) << c.what;
        EXPECT_EQ(r.end, c.end) << c.what;
    }
    // End 30 and then start 45 push the end to start + 1 = 46. End 20 then pulls the start to end
    // - 1 = 19.
    RangePickers r = RangePickers::Whole(60);
    r.EndChanged(30);
    r.StartChanged(45);  // start after the end moves the end
    EXPECT_EQ(r.start, 45);
    EXPECT_EQ(r.end, 46);
    r.EndChanged(20);  // end before the start moves the start
    EXPECT_EQ(r.start, 19);
    EXPECT_EQ(r.end, 20);
    // 70 is past the 60-second length, so the start returns to its last accepted value. The
    // table's start-at-60 row falls back to 0 for the same reason.
    r.StartChanged(70);  // refused: back to the last accepted start
    EXPECT_EQ(r.start, 19);
}

TEST(PreviewSeekTime, StaysWithinTheLength) {
    // -1 gives no seek. A length of 5 limits 60000 to 5000, so the length is counted in seconds
    // and the seek time in milliseconds.
    EXPECT_EQ(PreviewSeekTime(-1, 5), std::nullopt);
    EXPECT_EQ(PreviewSeekTime(60000, 5), 5000);
    EXPECT_EQ(PreviewSeekTime(4000, 5), 4000);
}

}  // namespace
}  // namespace vz
