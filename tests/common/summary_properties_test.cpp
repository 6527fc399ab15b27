/*
 * Checks that summary properties written to a media file read back unchanged, that absent,
 * rejected or empty ones read as the unnamed-media text, and that failed writes return false
 * without creating a file. Each test works in its own folder named from the process id and the
 * test name. The folder sits in the temp directory when a probe file there accepts a user extended
 * attribute, and in the working directory otherwise.
 */
#include "common/summary_properties.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/texts/ui_texts.h"

namespace fs = std::filesystem;

namespace vz {
namespace {

// A folder on a file system that keeps user attributes (/tmp, else the build folder).
class SummaryPropertiesTest : public ::testing::Test {
  protected:
    // Uses the working directory only when the temp folder refuses the probe attribute. The test
    // name in the folder keeps tests of one process apart, and remove_all clears whatever an
    // earlier run with the same pid left behind.
    void SetUp() override {
        fs::path base = fs::temp_directory_path();
        if (!KeepsAttributes(base)) base = fs::current_path();
        dir_ = base / ("vz_props_" + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "1700000000.mp4";
        std::ofstream(file_) << "media";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Sets a one-byte user.vz.probe attribute on a scratch file and reports whether setxattr
    // returned 0; the scratch file is removed in both cases.
    static bool KeepsAttributes(const fs::path& folder) {
        const fs::path probe = folder / ("vz_xattr_probe_" + std::to_string(::getpid()));
        std::ofstream(probe) << "x";
        const bool ok = ::setxattr(probe.c_str(), "user.vz.probe", "1", 1, 0) == 0;
        fs::remove(probe);
        return ok;
    }

    fs::path dir_, file_;
};

TEST_F(SummaryPropertiesTest, WrittenTextReadsBack) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"title", "  Клип: \"part\" 1 & more  "},
        {"author", "https://page.example/watch?v=1&t=2"},
        {"comments", "00:00:47.12, h264, 640x360"},
    };
    for (const auto& c : cases) {
        // ASSERT stops at the first failed write, so the read below never runs against a value
        // that was never stored.
        ASSERT_TRUE(WriteSummaryProperty(file_, c.value, c.name)) << c.name;
        EXPECT_EQ(ReadSummaryProperty(file_, c.name), c.value) << c.name;
    }
    // Each name keeps its own value.
    EXPECT_EQ(ReadSummaryProperty(file_, "title"), cases[0].value);
}

TEST_F(SummaryPropertiesTest, MissingReadsAsUnnamedMedia) {
    const std::string unnamed = Texts().m_strUnnamedMedia;
    EXPECT_EQ(ReadSummaryProperty(file_, "author"), unnamed);  // never written
    EXPECT_EQ(ReadSummaryProperty(dir_ / "missing.mp4", "title"), unnamed);
    EXPECT_EQ(ReadSummaryProperty(file_, "rating"), unnamed);
    ASSERT_TRUE(WriteSummaryProperty(file_, "", "title"));  // an empty value reads as none
    EXPECT_EQ(ReadSummaryProperty(file_, "title"), unnamed);
}

TEST_F(SummaryPropertiesTest, FailedWritesAreQuietAndCreateNothing) {
    EXPECT_FALSE(WriteSummaryProperty(dir_ / "missing.mp4", "x", "title"));
    EXPECT_FALSE(fs::exists(dir_ / "missing.mp4"));
    // A rejected name fails the write, and neither failed write leaves a title behind.
    EXPECT_FALSE(WriteSummaryProperty(file_, "x", "rating"));
    EXPECT_EQ(ReadSummaryProperty(file_, "title"), Texts().m_strUnnamedMedia);
}

}  // namespace
}  // namespace vz
