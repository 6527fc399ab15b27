/*
 * Table-driven tests pin down how the HTTP helpers parse Content-Range reply values and decimal
 * Content-Length, split cookie text into name/value pairs, and look up headers by name. Each table
 * pairs an input with its expected result, where std::nullopt or an empty list means the input is
 * rejected. The input text is streamed into the failure message so a failing row names itself.
 */
#include "net/http_types.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(ContentRangeTest, ParsesAndRejects) {
    struct Case {
        const char* text;
        std::optional<ContentRange> expected;
    };
    // Accepted rows show that surrounding spaces and the unit word's case are tolerated, that "*"
    // as the total gives no total, and that values past 32 bits survive. End and total may sit at
    // the top of the 64-bit range, but 0 through 18446744073709551615 is refused because its
    // inclusive length needs 2^64.
    const Case cases[] = {
        {"bytes 10-999999/1000000", ContentRange{10, 999999, 1000000}},
        {"bytes 0-0/1", ContentRange{0, 0, 1}},
        {"  Bytes 5-9/*  ", ContentRange{5, 9, std::nullopt}},
        {"bytes 0-4294967296/4294967297", ContentRange{0, 4294967296ULL, 4294967297ULL}},
        {"bytes */1000", std::nullopt},     // unsatisfied
        {"bytes 9-5/100", std::nullopt},    // end before start
        {"bytes 0-100/100", std::nullopt},  // end beyond the total
        {"bytes 0-99", std::nullopt},       // no total
        {"bytes=0-99/100", std::nullopt},   // request syntax, not reply syntax
        {"items 0-99/100", std::nullopt},
        {"bytes 0-99/100x", std::nullopt},
        {"bytes -5-99/100", std::nullopt},
        {"bytes 0-99999999999999999999/100", std::nullopt},  // overflow
        {"bytes 0-18446744073709551615/*", std::nullopt},    // a length past 64 bits
        {"bytes 18446744073709551614-18446744073709551614/18446744073709551615",
         ContentRange{18446744073709551614ULL, 18446744073709551614ULL, 18446744073709551615ULL}},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseContentRange(c.text), c.expected) << c.text;
    }
    // Length counts both ends: 10 through 19 gives 19 - 10 + 1 = 10.
    EXPECT_EQ(ParseContentRange("bytes 10-19/100")->Length(), 10u);
}

TEST(ContentLengthTest, ParsesDecimalOnly) {
    EXPECT_EQ(ParseContentLength("999990"), 999990u);
    EXPECT_EQ(ParseContentLength(" 0 "), 0u);
    // 3000000000 is larger than a signed 32-bit int can hold, so the result must be a wider
    // unsigned value.
    EXPECT_EQ(ParseContentLength("3000000000"), 3000000000u);
    EXPECT_EQ(ParseContentLength(""), std::nullopt);
    EXPECT_EQ(ParseContentLength("12abc"), std::nullopt);
    EXPECT_EQ(ParseContentLength("-1"), std::nullopt);
}

TEST(CookieTextTest, SplitsIntoPairs) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* text;
        Pairs expected;
    };
    // Segments without '=' or with an empty name are dropped, while an empty value is kept. Only
    // the first '=' splits a pair. A segment holding a line break is discarded whole, so only b=2
    // survives.
    const Case cases[] = {
        {"a=1; b=2", {{"a", "1"}, {"b", "2"}}},
        {"  a=1 ;;b=2;", {{"a", "1"}, {"b", "2"}}},
        {"noequals; k=", {{"k", ""}}},
        {"k=v=w", {{"k", "v=w"}}},
        {"=orphan; x=1", {{"x", "1"}}},
        {"a=1\r\nEvil: yes; b=2", {{"b", "2"}}},  // a line break never reaches a header
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseCookieText(c.text), c.expected) << c.text;
    }
    // Joining puts "; " between pairs, so tightly packed input comes back in that spaced form.
    EXPECT_EQ(JoinCookies(ParseCookieText("a=1;b=2")), "a=1; b=2");
}

TEST(HeaderLookupTest, FirstOfNameCaseBlind) {
    // Two Set-Cookie entries check that lookup returns the first match rather than the last.
    HttpHeaders h{{"Set-Cookie", "a=1"}, {"content-type", "text/html"}, {"Set-Cookie", "b=2"}};
    EXPECT_EQ(HeaderValue(h, "Content-Type"), "text/html");
    EXPECT_EQ(HeaderValue(h, "SET-COOKIE"), "a=1");
    // An absent header reads as an empty string through HeaderValue but as nullptr through
    // FindHeader, so only FindHeader can tell an absent header from an empty one.
    EXPECT_EQ(HeaderValue(h, "Location"), "");
    EXPECT_EQ(FindHeader(h, "Location"), nullptr);
}

}  // namespace
}  // namespace vz
