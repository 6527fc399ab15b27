#include "common/file_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/texts/ui_texts.h"

namespace vz {
namespace {

TEST(GetExtensionUpper, Cases) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/v/clip.final.mp4", "MP4"},
        {"/v/clip.Mkv", "MKV"},
        {"Videos/123.webm", "WEBM"},
        {"clip.mp4", ""},  // no folder part at all
        {"/v/clip.", ""},  // ends in a dot
        {"/v/noext", ""},
        {"/v.d/noext", ""},  // a dot in the folder is no extension
        {"/v/.hidden", "HIDDEN"},
        {"/v/видео.мп4", "мп4"},  // only ASCII letters change case
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetExtensionUpper(c.path), c.expected) << c.path;
}

TEST(Utf8ToString, ValidTextPassesInvalidGivesEmpty) {
    const struct {
        std::string in;
        std::string expected;
    } cases[] = {
        {"plain title", "plain title"},
        {"Видео \xF0\x9F\x8E\xAC clip", "Видео \xF0\x9F\x8E\xAC clip"},
        {std::string("cut\0here", 8), "cut"},  // stops at the first NUL
        {"", ""},
        {"caf\xE9", ""},           // Latin-1 byte
        {"\xC0\xAF", ""},          // overlong '/'
        {"\xE0\x80\xAF", ""},      // overlong three-byte form
        {"\xED\xA0\x80", ""},      // UTF-16 surrogate
        {"\xF4\x90\x80\x80", ""},  // above U+10FFFF
        {"\xE2\x82", ""},          // cut-off sequence
        {"\x80 stray continuation", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToString(c.in), c.expected) << c.in;
}

TEST(MakeSafeFileName, RemovesForbiddenCharactersAndTrims) {
    const struct {
        std::string title;
        std::string expected;
    } cases[] = {
        {"a:b*c?", "abc"},
        {" / ", ""},
        {"  My clip  ", "My clip"},
        {"a\\b/c|d\"e<f>g", "abcdefg"},
        {"tab\there\nnew\x01line\x7F", "tabherenewline"},
        {"../../etc/passwd", "....etcpasswd"},
        {"Клип: часть 1", "Клип часть 1"},
        // Never a folder's name, never an option.
        {".", Texts().m_strUnnamedMedia},
        {"..", Texts().m_strUnnamedMedia},
        {" ... ", Texts().m_strUnnamedMedia},
        {"./.", Texts().m_strUnnamedMedia},
        {"..a", "..a"},
        {"-rf", "rf"},
        {"--help me", "help me"},
        {"- -x", "x"},
        {"-", ""},
        {"-..", Texts().m_strUnnamedMedia},
        {"a-b", "a-b"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeSafeFileName(c.title, 0), c.expected) << c.title;
    EXPECT_EQ(MakeSafeFileName(""), Texts().m_strUnnamedMedia);
    EXPECT_TRUE(IsBlankText(MakeSafeFileName(" / ")));
}

TEST(MakeSafeFileName, FitsTheFileNameLimitInBytes) {
    EXPECT_EQ(MakeSafeFileName(std::string(300, 'a'), 0), std::string(255, 'a'));
    EXPECT_EQ(MakeSafeFileName(std::string(300, 'a')).size(),
              kMaxFileNameBytes - kSafeFileNameReserve);
    EXPECT_EQ(MakeSafeFileName(std::string(300, 'a'), 4), std::string(251, 'a'));

    // 200 two-byte letters: cut to 127 letters (254 bytes), never inside a letter.
    std::string cyrillic;
    for (int i = 0; i < 200; ++i) cyrillic += "ж";
    const std::string cut = MakeSafeFileName(cyrillic, 0);
    EXPECT_EQ(cut.size(), 254u);
    EXPECT_EQ(Utf8ToString(cut), cut);

    // The cut name with its extension is a file name the system accepts.
    const std::string name = MakeSafeFileName(cyrillic + "ñ😀", 4) + ".MP4";
    EXPECT_LE(name.size(), kMaxFileNameBytes);
    const auto file = std::filesystem::temp_directory_path() / name;
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::filesystem::remove(file);

    // A cut that leaves a trailing blank trims it.
    EXPECT_EQ(MakeSafeFileName(std::string(254, 'a') + " b", 0), std::string(254, 'a'));
}

TEST(IsBlankText, OnlySpacesAreBlank) {
    EXPECT_TRUE(IsBlankText(""));
    EXPECT_TRUE(IsBlankText("   "));
    EXPECT_FALSE(IsBlankText(" \t "));
    EXPECT_FALSE(IsBlankText(" a "));
}

TEST(GetProgramFolder, IsTheFolderOfThisProgram) {
    const std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::exists(folder + "test_shell"));
}

class CopyProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCaptionSink([this](std::string caption) { captions_.push_back(std::move(caption)); });
    }
    void TearDown() override { SetCaptionSink({}); }
    std::vector<std::string> captions_;
};

TEST_F(CopyProgressTest, FormatsPercentAndSuffix) {
    CopyProgressRoutine(1000, 375);
    CopyProgressRoutine(3, 1);
    CopyProgressRoutine(1000, 1000);
    // Sizes beyond what copied x 100 holds in 64 bits still give the right percentage.
    CopyProgressRoutine(1ULL << 62, 1ULL << 61);
    EXPECT_EQ(captions_, (std::vector<std::string>{"37%..Processing ", "33%..Processing ",
                                                   "100%..Processing ", "50%..Processing "}));
}

TEST_F(CopyProgressTest, EmptyFileLeavesTheCaption) {
    CopyProgressRoutine(0, 0);
    EXPECT_TRUE(captions_.empty());
}

// Once the sink is removed, progress goes nowhere: the removed sink hears nothing more.
TEST(CopyProgress, NoSinkDropsTheText) {
    std::vector<std::string> heard;
    SetCaptionSink([&](const std::string& text) { heard.push_back(text); });
    CopyProgressRoutine(10, 5);
    SetCaptionSink({});
    CopyProgressRoutine(10, 5);
    EXPECT_EQ(heard, std::vector<std::string>{"50%..Processing "});
}

}  // namespace
}  // namespace vz
