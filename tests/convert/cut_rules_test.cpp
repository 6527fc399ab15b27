// The cutter's rules: slider reports, time texts, output names and the cut's argument vector.
#include "convert/cut_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/file_helpers.h"
#include "platform/process.h"

namespace vz {
namespace {

// The slider reports each thumb as a position from 0 to 10000 of the clip length. For example,
// 2500 on 60000 ms gives 60000*2500/10000 = 15000 ms, shown as "15.0". Likewise 1 gives 6 ms,
// which shows as "0.0", and 9999 gives 59994 ms, which rounds to "60.0". In the ten-hour case,
// 36000000*10000 does not fit in 32 bits.
TEST(CutSliderReport, SpansAndLabels) {
    struct Case {
        std::string request;
        int64_t length_ms;
        std::string start, end, length, label;
    };
    const Case cases[] = {
        {"CutSliderChanged(2500,7500)", 60000, "15.0", "45.0", "30.0",
         "Cut fragment from 00:00:15.0 to 00:00:45.0"},
        {"CutSliderChanged(0,10000)", 60000, "0.0", "60.0", "60.0",
         "Cut fragment from 00:00:00.0 to 00:01:00.0"},
        // The request as a movie sends it.
        {"<invoke name=\"CutSliderChanged(1,9999)\" returntype=\"xml\"><arguments></arguments>"
         "</invoke>",
         60000, "0.0", "60.0", "60.0", "Cut fragment from 00:00:00.0 to 00:01:00.0"},
        {"CutSliderChanged(2500,7500)", 0, "0.0", "0.0", "0.0",
         "Cut fragment from 00:00:00.0 to 00:00:00.0"},
        // Ten hours: the product needs 64 bits.
        {"CutSliderChanged(5000,10000)", 36000000, "18000.0", "36000.0", "18000.0",
         "Cut fragment from 05:00:00.0 to 10:00:00.0"},
        // Out-of-range thumbs are kept within the slider.
        {"CutSliderChanged(-5,20000)", 60000, "0.0", "60.0", "60.0",
         "Cut fragment from 00:00:00.0 to 00:01:00.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // ParseCutSliderReport accepts both the bare call and the invoke wrapper. An empty result
        // ends the case, since there would be no thumbs to read.
        const auto thumbs = ParseCutSliderReport(c.request);
        ASSERT_TRUE(thumbs);
        bool moved = false;
        // An empty previous start is passed, and the moved flag is not checked here.
        const CutSpan span = SpanFromThumbs(*thumbs, c.length_ms, "", &moved);
        EXPECT_EQ(span.start, c.start);
        EXPECT_EQ(span.end, c.end);
        EXPECT_EQ(span.length, c.length);
        EXPECT_EQ(CutSpanLabel(span), c.label);
    }
}

// Each text breaks one thing the parser needs: the parentheses, their order, the comma, or digits
// in each number. Every one must give no thumbs rather than a zero span.
TEST(CutSliderReport, BrokenRequestsAreIgnored) {
    for (const char* request :
         {"CutSliderChanged", "CutSliderChanged(2500 7500)", "CutSliderChanged(2500,7500",
          "CutSliderChanged(25x,7500)", "CutSliderChanged(,)", "CutSliderChanged)2500,7500("}) {
        EXPECT_FALSE(ParseCutSliderReport(request)) << request;
    }
}

// SpanFromThumbs sets *moved by comparing its new start text with the one passed in. 2500 of 60000
// ms again reads "15.0", while 2600 gives 15600 ms, "15.6". WholeFileSpan runs from zero to the
// whole length, so 61500 ms gives "61.5" for both end and length.
TEST(CutSliderReport, StartMovedComparesTheStartText) {
    bool moved = true;
    SpanFromThumbs({2500, 8000}, 60000, "15.0", &moved);
    EXPECT_FALSE(moved);  // only the right thumb moved
    SpanFromThumbs({2600, 7500}, 60000, "15.0", &moved);
    EXPECT_TRUE(moved);
    const CutSpan whole = WholeFileSpan(61500);
    EXPECT_EQ(whole.start, "0.0");
    EXPECT_EQ(whole.end, "61.5");
    EXPECT_EQ(whole.length, "61.5");
}

// Hours do not wrap at 24: 90000.5 s is 25 h, 0 min and 0.5 s. A whole number gains ".0", and text
// that is not a number reads as zero.
TEST(CutTimes, FormatSecondsTenths) {
    const std::pair<const char*, const char*> cases[] = {
        {"123.4", "00:02:03.4"},  {"0.0", "00:00:00.0"},     {"45.0", "00:00:45.0"},
        {"3599.9", "00:59:59.9"}, {"90000.5", "25:00:00.5"}, {"15", "00:00:15.0"},
        {"abc", "00:00:00.0"},    {"", "00:00:00.0"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(FormatSecondsTenths(in), out) << in;
}

// SpanWholeSeconds truncates rather than rounds, so 30.9 gives 30. The duration column is
// HH:MM:SS, so 01:02:03 is 3600+120+3 = 3723 s. Text that does not parse gives 0.
TEST(CutTimes, SpanTextsAndDurationColumn) {
    EXPECT_EQ(SpanMilliseconds("15.3"), 15300);
    EXPECT_EQ(SpanMilliseconds("x"), 0);
    EXPECT_EQ(SpanWholeSeconds("30.9"), 30);
    EXPECT_EQ(SpanWholeSeconds("0.7"), 0);
    EXPECT_EQ(DurationColumnMilliseconds("00:01:00"), 60000);
    EXPECT_EQ(DurationColumnMilliseconds("01:02:03"), 3723000);
    EXPECT_EQ(DurationColumnMilliseconds("n/a"), 0);
    EXPECT_EQ(DurationColumnMilliseconds(""), 0);
}

// Under de_DE, printf writes a decimal comma, but these texts become ffmpeg's -ss and -t values,
// so the helpers must still write and read a dot.
TEST(CutTimes, TextsKeepTheDotUnderACommaLocale) {
    // A German locale of our own, so the check does not depend on what the machine has.
    char dir_template[] = "/tmp/vz_cut_locale_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::filesystem::path dir = dir_template;
    // localedef compiles the locale into the temporary folder, and LOCPATH then makes glibc's
    // setlocale look for it there.
    const ProcessResult made = RunProcess(
        {{"localedef", "-i", "de_DE", "-f", "UTF-8", (dir / "de_DE.UTF-8").string()}, {}, {}},
        std::chrono::seconds(120));
    ASSERT_TRUE(std::filesystem::exists(dir / "de_DE.UTF-8")) << made.output;
    setenv("LOCPATH", dir.c_str(), 1);
    // The old name is copied into a string before switching, because the pointer setlocale returns
    // may be overwritten by the next call.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 15.0);
    EXPECT_STREQ(printed, "15,0");  // the locale is in force
    EXPECT_EQ(SecondsText(15.0), "15.0");
    EXPECT_EQ(SpanMilliseconds("15.5"), 15500);
    EXPECT_EQ(WholeFileSpan(61500).end, "61.5");
    std::setlocale(LC_ALL, old.c_str());
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
}

// Each test gets its own mkdtemp folder, which TearDown removes whole. Touch writes one byte to
// take a name.
class CutNames : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir_template[] = "/tmp/vz_cut_names_XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
    std::filesystem::path dir_;
};

TEST_F(CutNames, OutputName) {
    EXPECT_EQ(CutOutputName("My clip", "MP4"), "Fragment of My clip.mp4");
    EXPECT_EQ(CutOutputName("a/b:c?", "MKV"), "Fragment of abc.mkv");
    EXPECT_EQ(CutOutputName("/:*?", "MP4"), "Fragment of .mp4");  // a title of removed characters
    EXPECT_EQ(CutOutputName("x", "M/P\\4"), "Fragment of x.mp4");
    // A long title leaves room for the prefix and the extension.
    const std::string name = CutOutputName(std::string(400, 'a'), "WEBM");
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 5), ".webm");
    EXPECT_EQ(CutOutputFolder("/home/u/Documents"), "/home/u/Documents/Vezudidirez");
}

// FreeOutputPath counts up from (2) until a name is free. A dangling symlink still counts as
// taken, so (3) is skipped and (4) comes back.
TEST_F(CutNames, FreePathNeverTakesAnExistingName) {
    const std::string name = "Fragment of clip.mp4";
    EXPECT_EQ(FreeOutputPath(dir_, name), dir_ / name);
    Touch(name);
    EXPECT_EQ(FreeOutputPath(dir_, name), dir_ / "Fragment of clip (2).mp4");
    Touch("Fragment of clip (2).mp4");
    std::filesystem::create_symlink(dir_ / "gone", dir_ / "Fragment of clip (3).mp4");
    EXPECT_EQ(FreeOutputPath(dir_, name), dir_ / "Fragment of clip (4).mp4");
}

// XDG_DOCUMENTS_DIR is read from $XDG_CONFIG_HOME/user-dirs.dirs with $HOME expanded. A missing
// file, a relative value or a value equal to home all fall back to $HOME/Documents. At the end
// HOME is restored, but XDG_CONFIG_HOME is only unset.
TEST_F(CutNames, DocumentsFolder) {
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    EXPECT_EQ(UserDocumentsFolder(), dir_ / "Documents");  // no user-dirs.dirs
    std::filesystem::create_directories(dir_ / "config");
    const std::pair<const char*, std::filesystem::path> cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", dir_ / "Dokumente"},
        {"# comment\nXDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs"},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", dir_ / "Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", dir_ / "Documents"},  // no documents folder set
    };
    for (const auto& [text, expected] : cases) {
        std::ofstream(dir_ / "config" / "user-dirs.dirs") << text;
        EXPECT_EQ(UserDocumentsFolder(), expected) << text;
    }
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", old_home.c_str(), 1);
}

// -ss before -i makes ffmpeg seek in the input, -t carries the length rather than the end, and
// both streams are copied.
TEST(CutArguments, SeekBeforeInputAndNoOverwrite) {
    const CutSpan span{"15.0", "45.0", "30.0"};
    EXPECT_EQ(
        CutCommand("/v/1700000000.mp4", span, "/d/Vezudidirez/Fragment of a b.mp4"),
        (ToolArgs{"ffmpeg", "-nostdin", "-ss", "15.0", "-i", "/v/1700000000.mp4", "-t", "30.0",
                  "-vcodec", "copy", "-acodec", "copy", "/d/Vezudidirez/Fragment of a b.mp4"}));
    // Relative paths that would read as options stay paths.
    const ToolArgs relative = CutCommand("-x.mp4", span, "-y.mp4");
    // Index 5 is the input, after ffmpeg, -nostdin, -ss, 15.0 and -i. Paths starting with '-' gain
    // "./".
    EXPECT_EQ(relative[5], "./-x.mp4");
    EXPECT_EQ(relative.back(), "./-y.mp4");
    // Without an output the run adds its own.
    EXPECT_EQ(CutCommand("/v/1.mp4", span, {}).back(), "copy");
}

}  // namespace
}  // namespace vz
