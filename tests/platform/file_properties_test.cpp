/*
 * Tests for file properties check that the names title, author and comments map to fixed user
 * extended-attribute names, and that writes and reads go through those attributes. Missing files
 * and unknown names read as empty and make writes fail. Writes through symlinks whose target
 * leaves the link's folder are refused. Copying carries every user attribute, including ones
 * outside the three mapped names. The fixture skips when the temp file system keeps no user
 * attributes; the name-mapping and /proc tests run without it.
 */
#include "platform/file_properties.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "tests/support/temp_dir.h"

namespace vz {
namespace {

using vz::testing::TempDir;
using vz::testing::WriteFile;
namespace fs = std::filesystem;

class FileProperties : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!vz::testing::KeepsUserAttributes(dir_.path()))
            GTEST_SKIP() << "no file system with user extended attributes here";
        WriteFile(file_, "media");
    }

    TempDir dir_;
    fs::path file_ = dir_ / "clip.mp4";
};

// The mapping is case-sensitive and closed: "Title", other names and the empty string give
// nullopt.
TEST(FilePropertyNames, MapToFreedesktopAttributes) {
    EXPECT_EQ(PropertyAttributeName("title"), "user.dublincore.title");
    EXPECT_EQ(PropertyAttributeName("author"), "user.xdg.referrer.url");
    EXPECT_EQ(PropertyAttributeName("comments"), "user.xdg.comment");
    EXPECT_EQ(PropertyAttributeName("Title"), std::nullopt);
    EXPECT_EQ(PropertyAttributeName("subject"), std::nullopt);
    EXPECT_EQ(PropertyAttributeName(""), std::nullopt);
}

TEST_F(FileProperties, WrittenTextReadsBackUnchanged) {
    // Repeated properties make each write replace the previous value. Spaces must survive
    // untrimmed, an empty value is stored as such, and 3000 bytes checks long values.
    const std::pair<const char*, std::string> cases[] = {
        {"title", "My holiday clip"},
        {"title", "  spaced   title  "},
        {"title", "Видео – 日本語 ✓ InOrderToDelete"},
        {"author", "https://example.com/watch?v=abc&list=1"},
        {"comments", "00:00:47, MP4, 640x360"},
        {"comments", ""},
        {"title", std::string(3000, 'x')},
    };
    for (const auto& [property, value] : cases) {
        ASSERT_TRUE(WriteFileProperty(file_, property, value)) << property;
        EXPECT_EQ(ReadFileProperty(file_, property), value) << property;
    }
}

TEST_F(FileProperties, PropertiesAreStoredUnderTheirAttributeNames) {
    ASSERT_TRUE(WriteFileProperty(file_, "author", "https://example.com/page"));
    // getxattr returns -1 on failure; clamping n to zero avoids a negative length and turns a
    // failure into a plain mismatch.
    char buf[64] = {};
    ssize_t n = getxattr(file_.c_str(), "user.xdg.referrer.url", buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "https://example.com/page");
}

TEST_F(FileProperties, MissingThingsReadEmptyAndWritesFail) {
    // Reading a never-written property or a missing file gives an empty string, not an error.
    EXPECT_EQ(ReadFileProperty(file_, "author"), "");  // never written
    EXPECT_EQ(ReadFileProperty(dir_ / "missing.mp4", "title"), "");
    EXPECT_FALSE(WriteFileProperty(dir_ / "missing.mp4", "title", "x"));
    // A failed write must not create the file.
    EXPECT_FALSE(fs::exists(dir_ / "missing.mp4"));
    // An unknown name writes nothing, so reading it back stays empty.
    EXPECT_FALSE(WriteFileProperty(file_, "subject", "x"));
    EXPECT_EQ(ReadFileProperty(file_, "subject"), "");
}

TEST_F(FileProperties, NeverWrittenThroughALinkThatLeavesTheFolder) {
    const fs::path videos = dir_ / "Videos";
    fs::create_directories(videos / "sub");
    const fs::path outside = dir_ / "outside.mp4";
    WriteFile(outside, "someone else's file");
    WriteFile(videos / "sub" / "inside.mp4", "media");
    WriteFile(videos / "own.mp4", "media");
    // The links cover an absolute target, a relative one, a path that enters sub and then climbs
    // out, and a chain to an escaping link; below and beside stay inside Videos. All four escaping
    // links start inside Videos yet must be refused.
    fs::create_symlink(outside, videos / "away.mp4");
    fs::create_symlink("../outside.mp4", videos / "away_relative.mp4");
    fs::create_symlink("sub/../../outside.mp4", videos / "away_dotdot.mp4");
    fs::create_symlink(videos / "away.mp4", videos / "chain.mp4");
    fs::create_symlink("sub/inside.mp4", videos / "below.mp4");
    fs::create_symlink("own.mp4", videos / "beside.mp4");

    const struct {
        const char* link;
        bool written;
        fs::path target;
    } cases[] = {
        {"away.mp4", false, outside},
        {"away_relative.mp4", false, outside},
        {"away_dotdot.mp4", false, outside},
        {"chain.mp4", false, outside},
        {"below.mp4", true, videos / "sub" / "inside.mp4"},
        {"beside.mp4", true, videos / "own.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // The link name is written as the value, so reading the target shows exactly which write
        // reached it.
        EXPECT_EQ(WriteFileProperty(videos / c.link, "comments", c.link), c.written);
        EXPECT_EQ(ReadFileProperty(c.target, "comments"), c.written ? c.link : "");
    }
    // The file outside must hold no comment after every case has run.
    EXPECT_EQ(ReadFileProperty(outside, "comments"), "");
}

// /proc/self/status exists but keeps no attributes, so reads give empty and writes fail, as if
// there were no properties.
TEST(FilePropertiesUnsupported, FileSystemWithoutUserAttributesBehavesLikeNoProperties) {
    // /proc keeps no extended attributes.
    const fs::path file = "/proc/self/status";
    EXPECT_EQ(ReadFileProperty(file, "title"), "");
    EXPECT_FALSE(WriteFileProperty(file, "title", "x"));
}

TEST_F(FileProperties, CopyCarriesEveryUserAttribute) {
    ASSERT_TRUE(WriteFileProperty(file_, "title", "Título"));
    ASSERT_TRUE(WriteFileProperty(file_, "author", "https://example.com/"));
    ASSERT_TRUE(WriteFileProperty(file_, "comments", ""));
    // A foreign attribute of 3 bytes with a zero byte inside checks that raw bytes are copied, and
    // names beyond the three mapped ones.
    ASSERT_EQ(setxattr(file_.c_str(), "user.other.tool", "\x01\x00\x02", 3, 0), 0);
    fs::path copy = dir_ / "copy.mp4";
    WriteFile(copy, "media");
    // The target already has a title, so the copy must overwrite existing attributes.
    ASSERT_TRUE(WriteFileProperty(copy, "title", "old title"));

    ASSERT_TRUE(CopyFileProperties(file_, copy));
    EXPECT_EQ(ReadFileProperty(copy, "title"), "Título");
    EXPECT_EQ(ReadFileProperty(copy, "author"), "https://example.com/");
    EXPECT_EQ(ReadFileProperty(copy, "comments"), "");
    char buf[8] = {};
    // A length of 0 shows the empty comment was copied as a zero-length attribute rather than left
    // absent.
    EXPECT_EQ(getxattr(copy.c_str(), "user.xdg.comment", buf, sizeof buf), 0);
    ASSERT_EQ(getxattr(copy.c_str(), "user.other.tool", buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), std::string("\x01\x00\x02", 3));
}

TEST_F(FileProperties, CopyFailsForMissingFilesAndUnwritableTargets) {
    ASSERT_TRUE(WriteFileProperty(file_, "title", "t"));
    fs::path plain = dir_ / "plain.mp4";
    WriteFile(plain, "");
    // A source without attributes succeeds and leaves the target's title alone, so copying adds or
    // overwrites but never clears.
    EXPECT_TRUE(CopyFileProperties(plain, file_));  // nothing to copy
    EXPECT_EQ(ReadFileProperty(file_, "title"), "t");
    EXPECT_FALSE(CopyFileProperties(dir_ / "missing", plain));
    EXPECT_FALSE(CopyFileProperties(file_, dir_ / "missing"));
    // A target on /proc cannot hold attributes, so the copy reports failure.
    EXPECT_FALSE(CopyFileProperties(file_, "/proc/self/status"));
}

}  // namespace
}  // namespace vz
