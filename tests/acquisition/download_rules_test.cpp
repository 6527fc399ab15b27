/*
 * Table-driven tests of the download rules as pure functions, with no server or queue. A probe
 * reply, as status plus parsed Content-Length and Content-Range, goes into DecideProbe together
 * with the extension and the accelerator flag, and comes out as accept, total, four-part and
 * balloon. RangeOfPart, RangeHeaderValue and CheckPartReply then cover how an accepted total is
 * cut into four requests and which part replies may be joined, resumed or restarted. The last
 * tests pin the row percent text, the history and referer parsing used in naming, and the favicon
 * name a library entry gets. Each case runs under SCOPED_TRACE so a failure names its row.
 */
#include "acquisition/download_rules.h"

#include <gtest/gtest.h>

#include "acquisition/video_queue.h"

namespace vz {
namespace {

// Builds the optional ContentRange the table rows need; a nullopt total is the "unknown total"
// form of the header.
std::optional<ContentRange> Range(std::uint64_t start, std::uint64_t end,
                                  std::optional<std::uint64_t> total) {
    return ContentRange{start, end, total};
}

TEST(AcceptRulesTest, Table) {
    // The expected total is reported even for rejected replies (49999, or 10 for a fragment) and
    // is 0 only when there is no length or the status is 404.
    struct Case {
        const char* what;
        ProbeReply reply;
        const char* extension;
        bool accelerator;
        bool accept;
        std::int64_t total;
        bool four_parts;
        bool balloon;
    };
    // Short alias so table rows read as {status, length, range}.
    const auto none = std::nullopt;
    // The probe asks from byte 10, so a 206 without a usable total counts as length + 10: 999990 +
    // 10 = 1000000. A Content-Range total wins over a bogus length of 5. A 206 for a range
    // starting at 0 keeps the total but drops to one part. The floor is 50000: 49999 is dropped,
    // while 50000 is taken either as a plain 200 or as 49990 + 10. .f4f is never accepted and
    // raises the balloon unless the reply is 404. Totals of 2000000000 and more, .mp3 and .m4a
    // (but not .MP3), and accelerator off all mean one part.
    const Case cases[] = {
        {"206 total from Content-Range",
         {206, 999990, Range(10, 999999, 1000000)},
         ".mp4",
         true,
         true,
         1000000,
         true,
         false},
        {"206 without Content-Range: length + 10, one part",
         {206, 999990, none},
         ".mp4",
         true,
         true,
         1000000,
         false,
         false},
        {"206 Content-Range total wins over length",
         {206, 5, Range(10, 99999, 100000)},
         ".mp4",
         true,
         true,
         100000,
         true,
         false},
        {"206 for another range: total kept, one part",
         {206, 1000000, Range(0, 999999, 1000000)},
         ".mp4",
         true,
         true,
         1000000,
         false,
         false},
        {"206 with unknown total: length + 10",
         {206, 999990, Range(10, 999999, none)},
         ".mp4",
         true,
         true,
         1000000,
         true,
         false},
        {"200 length as is", {200, 999990, none}, ".mp4", true, true, 999990, false, false},
        {"200 of 49999 dropped", {200, 49999, none}, ".mp4", true, false, 49999, false, false},
        {"200 of 50000 taken", {200, 50000, none}, ".mp4", true, true, 50000, false, false},
        {"206 of 49990 + 10 taken",
         {206, 49990, Range(10, 49999, 50000)},
         ".mp4",
         true,
         true,
         50000,
         true,
         false},
        {"no Content-Length", {200, none, none}, ".mp4", true, false, 0, false, false},
        {"404", {404, 999990, none}, ".mp4", true, false, 0, false, false},
        {"fragment: balloon whatever the length",
         {200, 10, none},
         ".f4f",
         true,
         false,
         10,
         false,
         true},
        {"fragment of a good length",
         {206, 999990, Range(10, 999999, 1000000)},
         ".f4f",
         true,
         false,
         1000000,
         false,
         true},
        {"fragment answered 404: no balloon",
         {404, 999990, none},
         ".f4f",
         true,
         false,
         0,
         false,
         false},
        {"live stream in one part",
         {206, 2100000000, Range(10, 2100000009, 2100000010)},
         ".flv",
         true,
         true,
         2100000010,
         false,
         false},
        {"live length exactly 2000000000",
         {200, 2000000000, none},
         ".flv",
         true,
         true,
         2000000000,
         false,
         false},
        {"audio in one part",
         {206, 999990, Range(10, 999999, 1000000)},
         ".mp3",
         true,
         true,
         1000000,
         false,
         false},
        {"m4a in one part",
         {206, 999990, Range(10, 999999, 1000000)},
         ".m4a",
         true,
         true,
         1000000,
         false,
         false},
        {"audio test is case-sensitive",
         {206, 999990, Range(10, 999999, 1000000)},
         ".MP3",
         true,
         true,
         1000000,
         true,
         false},
        {"accelerator off",
         {206, 999990, Range(10, 999999, 1000000)},
         ".mp4",
         false,
         true,
         1000000,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The decision depends only on these three inputs, so every row is reproducible without
        // network or settings.
        ProbeDecision d = DecideProbe(c.reply, c.extension, c.accelerator);
        EXPECT_EQ(d.accept, c.accept);
        EXPECT_EQ(d.total, c.total);
        EXPECT_EQ(d.four_parts, c.four_parts);
        EXPECT_EQ(d.copyright_balloon, c.balloon);
    }
}

// A hostile server's length headers, read as the probe reads them: no number wraps around, and
// nothing past what a signed 64-bit count holds is taken.
TEST(AcceptRulesTest, HostileLengthHeaders) {
    struct Case {
        int status;
        const char* content_length;  // nullptr: no header
        const char* content_range;
        bool accept;
        std::int64_t total;
    };
    // Content-Length must be plain decimal digits within a signed 64-bit count: INT64_MAX is
    // taken, while one more, 2^64 - 1, signs, hex, exponent or a list are not; leading zeros are
    // fine. With a 206 and no total, the length plus 10 must still fit: 9223372036854775797 + 10 =
    // INT64_MAX is taken and 9223372036854775798 is not. A total past 64 bits, or a range end past
    // 64 bits with a "*" total, leaves 99990 + 10 = 100000, while a total of 2^64 - 1 is refused.
    const Case cases[] = {
        {200, "18446744073709551615", nullptr, false, 0},
        {200, "18446744073709551616", nullptr, false, 0},  // past 64 bits
        {200, "9223372036854775807", nullptr, true, INT64_MAX},
        {200, "9223372036854775808", nullptr, false, 0},
        {200, "-1", nullptr, false, 0},
        {200, "+100000", nullptr, false, 0},
        {200, "0x186a0", nullptr, false, 0},
        {200, "1e6", nullptr, false, 0},
        {200, "100000, 100000", nullptr, false, 0},
        {200, "00000000000000000000000000000100000", nullptr, true, 100000},
        // 206 without a total: the length plus the 10 bytes the probe skipped.
        {206, "18446744073709551615", nullptr, false, 0},
        {206, "18446744073709551606", nullptr, false, 0},
        {206, "9223372036854775797", nullptr, true, INT64_MAX},
        {206, "9223372036854775798", nullptr, false, 0},
        {206, "99990", "bytes 10-18446744073709551615/*", true, 100000},
        {206, "99990", "bytes 10-99999/18446744073709551615", false, 0},
        {206, "99990", "bytes 10-99999/99999999999999999999", true, 100000},
        {206, nullptr, "bytes 10-99999/9223372036854775807", true, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content_length ? c.content_length : "-") + " " +
                     (c.content_range ? c.content_range : "-"));
        // Both headers start absent. A header is set only when the row gives text, and it then
        // carries whatever the parser returned, including nullopt for text it rejects.
        ProbeReply reply{c.status, std::nullopt, std::nullopt};
        if (c.content_length) reply.content_length = ParseContentLength(c.content_length);
        if (c.content_range) reply.content_range = ParseContentRange(c.content_range);
        ProbeDecision d = DecideProbe(reply, ".mp4", true);
        EXPECT_EQ(d.accept, c.accept);
        EXPECT_EQ(d.total, c.total);
        // Whatever the headers, no decision asks for four parts at or above the live-stream
        // length.
        EXPECT_FALSE(d.four_parts && d.total >= kLiveStreamLength);
    }
}

// Only TotalBytes is compared; the third record keeps its default values.
TEST(AcceptRulesTest, DuplicateLengthsExceptLiveStreams) {
    std::vector<VideoFile> records(3);
    records[0].TotalBytes = 1000000;
    records[0].Status = "Canceled";
    records[1].TotalBytes = 2100000000;
    // Record 0 is "Canceled" yet still counts, so an equal length is dropped whatever the earlier
    // record's state.
    EXPECT_TRUE(IsDuplicateLength(1000000, records));  // whatever the earlier record's state
    EXPECT_FALSE(IsDuplicateLength(1000001, records));
    // 2100000000 is at or above the live length, so an equal earlier length does not count here.
    EXPECT_FALSE(IsDuplicateLength(2100000000, records));
}

// Part size is total / 4: for 1000000 that is 250000. Part 1 runs 0-250000 (250001 bytes), parts 2
// and 3 have 250000 bytes each, and part 4 is open-ended and takes the rest, 249999 bytes, or
// 250002 for a total of 1000003. The loop checks that each part starts at the previous last + 1
// and that the last part ends at total - 1.
TEST(PartRangeTest, FourRangesCoverTheFileWithoutGapOrOverlap) {
    struct Case {
        std::uint64_t total;
        std::vector<std::string> headers;
        std::vector<std::uint64_t> lengths;
    };
    const Case cases[] = {
        {1000000,
         {"bytes=0-250000", "bytes=250001-500000", "bytes=500001-750000", "bytes=750001-"},
         {250001, 250000, 250000, 249999}},
        {1000003,
         {"bytes=0-250000", "bytes=250001-500000", "bytes=500001-750000", "bytes=750001-"},
         {250001, 250000, 250000, 250002}},
        {50000,
         {"bytes=0-12500", "bytes=12501-25000", "bytes=25001-37500", "bytes=37501-"},
         {12501, 12500, 12500, 12499}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        std::uint64_t next = 0;
        for (int part = 1; part <= 4; ++part) {
            // Returns an optional that is empty for part numbers outside 1..4, as the checks after
            // the loop show.
            auto r = RangeOfPart(part, c.total);
            ASSERT_TRUE(r);
            EXPECT_EQ(RangeHeaderValue(*r), c.headers[part - 1]);
            EXPECT_EQ(r->Length(), c.lengths[part - 1]);
            EXPECT_EQ(r->first, next);
            next = r->last + 1;
        }
        EXPECT_EQ(next, c.total);
    }
    EXPECT_FALSE(RangeOfPart(0, 1000000));
    EXPECT_FALSE(RangeOfPart(5, 1000000));
}

// The second argument is the count of bytes already on disk and moves only the start: 250001 +
// 1000 = 251001 with the end kept, and 750001 + 99 = 750100, still open. Part 0 names the single
// whole-file part, the id followed by "_".
TEST(PartRangeTest, ResumedRangesStartWhereThePartStopped) {
    auto second = *RangeOfPart(2, 1000000);
    auto last = *RangeOfPart(4, 1000000);
    EXPECT_EQ(RangeHeaderValue(second, 1000), "bytes=251001-500000");
    EXPECT_EQ(RangeHeaderValue(last, 99), "bytes=750100-");
    EXPECT_EQ(PartFileName("1700000000", 0), "1700000000_");
    EXPECT_EQ(PartFileName("1700000000", 3), "1700000000_3");
}

// CheckPartReply gets status, length, Content-Range, the requested part (nullopt for a whole-file
// download), the accepted total and the bytes already held. A part is joined only when the range
// starts exactly at its first byte plus the bytes held, ends at the part's last byte, names the
// same total, and agrees with any length. For the whole file with bytes held, a 200 that ignores
// Range means starting over (kRestart), and a 206 must start at the byte count held, e.g. 400000.
TEST(PartReplyTest, OnlyRepliesThatContinueThePartAreJoined) {
    using C = PartReplyCheck;
    const auto none = std::nullopt;
    const auto part2 = RangeOfPart(2, 1000000);  // 250001-500000
    const auto part4 = RangeOfPart(4, 1000000);  // 750001-999999
    struct Case {
        const char* what;
        int status;
        std::optional<std::uint64_t> length;
        std::optional<ContentRange> range;
        std::optional<ByteRange> part;
        std::uint64_t have;
        C expected;
    };
    // The "resume answered from the start" row holds 1000 bytes, so only a range starting at
    // 251001 would be joined. The "grown file" row fails because its total is 1000001, not
    // 1000000.
    const Case cases[] = {
        {"exact range", 206, 250000, Range(250001, 500000, 1000000), part2, 0, C::kAppend},
        {"exact range, no length", 206, none, Range(250001, 500000, 1000000), part2, 0, C::kAppend},
        {"exact range, unknown total", 206, 250000, Range(250001, 500000, none), part2, 0,
         C::kAppend},
        {"resumed range", 206, 249000, Range(251001, 500000, 1000000), part2, 1000, C::kAppend},
        {"server ignored Range", 200, 1000000, none, part2, 0, C::kRefuse},
        {"206 without Content-Range", 206, 250000, none, part2, 0, C::kRefuse},
        {"another start", 206, 250000, Range(250000, 499999, 1000000), part2, 0, C::kRefuse},
        {"resume answered from the start of the range", 206, 250000, Range(250001, 500000, 1000000),
         part2, 1000, C::kRefuse},
        {"shorter range", 206, 1000, Range(250001, 251000, 1000000), part2, 0, C::kRefuse},
        {"another file length", 206, 250000, Range(250001, 500000, 2000000), part2, 0, C::kRefuse},
        {"length disagrees with range", 206, 7, Range(250001, 500000, 1000000), part2, 0,
         C::kRefuse},
        {"open last range", 206, 249999, Range(750001, 999999, 1000000), part4, 0, C::kAppend},
        {"last range of a grown file", 206, 250000, Range(750001, 1000000, 1000001), part4, 0,
         C::kRefuse},
        {"404", 404, 9, none, part2, 0, C::kRefuse},
        {"whole file", 200, 1000000, none, std::nullopt, 0, C::kAppend},
        {"whole file, no length", 200, none, none, std::nullopt, 0, C::kAppend},
        {"whole file of another length", 200, 999999, none, std::nullopt, 0, C::kRefuse},
        {"206 to a whole-file request", 206, 1000000, Range(0, 999999, 1000000), std::nullopt, 0,
         C::kRefuse},
        {"whole file resumed", 206, 600000, Range(400000, 999999, 1000000), std::nullopt, 400000,
         C::kAppend},
        {"whole file resumed, Range ignored", 200, 1000000, none, std::nullopt, 400000,
         C::kRestart},
        {"whole file resumed, another range", 206, 10, Range(0, 9, 1000000), std::nullopt, 400000,
         C::kRefuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckPartReply(c.status, c.length, c.range, c.part, 1000000, c.have), c.expected);
    }
    // A live stream's whole-file part goes on with any 200 reply.
    EXPECT_EQ(CheckPartReply(200, none, none, std::nullopt, 2100000000, 5000), C::kAppend);
    // For a live total, any 200 continues the whole-file part even after 5000 bytes, but a 206 for
    // another range is still refused.
    EXPECT_EQ(CheckPartReply(206, none, Range(0, 9, none), std::nullopt, 2100000000, 0),
              C::kRefuse);
}

// Percent of received over total on 64-bit values: 30000000 of 60000000 gives "50%". A total of
// 1999999999 still shows a percent, a total of 2000000000 shows "Live", and a total of 0 shows
// nothing.
TEST(ProgressTextTest, PercentInSixtyFourBitsAndLive) {
    EXPECT_EQ(ProgressText(30000000, 60000000), "50%");
    EXPECT_EQ(ProgressText(1999999999, 1999999999), "100%");
    EXPECT_EQ(ProgressText(0, 50000), "0%");
    EXPECT_EQ(ProgressText(123, 2000000000), "Live");
    EXPECT_EQ(ProgressText(5, 0), "");
}

TEST(NamingRulesTest, HistoryNeedleAndTimeouts) {
    // Entries are split at '^' and empty pieces are dropped, so the doubled and trailing
    // separators add nothing.
    EXPECT_EQ(HistoryEntries("http://b/^^http://a/?x^"),
              (std::vector<std::string>{"http://b/", "http://a/?x"}));
    EXPECT_TRUE(HistoryEntries("").empty());
    // The needle runs from the last '/' to the end; an address with no '/' gives an empty needle.
    EXPECT_EQ(RefererNeedle("http://h/player/player.swf"), "/player.swf");
    EXPECT_EQ(RefererNeedle("http://h/dir/"), "/");
    EXPECT_EQ(RefererNeedle("no-slash"), "");
    using std::chrono::milliseconds;
    const milliseconds plain(15000), other(1000);
    EXPECT_EQ(HistoryFetchTimeout("http://site/page.html", plain, other), plain);
    EXPECT_EQ(HistoryFetchTimeout("http://www.youtube.com/watch?v=abc", plain, other), plain);
    // Addresses with '?', '&', '%' or ';' get the shorter limit. The second check above has a '?'
    // and still gets the plain one, so the rule is not a bare search for '?'.
    for (const char* e : {"http://s/p?a=1", "http://s/p&x", "http://s/p%20", "http://s/p;x"}) {
        EXPECT_EQ(HistoryFetchTimeout(e, plain, other), other) << e;
    }
}

TEST(NamingRulesTest, LibraryIconName) {
    struct Case {
        const char* page;
        const char* extension;
        const char* icon;
    };
    // The icon is the page's host including any port. An address with nothing after the host, an
    // empty page, a ".." host or a host with a space falls back to the default named by the
    // extension: audio for .mp3 and .m4a, video otherwise.
    const Case cases[] = {
        {"http://www.site.com/a/b", ".mp4", "www.site.com"},
        {"https://secure.site.com/watch", ".mp4", "secure.site.com"},
        {"http://site.com:8080/x", ".flv", "site.com:8080"},
        {"http://site.com", ".mp4", "DefaultVideo"},
        {"", ".mp3", "DefaultAudio"},
        {"", ".m4a", "DefaultAudio"},
        {"http://../etc/", ".mp4", "DefaultVideo"},
        {"http://a b/c", ".webm", "DefaultVideo"},
    };
    for (const Case& c : cases) EXPECT_EQ(LibraryIconName(c.page, c.extension), c.icon) << c.page;
}

}  // namespace
}  // namespace vz
