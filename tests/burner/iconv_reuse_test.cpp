// The conversions libisofs opens for every name of an image are kept when closed and handed out
// again: one handed out again converts as a new one would, from its initial state.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

#include "burner/disc_image.h"

namespace vz {
namespace {

// Converts `text` without ending the conversion (a stateful charset stays in its last shift).
std::string Convert(iconv_t cd, std::string text) {
    char out[64];
    char* in = text.data();
    std::size_t in_left = text.size();
    char* at = out;
    std::size_t out_left = sizeof out;
    EXPECT_NE(::iconv(cd, &in, &in_left, &at, &out_left), static_cast<std::size_t>(-1));
    return std::string(out, static_cast<std::size_t>(at - out));
}

TEST(IconvReuse, AConversionHandedOutAgainStartsAfresh) {
    ASSERT_TRUE(InitIsoLibrary());
    // ISO-2022-JP shifts into JIS X 0208 for "日本" and stays there until told otherwise.
    const iconv_t first = ::iconv_open("ISO-2022-JP", "UTF-8");
    ASSERT_NE(first, reinterpret_cast<iconv_t>(-1));
    EXPECT_EQ(Convert(first, "日本"), "\x1b$BF|K\\");
    EXPECT_EQ(::iconv_close(first), 0);

    // Another pair gets a conversion of its own, opened first so that a freed conversion's
    // memory would go to it: the same handle below is then a kept one, not a new one that the
    // allocator happened to place where the old one was.
    const iconv_t other = ::iconv_open("UCS-2BE", "UTF-8");
    ASSERT_NE(other, reinterpret_cast<iconv_t>(-1));
    EXPECT_EQ(Convert(other, "é"), std::string("\x00\xe9", 2));
    const iconv_t again = ::iconv_open("ISO-2022-JP", "UTF-8");
    EXPECT_EQ(again, first) << "kept and handed out again";
    EXPECT_NE(other, again);
    EXPECT_EQ(Convert(again, "a"), "a") << "no shift back: it starts in ASCII";
    EXPECT_EQ(::iconv_close(other), 0);
    EXPECT_EQ(::iconv_close(again), 0);

    errno = 0;
    EXPECT_EQ(::iconv_open("NO-SUCH-CHARSET", "UTF-8"), reinterpret_cast<iconv_t>(-1));
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
}  // namespace vz
