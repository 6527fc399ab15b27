#include "shell/window_placement.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

struct PlacementCase {
    const char* value;
    std::optional<WindowPlacement> expected;
};

TEST(WindowPlacement, ParsesWhatCloseWroteAndRejectsTheRest) {
    using P = WindowPlacement;
    const PlacementCase cases[] = {
        {"888x800:10;20", P{888, 800, 10, 20}},
        {"888x738:0;0", P{888, 738, 0, 0}},
        {"888x1920:2560;1920", P{888, 1920, 2560, 1920}},
        {"888x800:10;20 ", P{888, 800, 10, 20}},    // trailing text after the digits is ignored
        {"888x800:10;20;30", P{888, 800, 10, 20}},  // so is a second separator's tail
        {"888x800:-5;20", std::nullopt},            // left < 0
        {"888x800:10;-1", std::nullopt},            // top < 0
        {"3000x800:10;20", std::nullopt},           // width > 2560
        {"888x1921:10;20", std::nullopt},           // height > 1920
        {"888x800:2561;20", std::nullopt},          // left > 2560
        {"888x800:10;1921", std::nullopt},          // top > 1920
        {"888x800:-32000;-32000", std::nullopt},    // a minimized window's rectangle elsewhere
        {"NotSet", std::nullopt},
        {"", std::nullopt},                          // empty counts as NotSet
        {"garbage", std::nullopt},                   // no number anywhere
        {"888x800", std::nullopt},                   // no position
        {"888x800:10", std::nullopt},                // no top
        {"x800:10;20", std::nullopt},                // empty width
        {"888xabc:10;20", std::nullopt},             // height without digits
        {"99999999999999x800:10;20", std::nullopt},  // huge numbers do not wrap into range
        {"-2147483647x100:0;0", std::nullopt},       // sizes below the window's minimum
        {"-888x-738:0;0", std::nullopt},
        {"0x0:0;0", std::nullopt},
        {"767x738:0;0", std::nullopt},
        {"888x449:0;0", std::nullopt},
        {"768x450:0;0", P{768, 450, 0, 0}},  // the least window inside the largest frame
        {"886x545:0;0", P{886, 545, 0, 0}},  // the least window inside a usual frame
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ParseWindowPlacement(c.value), c.expected);
    }
}

TEST(WindowPlacement, FormatAndParseAgree) {
    const WindowPlacement p{888, 812, 35, 77};
    EXPECT_EQ(FormatWindowPlacement(p), "888x812:35;77");
    EXPECT_EQ(ParseWindowPlacement(FormatWindowPlacement(p)), p);
}

}  // namespace
}  // namespace vz
