/*
 * Checks the UI text table. UiTextMembers must list every string member exactly once, the EN and
 * RU fills must give non-empty, well-formed UTF-8 for every member, key English texts must match
 * exactly, and only the exact code "EN" selects English. The member list holds pointers to
 * members, which the tests apply to fresh tables to reach each field by name.
 */
#include "common/texts/ui_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vz {
namespace {

// Reads the length of each sequence from the lead byte's high bits: below 0x80 is one byte,
// 110xxxxx two, 1110xxxx three, 11110xxx four, and anything else fails, including a stray 10xxxxxx
// byte. Each following byte must match 10xxxxxx. Example: 0xD0 0xA1 gives 0xD0 >> 5 == 6, so a
// length of 2, and 0xA1 & 0xC0 == 0x80 passes. Overlong forms and surrogates are not rejected.
bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 0;
        // A sequence cut off at the end of the string fails here instead of reading past the end.
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

TEST(UiTexts, EveryMemberIsListedOnce) {
    // The struct holds only strings (checked where the table is built), so kUiTextCount distinct
    // member addresses mean that no member was left out.
    UiTextTable table;
    std::set<std::string> names;
    std::set<const std::string*> members;
    for (const UiTextMember& m : UiTextMembers()) {
        EXPECT_TRUE(names.insert(m.name).second) << "listed twice: " << m.name;
        // Applying m.member to the same table gives each field's address, so two entries aimed at
        // one field collide in the set even when their names differ.
        EXPECT_TRUE(members.insert(&(table.*m.member)).second) << "member listed twice: " << m.name;
    }
    EXPECT_EQ(UiTextMembers().size(), kUiTextCount);
    EXPECT_EQ(members.size(), kUiTextCount);
}

TEST(UiTexts, EveryMemberIsFilledInBothLanguages) {
    UiTextTable en, ru;
    FillUiTextTable(en, "EN");
    FillUiTextTable(ru, "RU");
    // Counts the members whose two texts differ. Because exactly one member may be equal, an RU
    // text left identical to its EN text drops the count below kUiTextCount - 1.
    int differing = 0;
    for (const UiTextMember& m : UiTextMembers()) {
        const std::string& e = en.*m.member;
        const std::string& r = ru.*m.member;
        EXPECT_FALSE(e.empty()) << m.name << " (EN)";
        EXPECT_FALSE(r.empty()) << m.name << " (RU)";
        EXPECT_TRUE(IsValidUtf8(e)) << m.name;
        EXPECT_TRUE(IsValidUtf8(r)) << m.name;
        if (e != r) ++differing;
    }
    // Only the support page address reads the same in both languages.
    EXPECT_EQ(differing, static_cast<int>(kUiTextCount) - 1);
    EXPECT_EQ(en.m_strSupportPage, ru.m_strSupportPage);
}

TEST(UiTexts, KeyEnglishTexts) {
    // The tests expect Texts() to hold the English table: these cases and the comparison with the
    // RU stop text rely on it.
    const UiTextTable& t = Texts();
    const struct {
        const std::string& actual;
        const char* expected;
    } cases[] = {
        {t.m_strAppTitle, "Vezudidirez - program to Record & Convert"},
        {t.m_strUnnamedMedia, "Unnamed media file"},
        {t.m_strProcessingSuffix, "..Processing "},
        {t.m_strDownloadingSuffix, "..Downloading"},
        {t.m_strCuttingSuffix, "..Cutting: "},
        {t.m_strTrayShow, "Show "},
        {t.m_strMenuPlay, "Play\tDblClick"},
        {t.m_strMenuDelete, "Delete\tDel"},
        {t.m_strCutFileFrom, " Cut file from"},
        {t.m_strVideoStreamSuffix, " (video stream)"},
        {t.m_strSettingsNoBalloons, "Disable the system tray notification bubbles"},
        // The first letter is the Cyrillic capital Es (U+0421), as the converter shows it.
        {t.m_strConversionParameters, "\xD0\xA1onversion parameters"},
        {t.m_strDownloadByUrlPrompt,
         "Video Adress URL (please copy the video adress from browser`s adress bar)"},
        {t.m_strCopyrightNotice,
         "The video you see now - is copyrighted! It is not legal to download it, but you can "
         "record it from screen!"},
        {t.m_strDetectedMediaFile, "Detected media file"},
        {t.m_strTimeout, "Timeout"},
        {t.m_strDiskFull, "Disk full"},
    };
    // Each case holds a reference to the live member, so the comparison reads the table exactly as
    // Texts() holds it.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(UiTexts, SameWordsStaySeparateMembers) {
    const UiTextTable& t = Texts();
    EXPECT_EQ(t.m_strColumnSize, "Size");
    EXPECT_EQ(t.m_strMenuOrderSize, "Size");
    EXPECT_EQ(t.m_strMenuCut, "Cut fragment");
    EXPECT_EQ(t.m_strCutFragmentButton, "Cut fragment");
    // The tray item reads "Show " followed directly by the full title.
    EXPECT_EQ(t.m_strTrayShow + t.m_strAppTitle, "Show Vezudidirez - program to Record & Convert");
}

// Lowercase "en" and "DE" both produce the same texts as "RU", so any code other than exactly "EN"
// gives Russian.
TEST(UiTexts, OnlyExactEnSelectsEnglish) {
    UiTextTable lower, other, ru;
    FillUiTextTable(lower, "en");
    FillUiTextTable(other, "DE");
    FillUiTextTable(ru, "RU");
    EXPECT_EQ(lower.m_strAppTitle, ru.m_strAppTitle);
    EXPECT_EQ(other.m_strStop, ru.m_strStop);
    EXPECT_NE(ru.m_strStop, Texts().m_strStop);
    // Russian texts keep the spaces their users rely on.
    EXPECT_EQ(ru.m_strTrayShow.back(), ' ');
    // The tab separates a menu label from its shortcut, as in "Play\tDblClick".
    EXPECT_NE(ru.m_strMenuRename.find('\t'), std::string::npos);
}

}  // namespace
}  // namespace vz
