/*
 * Table-driven checks of the burner dialog's pure functions, from the media-type and size lists
 * through the capacity meter, progress and result texts and line wrapping to the volume label,
 * client names and the writer's progress sink. Each test calls a function directly with plain
 * values and compares what it returns, so no drive or image is needed. Only the sink test keeps
 * state between calls: its callback appends to a shared vector and returns a shared flag, which
 * lets the test read what each Update sent and decide what Update returns.
 */
#include "burner/dialog_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "burner/disc_layer.h"
#include "burner/disc_progress.h"

namespace vz {
namespace {

// Codes with no known name still give one text each, joined by ", " like the rest; an empty list
// gives an empty text and no flags, while kMediaDisk alone sets all three flags.
TEST(MediaTypes, TextsAndFlags) {
    const struct {
        std::vector<int> types;
        const char* text;
        MediaFlags flags;
    } cases[] = {
        {{kMediaCdR, kMediaCdRw}, "CD-R, CD-RW", {true, false, false}},
        {{kMediaCdRom}, "CD-ROM or CD-R/RW media", {true, false, false}},
        {{kMediaCdR, kMediaDvdPlusR, kMediaDvdDashRw}, "CD-R, DVD+R, DVD-RW", {true, true, false}},
        {{kMediaDvdPlusRDualLayer, kMediaDvdDashRDualLayer, kMediaDvdPlusRwDualLayer},
         "DVD+R Dual Layer, DVD-R Dual Layer, DVD+RW DL",
         {false, false, true}},
        {{kMediaDvdRom, kMediaDvdRam, kMediaDvdPlusRw, kMediaDvdDashR},
         "DVD ROM, DVD-RAM, DVD+RW, DVD-R",
         {false, true, false}},
        {{kMediaBdR, kMediaBdRe, kMediaBdRom, kMediaHdDvdR},
         "Blu-ray media, Blu-ray Rewritable media, Blu-ray DVD (BD-ROM), HD DVD-R",
         {false, false, false}},
        {{kMediaDisk}, "random-access writes", {true, true, true}},
        {{99, 0}, "Unknown Media Type, Unknown Media Type", {false, false, false}},
        {{}, "", {false, false, false}},
    };
    for (const auto& c : cases) {
        const MediaSummary s = SummarizeMediaTypes(c.types);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.flags, c.flags) << c.text;
    }
}

// The entries are indexes into the MediaSizeAt table, but DefaultMediaEntry gets only their count
// and returns a position in the list: flags {false, false, true} give entries {2} and select
// position 0, not table index 2.
TEST(MediaSizes, EntriesAndTheOneSelectedAtFirst) {
    const struct {
        MediaFlags flags;
        std::vector<int> entries;
        int selected_entry;
    } cases[] = {
        {{true, true, true}, {0, 1, 2}, 1},  // starts on 4.7GB DVD
        {{true, true, false}, {0, 1}, 1},    // CD and DVD: also on the DVD size
        {{true, false, false}, {0}, 0},      // CD only: the CD size, not nothing
        {{false, false, true}, {2}, 0},     {{false, false, false}, {}, -1},
    };
    for (const auto& c : cases) {
        const auto entries = MediaSizeEntries(c.flags);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(DefaultMediaEntry(static_cast<int>(entries.size())), c.selected_entry);
    }
    EXPECT_STREQ(MediaSizeAt(0).entry, "700MB CD Media");
    EXPECT_STREQ(MediaSizeAt(1).entry, "4.7GB DVD Media");
    EXPECT_STREQ(MediaSizeAt(2).entry, "8.5GB Dual-Layer DVD");
}

// The percent is truncated and capped at 100, and the over-full flag is not simply "percent is
// 100": 8500000001 bytes on entry 2 reads 100 without error, while 800000000 on the 700MB entry is
// over. A size of -1 gives an empty view.
TEST(CapacityMeter, PercentOfTheChosenSize) {
    const struct {
        std::uint64_t total;
        int size;
        CapacityView view;
    } cases[] = {
        {350000000, 0, {"700MB", 50, false}},
        {700000000, 0, {"700MB", 100, false}},
        {800000000, 0, {"700MB", 100, true}},  // over-full: error state
        {2350000000ULL, 1, {"4.7GB", 50, false}},
        {8500000001ULL, 2, {"8.5GB", 100, false}},  // 100.00000001% truncates to 100
        {0, 1, {"4.7GB", 0, false}},
        {350000000, -1, {"", 0, false}},  // no size chosen
        {UINT64_C(50000000000), 2, {"8.5GB", 100, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeCapacity(c.total, c.size), c.view) << c.total << " on " << c.size;
    }
}

// Seconds become minutes:seconds with no hours (3725 gives 62:05), and negative times read as
// 0:00.
TEST(BurnTexts, TimesProgressAndResults) {
    EXPECT_EQ(FormatMinutes(0), "0:00");
    EXPECT_EQ(FormatMinutes(-5), "0:00");
    EXPECT_EQ(FormatMinutes(59), "0:59");
    EXPECT_EQ(FormatMinutes(61), "1:01");
    EXPECT_EQ(FormatMinutes(3725), "62:05");

    // With a zero done or total count the percent is left off; otherwise it is truncated, so 1 of
    // 3 shows 33%.
    EXPECT_EQ(ProgressText(0, 100), "Progress");
    EXPECT_EQ(ProgressText(50, 0), "Progress");
    EXPECT_EQ(ProgressText(1, 3), "Progress: 33%");
    EXPECT_EQ(ProgressText(2000000, 2000000), "Progress: 100%");

    // A success code shows the text when there is one and the success line otherwise. A failure
    // with a text gets " - Error:0x" and the code in upper case, unless the text already holds
    // that code in any case; a failure without a text gets the lower-case "Burn failed!" form.
    const struct {
        HResult code;
        const char* text;
        const char* shown;
    } results[] = {
        {kOk, "", "Burn completed successfully!"},
        {kOk, "User Canceled!", "User Canceled!"},
        {MakeHResult(0x80BB0003), "Failed: k3b is exclusive owner",
         "Failed: k3b is exclusive owner - Error:0x80BB0003"},
        {MakeHResult(0xC0AA0002), "", "Burn failed! Error: 0xc0aa0002"},
        // A text that shows its code already gets it once; another code is still added.
        {kErrWriteFailed, "IDiscFormat2Data->Write Failed! Error:0x80bb0009: Permission denied.",
         "IDiscFormat2Data->Write Failed! Error:0x80bb0009: Permission denied."},
        {kErrCancelled, "Failed at 0x80bb0009", "Failed at 0x80bb0009 - Error:0x80BB0008"},
    };
    for (const auto& r : results) EXPECT_EQ(FinishedText(r.code, r.text), r.shown);

    // Only some actions have a status line: writing data and unknown codes such as 42 give "".
    EXPECT_EQ(ActionStatusText(kActionValidatingMedia), "Validating current media...");
    EXPECT_EQ(ActionStatusText(kActionCalibratingPower), "Optimizing laser intensity...");
    EXPECT_EQ(ActionStatusText(kActionCompleted), "Completed!");
    EXPECT_EQ(ActionStatusText(kActionWritingData), "");
    EXPECT_EQ(ActionStatusText(42), "");
}

// Each character one unit wide, whatever its UTF-8 length.
int CountChars(const std::string& text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two-byte "Ж"
    // counts as one unit.
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The width function is passed in, so these widths are counted in characters. Width 0 still puts
// one character on each line, and an empty text gives one empty line, not none.
TEST(StatusText, WrapsAtSpacesThenInsideLongWords) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Burn completed successfully!", 40, {"Burn completed successfully!"}},
        {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
        {"aaa bbb ccc", 6, {"aaa", "bbb", "ccc"}},
        // A path longer than the line breaks after a '/' when one fits.
        {"/tmp/abcdef/ghijkl/file.txt", 12, {"/tmp/abcdef/", "ghijkl/", "file.txt"}},
        {"Cannot read \"/a/bbbbbbbbbb\"", 10, {"Cannot", "read \"/a/", "bbbbbbbbbb", "\""}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"ЖЖЖЖЖ", 2, {"ЖЖ", "ЖЖ", "Ж"}},  // never inside a character
        {"ab", 0, {"a", "b"}},            // at least one character a line
        {"one\ntwo", 40, {"one", "two"}},
        {"", 10, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapText(c.text, c.width, CountChars), c.lines);
    }
}

// tm_isdst -1 lets mktime work out daylight saving itself, and noon keeps the local date from
// moving; tm_mon 2 is March, so the label reads 2024_03_09.
TEST(BurnTexts, VolumeLabelIsTheLocalDate) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    EXPECT_EQ(DefaultVolumeLabel(std::mktime(&t)), "2024_03_09");
}

// Names may be 1 to 63 characters long and may hold spaces and punctuation such as ,.:;_- but not
// '/', a tab or an embedded NUL, which the 7-character string keeps inside.
TEST(ClientName, LengthAndCharacters) {
    const struct {
        std::string name;
        bool ok;
    } cases[] = {
        {"BurnCD", true},
        {std::string(63, 'a'), true},
        {std::string(64, 'a'), false},
        {"", false},
        {"Burn/CD", false},
        {"Burn CD, v1.0: x;y_z-w", true},
        {"Burn\tCD", false},
        {std::string("Burn\0CD", 7), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidClientName(c.name), c.ok) << c.name;
}

// The event sink: what each writer action puts in the record it sends.
TEST(ProgressSinkEvents, RecordsCarryWhatTheActionHas) {
    std::vector<std::pair<int, BurnProgressRecord>> sent;
    bool go_on = true;
    // Whatever the callback returns becomes the result of Update.
    CDiscFormatDataEvent sink([&](int action, const BurnProgressRecord& r) {
        sent.emplace_back(action, r);
        return go_on;
    });
    WriterStatus full{std::nullopt, 10, 20, 30, 100, 2000, 500, 501, 64, 16, 48};

    // An action left as nullopt sends no record, and Update still returns true.
    WriterStatus unknown = full;
    EXPECT_TRUE(sink.Update(unknown)) << "no action: nothing sent";
    EXPECT_TRUE(sent.empty());

    // Writing data carries every field and finalization only the first three with the rest zeroed;
    // the other actions send an empty record.
    const struct {
        int action;
        BurnProgressRecord expected;
    } cases[] = {
        {kActionValidatingMedia, {}},
        {kActionCalibratingPower, {}},
        {kActionWritingData, {10, 20, 30, 100, 2000, 500, 501, 64, 16, 48}},
        {kActionFinalization, {10, 20, 30, 0, 0, 0, 0, 0, 0, 0}},
        {kActionCompleted, {}},
    };
    for (const auto& c : cases) {
        WriterStatus s = full;
        s.action = c.action;
        sent.clear();
        EXPECT_TRUE(sink.Update(s));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, c.action);
        EXPECT_EQ(sent[0].second, c.expected) << "action " << c.action;
    }
    // A callback that returns false makes Update return false, which is how the sink cancels a
    // burn.
    go_on = false;
    full.action = kActionWritingData;
    EXPECT_FALSE(sink.Update(full)) << "the sink's refusal cancels";
}

// The estimate uses the rate so far: 250 of 1000 done in 10 seconds is 25 a second, so the 750
// left take 30 seconds. Nothing done, or everything done, gives 0.
TEST(ProgressSinkEvents, RemainingTimeFromTheRateSoFar) {
    EXPECT_EQ(EstimateRemainingSeconds(10, 250, 1000), 30);
    EXPECT_EQ(EstimateRemainingSeconds(0, 0, 1000), 0);
    EXPECT_EQ(EstimateRemainingSeconds(5, 1000, 1000), 0);
}

}  // namespace
}  // namespace vz
