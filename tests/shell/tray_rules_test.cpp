/*
 * Checks small tray rules that need no window: whether balloons are allowed, trimming text by
 * UTF-8 characters, the text of the show/hide menu item, escaping ampersands in menu labels, and
 * telling double clicks from single ones. Also checks the deletion-mark helpers that keep outside
 * titles free of the mark. Most cases are tables run in a loop, each with its input printed on
 * failure.
 */
#include "shell/tray_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/deletion_mark.h"

namespace vz {
namespace {

TEST(TrayRules, BalloonsFollowShowMessageIgnoringCase) {
    // Any letter case of "true" is accepted, but only the four letters alone: surrounding spaces
    // or extra letters fail.
    for (const char* v : {"true", "TRUE", "True", "tRuE"}) EXPECT_TRUE(BalloonsAllowed(v)) << v;
    for (const char* v : {"", "false", "1", "yes", "true ", " true", "truee"})
        EXPECT_FALSE(BalloonsAllowed(v)) << v;
}

TEST(TrayRules, TextsAreCutByCharactersNotBytes) {
    // A 300-letter text comes back as 255 letters, the kBalloonTextChars limit, while shorter and
    // empty texts are returned unchanged.
    EXPECT_EQ(CutToCharacters(std::string(300, 'a'), kBalloonTextChars), std::string(255, 'a'));
    EXPECT_EQ(CutToCharacters("short", kBalloonTextChars), "short");
    EXPECT_EQ(CutToCharacters("", 5), "");
    // Two-byte and four-byte characters stay whole.
    EXPECT_EQ(CutToCharacters("Привет", 3), "При");
    // The four-byte sequence counts as one character, so a limit of 2 keeps "a" and all four of
    // its bytes, and drops "z".
    EXPECT_EQ(CutToCharacters("a\xF0\x9F\x8E\xACz", 2), "a\xF0\x9F\x8E\xAC");
    std::string russian;
    for (int i = 0; i < 200; ++i) russian += "ж";
    // Each "ж" is two bytes in UTF-8, so cutting 200 of them to kTrayTipChars characters leaves
    // twice that many bytes.
    EXPECT_EQ(CutToCharacters(russian, kTrayTipChars).size(), 2 * kTrayTipChars);
}

TEST(TrayRules, FirstMenuItemNamesWhatItDoes) {
    const std::string title = "Vezudidirez - program to Record & Convert";
    // When the window is shown, the hide text is used as given. Otherwise the show prefix,
    // including its trailing space, is joined directly to the title.
    EXPECT_EQ(TrayToggleItemText(true, "Hide to tray", "Show ", title), "Hide to tray");
    EXPECT_EQ(TrayToggleItemText(false, "Hide to tray", "Show ", title),
              "Show Vezudidirez - program to Record & Convert");
}

// Marks are removed until none is left, so a mark that re-forms once an inner one is taken out
// also goes. The spaces around a removed mark stay, which is why a double space is left.
TEST(DeletionMark, OutsideTitlesNeverCarryTheMark) {
    const std::pair<const char*, const char*> cases[] = {
        {"Holiday video", "Holiday video"},
        {"InOrderToDelete", ""},
        {"Video InOrderToDelete now", "Video  now"},
        {"InOrderInOrderToDeleteToDelete", ""},  // removal would form the mark again
        {"inordertodelete", "inordertodelete"},  // the mark is case-sensitive
        {"InOrderToDeleteInOrderToDelete", ""},
    };
    for (const auto& [title, cleaned] : cases) {
        SCOPED_TRACE(title);
        EXPECT_EQ(RemoveDeletionMark(title), cleaned);
        EXPECT_FALSE(HasDeletionMark(RemoveDeletionMark(title)));
    }
    EXPECT_TRUE(HasDeletionMark("old title InOrderToDelete"));
    EXPECT_FALSE(HasDeletionMark("InOrderTodelete"));
}

TEST(TrayRules, OnlyASecondClickWithinTheDoubleClickTimeActs) {
    using namespace std::chrono_literals;
    // t0 is the clock's epoch. Only the gaps between clicks matter.
    const TrayDoubleClick::Clock::time_point t0{};
    struct Case {
        std::vector<std::chrono::milliseconds> clicks;  // after t0
        std::vector<bool> acts;
    };
    const Case cases[] = {
        {{0ms}, {false}},                                          // a single click does nothing
        {{0ms, 200ms}, {false, true}},                             // a double click acts once
        {{0ms, 400ms}, {false, true}},                             // at the limit
        {{0ms, 401ms}, {false, false}},                            // too slow: two single clicks
        {{0ms, 200ms, 300ms}, {false, true, false}},               // a third click starts anew
        {{0ms, 200ms, 300ms, 500ms}, {false, true, false, true}},  // two double clicks
        {{0ms, 1000ms, 1100ms}, {false, false, true}},             // the slow one starts the pair
    };
    for (const Case& c : cases) {
        // A fresh TrayDoubleClick for each case, so no unpaired click carries over. A click acts
        // when it comes at most 400 ms after an unpaired click. The acting click uses up the pair,
        // and a click that comes too late becomes the first click of the next pair.
        TrayDoubleClick clicks;
        std::vector<bool> acts;
        for (auto at : c.clicks) acts.push_back(clicks.OnClick(t0 + at, 400ms));
        EXPECT_EQ(acts, c.acts) << ::testing::PrintToString(c.acts);
    }
}

TEST(TrayRules, MenuLabelsShowEveryAmpersand) {
    const std::pair<std::string, std::string> cases[] = {
        {"Show Vezudidirez - program to Record & Convert",
         "Show Vezudidirez - program to Record && Convert"},
        {"&&", "&&&&"},
        {"&", "&&"},
        {"Exit", "Exit"},
        {"", ""},
        {"Запись & конвертация", "Запись && конвертация"},
    };
    // Every "&" is doubled, including ones that are already doubled, so the menu shows each
    // ampersand literally instead of treating it as a mnemonic marker.
    for (const auto& [text, label] : cases) EXPECT_EQ(EscapeMenuLabel(text), label) << text;
}

}  // namespace
}  // namespace vz
