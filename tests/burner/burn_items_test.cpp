/*
 * Unit tests for the burner's item types: the SizeOnDisc rounding rule, display names taken from
 * paths, file items whose size and stream come from the file itself, and the recursive folder scan
 * behind CDirObject. The folder tests build a small tree under a temporary folder, scan it with a
 * CDirObject, and compare the names walked and the sizes summed with what the tree holds. The
 * scan's stop check, its error code and its handling of links and special files each get a test of
 * their own.
 */
#include "burner/burn_items.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "burner_test_support.h"

namespace vz {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Every nonzero size takes its whole 2048-byte blocks plus one more: 2048 gives 2048/2048+1 = 2
// blocks, or 4096 bytes, and 4097 gives 3 blocks, or 6144 bytes. An empty size stays 0.
TEST(SizeOnDisc, WholeBlocksPlusOne) {
    const struct {
        std::uint64_t size, expected;
    } cases[] = {
        {0, 0},
        {1, 2048},
        {2047, 2048},
        {2048, 4096},
        {4096, 6144},
        {4097, 6144},
        {5000000000ULL, (5000000000ULL / 2048 + 1) * 2048},  // past 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(SizeOnDisc(c.size), c.expected) << c.size;
}

TEST(DisplayName, TextAfterLastSlash) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/home/u/clip.mp4", "clip.mp4"},  {"clip.mp4", "clip.mp4"}, {"/", ""},
        {"/media/disc/Фильмы/", "Фильмы"},  // a folder chosen with a trailing slash
        {"/srv/.hidden", ".hidden"},
    };
    // Each folder object gets a stop check that is true from the start, which StopsWhenAsked shows
    // ends the scan, so only the name taken from the path is tested. A lone slash leaves an empty
    // name, and a trailing slash is dropped before the last part is taken.
    for (const auto& c : cases) {
        EXPECT_EQ(CDirObject(c.path, [] { return true; }).GetDisplayName(), c.expected) << c.path;
    }
    EXPECT_EQ(DisplayNameOf("a/b"), "b");
}

TEST(FileItem, SizeFollowsTheFileAndUnreadableCountsNothing) {
    TempDir dir;
    WriteFile(dir / "empty", "");
    WriteFile(dir / "two-k", std::string(2048, 'x'));
    EXPECT_EQ(CFileObject(dir / "empty").GetSizeOnDisc(), 0u);
    EXPECT_EQ(CFileObject(dir / "missing").GetSizeOnDisc(), 0u);
    CFileObject item(dir / "two-k");
    EXPECT_EQ(item.GetSizeOnDisc(), 4096u);
    // Rewriting the file to 5000 bytes moves the same item from 2 to 3 blocks, so the size is not
    // fixed when the item is built.
    WriteFile(dir / "two-k", std::string(5000, 'x'));
    EXPECT_EQ(item.GetSizeOnDisc(), 6144u) << "read afresh each time";
}

TEST(FileItem, StreamIsKeptAndRetriedAfterFailure) {
    TempDir dir;
    CFileObject item(dir / "later.bin");
    std::string error;
    // With the file missing, the call returns null and fills in the error text. The item tries
    // again on later calls instead of remembering the failure.
    EXPECT_EQ(item.GetStream(&error), nullptr);
    EXPECT_FALSE(error.empty());
    WriteFile(dir / "later.bin", "data");
    auto first = item.GetStream();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(item.GetStream(), first);
    // The held stream still reads the file after its name is gone.
    std::filesystem::remove(dir / "later.bin");
    char buf[8] = {};
    // An open descriptor outlives the removal of the name, so all 4 bytes can still be read at
    // offset 0.
    EXPECT_EQ(pread(first->Fd(), buf, sizeof buf, 0), 4);
}

// Every file path below a scanned folder, relative to it.
void Collect(const CDirObject& dir, const std::string& prefix, std::set<std::string>* out) {
    // Folders are added with a trailing slash, so an empty folder still shows up in the set and
    // cannot be mistaken for a file.
    for (const auto& f : dir.Folders()) {
        out->insert(prefix + f->GetDisplayName() + "/");
        Collect(*f, prefix + f->GetDisplayName() + "/", out);
    }
    for (const auto& f : dir.Files()) out->insert(prefix + f->GetDisplayName());
}

class FolderScan : public ::testing::Test {
  protected:
    TempDir dir;
    std::filesystem::path root = dir / "tree";
};

TEST_F(FolderScan, NestedTreeSumsEveryDepthAndCountsHiddenFiles) {
    WriteFile(root / "a.bin", std::string(1, 'a'));                      // 2048
    WriteFile(root / ".hidden", std::string(4096, 'h'));                 // 6144
    WriteFile(root / "sub" / "b.bin", std::string(3000, 'b'));           // 4096
    WriteFile(root / "sub" / "deep" / "c.bin", std::string(2048, 'c'));  // 4096
    WriteFile(root / "sub" / "deep" / "zero", "");                       // 0
    std::filesystem::create_directories(root / "empty-sub");

    CDirObject tree(root);
    EXPECT_TRUE(tree.Complete());
    EXPECT_EQ(tree.GetDisplayName(), "tree");
    // Blocks per file: 1 byte is 1 block, 4096 bytes are 3, 3000 and 2048 bytes are 2 each, and
    // the empty file takes none, for 16384 bytes in all with the hidden file included.
    EXPECT_EQ(tree.GetSizeOnDisc(), 2048u + 6144u + 4096u + 4096u);
    std::set<std::string> seen;
    Collect(tree, "", &seen);
    EXPECT_EQ(seen, (std::set<std::string>{"a.bin", ".hidden", "sub/", "sub/b.bin", "sub/deep/",
                                           "sub/deep/c.bin", "sub/deep/zero", "empty-sub/"}));
}

TEST_F(FolderScan, EmptyFolderCountsNothing) {
    std::filesystem::create_directories(root / "inner" / "innermost");
    CDirObject tree(root);
    EXPECT_EQ(tree.GetSizeOnDisc(), 0u);
    ASSERT_EQ(tree.Folders().size(), 1u);
    EXPECT_EQ(tree.Folders()[0]->Folders().size(), 1u);
}

// A link counts as what it leads to, a folder as well as a file; a link leading back up into the
// tree is not entered, and one leading nowhere is left out.
TEST_F(FolderScan, LinksCountAsWhatTheyLeadTo) {
    WriteFile(root / "real.bin", std::string(10, 'r'));
    WriteFile(dir / "outside" / "big.bin", std::string(100000, 'o'));
    std::filesystem::create_directories(root / "sub");
    std::filesystem::create_directory_symlink("..", root / "sub" / "loop");  // back into the tree
    std::filesystem::create_directory_symlink(dir / "outside", root / "elsewhere");
    std::filesystem::create_symlink(root / "real.bin", root / "alias.bin");
    std::filesystem::create_symlink(dir / "nowhere", root / "dangling");

    CDirObject tree(root);
    std::set<std::string> seen;
    Collect(tree, "", &seen);
    EXPECT_EQ(seen, (std::set<std::string>{"real.bin", "alias.bin", "sub/", "elsewhere/",
                                           "elsewhere/big.bin"}));
    // real.bin and alias.bin each count one 2048-byte block for their 10 bytes. big.bin's 100000
    // bytes give 48 full blocks plus one, which is 100352 bytes.
    EXPECT_EQ(tree.GetSizeOnDisc(), 2u * 2048u + SizeOnDisc(100000));
}

TEST_F(FolderScan, SpecialFilesAreSkipped) {
    WriteFile(root / "plain.txt", "x");
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (root / "sock").string();
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
    // Binding creates the socket file inside the tree, so the scan meets a socket beside the FIFO.
    // The path has to fit in sun_path.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    CDirObject tree(root);  // a FIFO opened for reading would block the scan forever
    close(sock);
    ASSERT_EQ(tree.Files().size(), 1u);
    EXPECT_EQ(tree.Files()[0]->GetDisplayName(), "plain.txt");
}

TEST_F(FolderScan, StopsWhenAsked) {
    for (int i = 0; i < 50; ++i) WriteFile(root / ("d" + std::to_string(i)) / "f", "x");
    int asked = 0;
    // The check returns true from its fourth call on, so the scan stops partway through the 50
    // folders and reports itself incomplete.
    CDirObject tree(root, [&] { return ++asked > 3; });
    EXPECT_FALSE(tree.Complete());
    EXPECT_LT(tree.Folders().size(), 50u);
}

TEST_F(FolderScan, MissingFolderReportsItsError) {
    CDirObject tree(root / "absent");
    // The open failure is kept as an errno value, and a folder that could not be opened has a size
    // of zero.
    EXPECT_EQ(tree.OpenError(), ENOENT);
    EXPECT_EQ(tree.GetSizeOnDisc(), 0u);
}

}  // namespace
}  // namespace vz
