// Rename and delete of library files, also where the file or its folder cannot be changed (as an
// unprivileged user: root ignores modes).
#include "library/library_edits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/summary_properties.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using Outcome = RenameResult::Outcome;

TEST(LibraryEdits, RenameStoresTheTypedTitleAndKeepsTheOldOneForBlankText) {
    testing::TempDir dir;
    const fs::path file = dir.Write("Videos/1400000000.mp4", "media");
    ASSERT_TRUE(WriteSummaryProperty(file, "old", "title"));
    struct Case {
        const char* typed;
        Outcome outcome;
        const char* shown;
    };
    const Case cases[] = {
        {"   ", Outcome::Unchanged, "old"},
        {"", Outcome::Unchanged, "old"},
        {"InOrderToDelete", Outcome::Unchanged, "old"},
        {"New name", Outcome::Renamed, "New name"},
        {"Trick InOrderToDelete", Outcome::Renamed, "Trick "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string before = ReadSummaryProperty(file, "title");
        const RenameResult result = RenameLibraryFile(file, c.typed, before);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.shown, c.shown);
        EXPECT_EQ(ReadSummaryProperty(file, "title"), c.shown);
    }
}

// A file the user may not change keeps its title, and the row is to show that stored title; a
// delete marks nothing where the file or its folder cannot be changed.
TEST(LibraryEdits, ReadOnlyFilesAndFoldersRefuseRenameAndDelete) {
    testing::RunUnprivileged([] {
        testing::TempDir dir;
        const fs::path videos = dir / "Videos";
        const fs::path locked = dir.Write("Videos/1400000001.mp4", "media");
        const fs::path open = dir.Write("Videos/1400000002.mp4", "media");
        ASSERT_TRUE(WriteSummaryProperty(locked, "stored", "title"));
        ASSERT_TRUE(WriteSummaryProperty(open, "kept", "title"));
        ::chmod(locked.c_str(), 0444);
        ::chmod(videos.c_str(), 0555);

        const RenameResult renamed = RenameLibraryFile(locked, "New name", "shown before");
        EXPECT_EQ(renamed.outcome, Outcome::Failed);
        EXPECT_EQ(renamed.shown, "stored");
        EXPECT_EQ(ReadSummaryProperty(locked, "title"), "stored");

        // The writable file in a folder that may not be changed could take the mark, but the
        // next start could not remove it: it would be hidden for good.
        EXPECT_FALSE(MarkLibraryFileForDeletion(locked));
        EXPECT_FALSE(MarkLibraryFileForDeletion(open));
        EXPECT_EQ(ReadSummaryProperty(open, "title"), "kept");

        ::chmod(videos.c_str(), 0755);
        EXPECT_FALSE(MarkLibraryFileForDeletion(locked));
        EXPECT_TRUE(MarkLibraryFileForDeletion(open));
        EXPECT_EQ(ReadSummaryProperty(open, "title"), "InOrderToDelete");
    });
}

}  // namespace
}  // namespace vz
