/*
 * Tests for CopyFileWithProgress check that a copy reproduces content, permissions and
 * modification time, plus named file properties where the temp file system keeps user extended
 * attributes. Progress arrives as (total, copied) pairs whose copied count rises strictly to the
 * file size. Each failure case must return false, fill the error string, report no progress and
 * leave the folder listing unchanged; one case creates the destination during the copy. A fixture
 * subclass lowers RLIMIT_FSIZE with SIGXFSZ ignored, so writes fail partway as on a full disk, and
 * the partial file must then be gone.
 */
#include "platform/file_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <set>
#include <vector>

#include "platform/file_properties.h"
#include "tests/support/temp_dir.h"

namespace vz {
namespace {

using vz::testing::ReadFile;
using vz::testing::TempDir;
using vz::testing::WriteFile;
namespace fs = std::filesystem;

// Only file names are collected, so tests can compare whole listings and notice any stray partial
// or temporary file.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each 4096-byte stretch is offset by its index, so misordered or repeated blocks change the
// content. Byte 1 is 131; byte 4096 is (4096*131 + 1) & 0xff = 1, because 4096*131 is a multiple
// of 256.
std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return data;
}

// The callback captures this, so the log must outlive the copy call that uses it.
struct ProgressLog {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    CopyProgress Callback() {
        return [this](std::uint64_t total, std::uint64_t copied) {
            calls.emplace_back(total, copied);
        };
    }
};

class FileCopy : public ::testing::Test {
  protected:
    TempDir dir_;
    fs::path src_ = dir_ / "source.mp4";
    fs::path dst_ = dir_ / "copy.mp4";
};

TEST_F(FileCopy, CopiesContentReportsEachBlockAndKeepsProperties) {
    // The 12345-byte tail is odd, so the size is no multiple of any power-of-two block size and
    // the last block is short. The 2 MiB body makes at least two progress calls expected.
    const std::string data = Pattern(2 * 1024 * 1024 + 12345);
    WriteFile(src_, data);
    fs::permissions(src_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    // utimensat takes access time first and modification time second; only the modification time
    // 1234567890 is checked on the copy.
    timespec old_times[2] = {{1000000000, 0}, {1234567890, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, src_.c_str(), old_times, 0), 0);
    // Property checks run only where the temp folder keeps user attributes; the rest of the test
    // runs everywhere.
    bool attributes = vz::testing::KeepsUserAttributes(dir_.path());
    if (attributes) {
        ASSERT_TRUE(WriteFileProperty(src_, "title", "Клип"));
        ASSERT_TRUE(WriteFileProperty(src_, "author", "https://example.com/v"));
    }

    ProgressLog log;
    std::string error;
    ASSERT_TRUE(CopyFileWithProgress(src_, dst_, log.Callback(), &error)) << error;
    EXPECT_EQ(ReadFile(dst_), data);
    ASSERT_GE(log.calls.size(), 2u);
    std::uint64_t before = 0;
    // Every call must carry the full size as total, and a copied count strictly larger than the
    // previous one.
    for (const auto& [total, copied] : log.calls) {
        EXPECT_EQ(total, data.size());
        EXPECT_GT(copied, before);
        before = copied;
    }
    EXPECT_EQ(log.calls.back().second, data.size());

    if (attributes) {
        EXPECT_EQ(ReadFileProperty(dst_, "title"), "Клип");
        EXPECT_EQ(ReadFileProperty(dst_, "author"), "https://example.com/v");
    }
    EXPECT_EQ(fs::status(dst_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    struct stat st;
    ASSERT_EQ(stat(dst_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    // Exactly two names means nothing temporary was left beside the copy.
    EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"source.mp4", "copy.mp4"}));
}

// An empty source gives no progress call at all, not even a (0, 0) report.
TEST_F(FileCopy, EmptyFileIsCopiedWithoutProgress) {
    WriteFile(src_, "");
    ProgressLog log;
    ASSERT_TRUE(CopyFileWithProgress(src_, dst_, log.Callback()));
    EXPECT_TRUE(fs::is_regular_file(dst_));
    EXPECT_EQ(fs::file_size(dst_), 0u);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(FileCopy, WorksWithoutProgressCallback) {
    WriteFile(src_, "abc");
    // A null progress callback and an omitted error pointer must both be accepted.
    ASSERT_TRUE(CopyFileWithProgress(src_, dst_, nullptr));
    EXPECT_EQ(ReadFile(dst_), "abc");
}

TEST_F(FileCopy, FailuresLeaveTheFolderAsItWas) {
    WriteFile(src_, "new content");
    WriteFile(dst_, "what the user had");
    // The folder must stay empty in every case, proving the folder-as-source case wrote nothing
    // inside it.
    fs::create_directory(dir_ / "folder");
    struct Case {
        const char* what;
        fs::path src;
        fs::path dst;
    };
    const Case cases[] = {
        {"destination exists", src_, dst_},
        {"destination is a dangling link", src_, dir_ / "link.mp4"},
        {"source missing", dir_ / "missing.mp4", dir_ / "out.mp4"},
        {"source is a folder", dir_ / "folder", dir_ / "out.mp4"},
        {"destination folder missing", src_, dir_ / "nowhere" / "out.mp4"},
    };
    // The dangling link is made before the listing snapshot, so it must survive every case; the
    // copy must not follow it and create nothing-there.
    fs::create_symlink(dir_ / "nothing-there", dir_ / "link.mp4");
    const std::set<std::string> before = Names(dir_.path());
    for (const Case& c : cases) {
        ProgressLog log;
        std::string error;
        EXPECT_FALSE(CopyFileWithProgress(c.src, c.dst, log.Callback(), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(log.calls.empty()) << c.what;
        EXPECT_EQ(Names(dir_.path()), before) << c.what;
        EXPECT_TRUE(fs::is_empty(dir_ / "folder")) << c.what;
    }
    EXPECT_EQ(ReadFile(dst_), "what the user had");
}

TEST_F(FileCopy, FileThatAppearsDuringTheCopyIsNotReplaced) {
    WriteFile(src_, Pattern(3 * 1024 * 1024));
    bool made = false;
    // On its first call only, the callback creates the destination after copying has begun. The
    // copy must then fail instead of replacing that file.
    auto progress = [&](std::uint64_t, std::uint64_t) {
        if (!made) WriteFile(dst_, "saved meanwhile");
        made = true;
    };
    std::string error;
    EXPECT_FALSE(CopyFileWithProgress(src_, dst_, progress, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(dst_), "saved meanwhile");
    // Only the two files remain, so the abandoned copy left no partial file behind.
    EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"source.mp4", "copy.mp4"}));
}

// A file-size limit makes writes fail past a point as a full disk would, without any mount.
class FileCopyFullDisk : public FileCopy {
  protected:
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    void SetUp() override {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit_), 0);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
    }
    // Only the soft limit changes; the hard limit keeps its saved value so TearDown can restore
    // the soft limit.
    void LimitFileSize(rlim_t bytes) {
        rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    void TearDown() override {
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        signal(SIGXFSZ, old_handler_);
    }

    rlimit old_limit_{};
    sighandler_t old_handler_ = SIG_DFL;
};

TEST_F(FileCopyFullDisk, WriteFailureRemovesThePartialFile) {
    WriteFile(src_, Pattern(3 * 1024 * 1024));
    LimitFileSize(1536 * 1024);
    ProgressLog log;
    std::string error;
    bool copied = CopyFileWithProgress(src_, dst_, log.Callback(), &error);
    // The limit is restored before the checks run. The framework calls TearDown again later, which
    // only reapplies the same saved values.
    TearDown();
    EXPECT_FALSE(copied);
    // The error text must name the destination file.
    EXPECT_NE(error.find("copy.mp4"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dst_));
    // The partially written destination must have been removed, leaving only the source.
    EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"source.mp4"});
    // The blocks that did fit were reported; the failing one was not.
    for (const auto& call : log.calls) EXPECT_LE(call.second, 1536u * 1024);
}

}  // namespace
}  // namespace vz
