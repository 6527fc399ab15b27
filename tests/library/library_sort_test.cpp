// The media list's comparison: every sort type in both directions, with equal and unreadable
// texts, as tables; the order it gives to a shuffled column; the header-click memory.
#include "library/library_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vz {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(LibrarySort, CompareByTypeSignEqualAndUnreadable) {
    struct Case {
        const char* first;
        const char* second;
        int type;  // ascending; the descending result is checked as well
        int ascending;
        int descending;  // unreadable texts stay last either way
    };
    const Case cases[] = {
        // 1: integers
        {"5", "12", 1, -1, 1},
        {" -3", "2", 1, -1, 1},
        {"7", "7 ", 1, 0, 0},
        {"abc", "3", 1, 1, 1},
        {"3", "abc", 1, -1, -1},
        {"x", "y", 1, 0, 0},
        // 2: text, case folded, also beyond ASCII
        {"apple", "Banana", 2, -1, 1},
        {"Банан", "апельсин", 2, 1, -1},
        {"ЯБЛОКО", "яблоко", 2, 0, 0},
        {"Äpfel", "äpfel", 2, 0, 0},
        {"ΣΟΦΙΑ", "σοφια", 2, 0, 0},
        {"", "a", 2, -1, 1},
        {"same", "same", 2, 0, 0},
        // 3: dates of the date column, in their own order (not the text's)
        {"25.12.2014 18:05", "26.11.2014 18:05", 3, 1, -1},
        {"01.01.2015 00:00", "31.12.2014 23:59", 3, 1, -1},
        {"25.12.2014 18:05", "25.12.2014 18:05", 3, 0, 0},
        {"Video Ttutorial", "25.12.2014 18:05", 3, 1, 1},
        {"25.12.2014 18:05", "Video Ttutorial", 3, -1, -1},
        {"Video Ttutorial", "Video Ttutorial", 3, 0, 0},
        {"", "01.01.2000 00:00", 3, 1, 1},
        // 3: durations, past 24 hours too
        {"00:00:59", "00:01:00", 3, -1, 1},
        {"23:59:59", "25:00:00", 3, -1, 1},
        {"00:02:10", "00:02:10", 3, 0, 0},
        {"n/a", "00:00:01", 3, 1, 1},
        {"00:00:01", "n/a", 3, -1, -1},
        {"n/a", "n/a", 3, 0, 0},
        // 4: sizes
        {"12.3 Mb", "2.0 Mb", 4, 1, -1},
        {"0.0 Mb", "0.0 Mb", 4, 0, 0},
        {"0.1 Mb", "0.0 Mb", 4, 1, -1},
        {"", "0.0 Mb", 4, 1, 1},
        // Other types: equal
        {"a", "b", 0, 0, 0},
        {"a", "b", 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << " / " << c.second << " type " << c.type);
        EXPECT_EQ(Sign(CompareSortTexts(c.first, c.second, c.type)), c.ascending);
        EXPECT_EQ(Sign(CompareSortTexts(c.first, c.second, -c.type)), c.descending);
    }
}

TEST(LibrarySort, DateTimeTextsReadInTheirFixedFormatsOnly) {
    struct Case {
        const char* text;
        long long seconds;  // -1: unreadable
    };
    const Case cases[] = {
        {"01.01.1970 00:00", 0},
        {"02.01.1970 01:01", 86400 + 3660},
        {"00:00:04", 4},
        {"01:02:03", 3723},
        {"100:00:00", 360000},
        {"00:02:10.44", 130},
        {"n/a", -1},
        {"Video Ttutorial", -1},
        {"", -1},
        {"32.01.2014 10:00", -1},
        {"01.13.2014 10:00", -1},
        {"01.01.2014 24:00", -1},
        {"00:60:00", -1},
        {"2014-12-25 18:05", -1},
        {"12/25/2014 6:05 PM", -1},
        {"25.12.2014 18:05 extra", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = ParseSortDateTime(c.text);
        EXPECT_EQ(t ? *t : -1, c.seconds);
    }
}

// A comparison that calls an unreadable text equal to everything is no order: sorting a column
// of numbers with such texts among them misplaces numbers. Every shuffle must give one order.
TEST(LibrarySort, ShuffledColumnsSortToOneOrder) {
    const std::vector<std::string> dates = {
        "Video Ttutorial",  "03.02.2015 10:00", "01.01.2014 00:00", "n/a",
        "25.12.2014 18:05", "Video Ttutorial",  "25.12.2014 18:04", "31.12.2099 23:59"};
    const std::vector<std::string> ascending = {
        "01.01.2014 00:00", "25.12.2014 18:04", "25.12.2014 18:05", "03.02.2015 10:00",
        "31.12.2099 23:59", "Video Ttutorial",  "Video Ttutorial",  "n/a"};
    const std::vector<std::string> descending = {
        "31.12.2099 23:59", "03.02.2015 10:00", "25.12.2014 18:05", "25.12.2014 18:04",
        "01.01.2014 00:00", "Video Ttutorial",  "Video Ttutorial",  "n/a"};
    std::mt19937 random(17);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::string> column = dates;
        std::shuffle(column.begin(), column.end(), random);
        for (int sign : {1, -1}) {
            std::vector<std::string> sorted = column;
            std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
                return CompareSortTexts(a, b, sign * kSortDateTime) < 0;
            });
            const auto& expected = sign > 0 ? ascending : descending;
            // The unreadable texts are last; among themselves they keep no particular order.
            ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + 5, sorted.begin()))
                << "trial " << trial;
            std::vector<std::string> rest(sorted.begin() + 5, sorted.end());
            std::sort(rest.begin(), rest.end());
            EXPECT_EQ(rest,
                      (std::vector<std::string>{"Video Ttutorial", "Video Ttutorial", "n/a"}));
        }
    }
}

TEST(LibrarySort, HeaderClicksToggleOnTheSameColumnOnly) {
    HeaderSortMemory memory;
    EXPECT_EQ(memory.LastColumn(), -1);
    struct Step {
        int column;
        bool flag;
        int parameter;
    };
    const Step steps[] = {
        {0, true, 2},   {3, true, 2}, {3, false, -2}, {3, true, 2},   {2, true, 4},
        {2, false, -4}, {1, true, 3}, {4, true, 3},   {4, false, -3},
    };
    for (const Step& s : steps) {
        const bool flag = memory.Click(s.column);
        EXPECT_EQ(flag, s.flag) << s.column;
        EXPECT_EQ(HeaderSortParameter(s.column, flag), s.parameter) << s.column;
    }
}

}  // namespace
}  // namespace vz
