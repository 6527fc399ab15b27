/*
 * Checks DecodePageText, which turns page bytes plus a Content-Type into text, and GetPageTitle,
 * which pulls the title out of that text. A table of cases covers tag case, missing or empty
 * titles, entity replacement, whitespace folding, the 70-character cut and each way a charset is
 * chosen. Every case runs the two calls in that order.
 */
#include <gtest/gtest.h>

#include "acquisition/page_fetch.h"

namespace vz {
namespace {

// Concatenates n copies of piece; n of zero or less gives an empty string.
std::string Repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// Wraps inner in a minimal page with a single title element.
std::string Titled(std::string_view inner) {
    return "<html><head><title>" + std::string(inner) + "</title></head></html>";
}

TEST(PageTitleTest, Table) {
    // The text GetPageTitle is expected to give when no complete title element is found, or when
    // naming is off.
    const std::string kUnnamed = "Unnamed media file";
    struct Case {
        const char* what;
        std::string bytes;
        std::string content_type;
        std::string expected;
    };
    // An empty or blank title gives an empty string, not the unnamed text. Entities are replaced
    // in a fixed order and "&amp;" is not rescanned, so "&amp;amp;" ends as "&amp;", while
    // "&amp;lt;" becomes "&lt;" and then "<". A 71-character title is cut to 70 plus "...",
    // counting U+0416 as one character although UTF-8 stores it in two bytes.
    const Case cases[] = {
        {"plain", Titled("Home"), "text/html", "Home"},
        {"capitals", "<HTML><TITLE>Home</TITLE></HTML>", "", "Home"},
        {"empty element", Titled(""), "", ""},
        {"blank element", Titled("   "), "", ""},
        {"close before open", "</title><title>x", "", ""},
        {"no title", "<html><body>x</body></html>", "", kUnnamed},
        {"no end tag", "<title>Home", "", kUnnamed},
        {"entities in table order", Titled("A &amp;amp; B &amp;lt; C"), "", "A &amp; B < C"},
        {"entity table",
         Titled("Tom &amp; Jerry &ndash; &quot;Cats&quot; &copy; &euro;5&trade; &#39;x&rsquo;"), "",
         "Tom & Jerry - \"Cats\" \u00A9 \u20AC5\u2122 'x'"},
        {"dropped entities", Titled("a&bull;b&micro;c"), "", "abc"},
        {"line breaks become spaces", Titled("\r\n  Hello\r\nWorld\tand\n\n  more  \n"), "",
         "Hello World and more"},
        {"71 characters", Titled(Repeat("a", 71)), "", Repeat("a", 70) + "..."},
        {"70 characters", Titled(Repeat("a", 70)), "", Repeat("a", 70)},
        {"cut counts characters", Titled(Repeat("\u0416", 71)), "text/html; charset=utf-8",
         Repeat("\u0416", 70) + "..."},
        {"charset from Content-Type", Titled("\xcf\xf0\xe8\xe2\xe5\xf2"),
         "text/html; charset=windows-1251", "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"quoted charset", Titled("\xcf\xf0\xe8\xe2\xe5\xf2"), "text/html;charset=\"CP1251\"",
         "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"meta charset", "<meta charset=\"koi8-r\">" + Titled("\xf0\xd2\xc9\xd7\xc5\xd4"),
         "text/html", "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"meta http-equiv",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">" +
             Titled("caf\xe9"),
         "", "caf\u00e9"},
        {"Content-Type wins over meta", "<meta charset=windows-1251>" + Titled("caf\u00e9"),
         "text/html; charset=UTF-8", "caf\u00e9"},
        {"undeclared UTF-8", Titled("caf\u00e9 \u2013 \u041c\u0438\u0440"), "",
         "caf\u00e9 \u2013 \u041c\u0438\u0440"},
        {"undeclared, not UTF-8: windows-1252", Titled("\x93Quoted\x94 caf\xe9"), "",
         "\u201cQuoted\u201d caf\u00e9"},
        {"unknown charset", Titled("caf\u00e9"), "text/html; charset=x-no-such-set", "caf\u00e9"},
        {"byte order mark", "\xEF\xBB\xBF<meta charset=windows-1251>" + Titled("caf\u00e9"), "",
         "caf\u00e9"},
        {"bad UTF-8 bytes",
         Titled("a\xff"
                "b"),
         "text/html; charset=utf-8", "a\uFFFDb"},
        {"entity after decoding", Titled("\xa9 &copy;"), "text/html; charset=windows-1252",
         "\u00A9 \u00A9"},
    };
    // Charset precedence shown by the cases: a header charset beats a meta one, and a leading byte
    // order mark beats a meta charset. An unknown charset leaves the UTF-8 title as it is.
    // Decoding comes first, so in the last case both the 0xA9 byte and &copy; end as U+00A9.
    for (const Case& c : cases) {
        std::string text = DecodePageText(c.bytes, c.content_type);
        EXPECT_EQ(GetPageTitle(text, true), c.expected) << c.what;
    }
}

TEST(PageTitleTest, NamingOffGivesTheUnnamedText) {
    // With naming off, the title is ignored even when one is present.
    EXPECT_EQ(GetPageTitle(Titled("Home"), false), "Unnamed media file");
}

TEST(PageTitleTest, DecodeDropsACharacterCutOffAtTheEnd) {
    // The 64 KiB limit may end a page inside a character.
    std::string bytes = Repeat("x", 10) + "\xd0\x96\xd0";
    // The trailing lone lead byte is dropped rather than turned into U+FFFD, while the complete
    // two-byte sequence before it decodes to U+0416.
    EXPECT_EQ(DecodePageText(bytes, ""), Repeat("x", 10) + "\u0416");
    // A single-byte charset has no partial character, so both bytes decode.
    EXPECT_EQ(DecodePageText("\xcf\xf0", "text/html; charset=windows-1251"), "\u041f\u0440");
}

}  // namespace
}  // namespace vz
