// The rules of the media list's item commands: which rows a delete or an export takes, the
// refusal to delete the last file, a delete that stops at a file refusing its mark, rename, and
// the names of imported files; also where the file or its folder cannot be changed (as an
// unprivileged user: root ignores modes).
#include "library/library_items.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "common/globals.h"
#include "common/summary_properties.h"
#include "library/playlist_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using Outcome = RenameResult::Outcome;
using testing::ReadFile;
using testing::WriteFile;

TEST(LibraryItems, DeleteTakesTheMarkOrTwoOrMoreCheckedRowsAndNeverTheLastRow) {
    struct Case {
        const char* name;
        long count;
        std::vector<long> checked;
        long mark;
        bool checked_rows;
        std::vector<long> rows;  // deleted after a "Yes" or without dialogs
        bool refused;
        bool refusal_after_yes, refusal_after_no;
    };
    const Case cases[] = {
        {"none checked: the marked row", 4, {}, 1, false, {1}, false, false, false},
        {"one checked: still the marked row", 4, {3}, 0, false, {0}, false, false, false},
        {"two checked: those two", 4, {0, 2}, 3, true, {0, 2}, false, false, false},
        {"all but one checked", 4, {0, 1, 2}, 3, true, {0, 1, 2}, false, false, false},
        {"all checked: refused after a Yes", 4, {0, 1, 2, 3}, 0, true, {}, true, true, false},
        {"one row: refused whatever the answer", 1, {}, 0, false, {}, true, true, true},
        {"one row, checked", 1, {0}, 0, false, {}, true, true, true},
        {"two rows both checked", 2, {0, 1}, 0, true, {}, true, true, false},
        {"two rows, the mark", 2, {}, 1, false, {1}, false, false, false},
        {"no mark: nothing", 3, {}, -1, false, {}, false, false, false},
        {"a mark past the last row: nothing", 3, {1}, 3, false, {}, false, false, false},
        {"no mark, one row: refused", 1, {}, -1, false, {}, true, true, true},
        {"empty list", 0, {}, -1, false, {}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeletePlan plan = PlanDelete(c.count, c.checked, c.mark);
        EXPECT_EQ(plan.target.checked, c.checked_rows);
        EXPECT_EQ(plan.target.rows, c.rows);
        EXPECT_EQ(plan.refused, c.refused);
        EXPECT_EQ(plan.ShowsRefusal(true), c.refusal_after_yes);
        EXPECT_EQ(plan.ShowsRefusal(false), c.refusal_after_no);
        // Export takes the same rows, and a list of one row exports it.
        if (!c.refused) {
            EXPECT_EQ(RowsForCommand(c.count, c.checked, c.mark).rows, c.rows);
        }
    }
    EXPECT_EQ(RowsForCommand(1, {}, 0).rows, (std::vector<long>{0}));
}

// Four files with their pictures and playlist entries; the delete stops at the file that refuses
// its mark, and that file and the ones after it keep everything.
TEST(LibraryItems, DeleteStopsAtTheFirstFileThatRefusesItsMark) {
    struct Case {
        const char* name;
        int refusing;  // index of the file that refuses its mark, -1 for none
        std::size_t gone;
    };
    const Case cases[] = {
        {"every file goes", -1, 4},
        {"the first refuses: nothing goes", 0, 0},
        {"the third refuses: two go", 2, 2},
        {"the last refuses", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir program;
        SetFolderGlobals(program.path().string() + "/");
        std::vector<fs::path> files;
        std::string playlist = "<slideshow>";
        for (int i = 0; i < 4; ++i) {
            const std::string base = std::to_string(1400000000 + i);
            files.push_back(program.Write("Videos/" + base + ".mp4", "media"));
            ASSERT_TRUE(WriteSummaryProperty(files.back(), "title " + base, "title"));
            for (const char* picture : {"160x90/%.jpg", "16x16/%.bmp", "32x32/%.bmp"}) {
                std::string name = picture;
                name.replace(name.find('%'), 1, base);
                WriteFile(program / name, "picture");
            }
            playlist +=
                "<photo image=\"160x90/" + base + ".jpg\" video=\"" + base + ".mp4\">n/a</photo>";
        }
        WriteFile(program / "videos.xml", playlist + "</slideshow>");
        std::vector<fs::path> asked;
        const std::size_t gone = DeleteLibraryFiles(files, [&](const fs::path& file) {
            asked.push_back(file);
            if (c.refusing >= 0 && file == files[c.refusing]) return false;
            return MarkLibraryFileForDeletion(file);
        });
        EXPECT_EQ(gone, c.gone);
        // No file after the refusing one is even asked.
        EXPECT_EQ(asked.size(), c.refusing < 0 ? 4u : std::size_t(c.refusing + 1));
        std::set<std::string> listed;
        for (const PlaylistEntry& entry : ReadPlaylist(program / "videos.xml"))
            listed.insert(entry.video);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const bool went = i < c.gone;
            const std::string base = files[i].stem().string();
            EXPECT_EQ(ReadSummaryProperty(files[i], "title"),
                      went ? "InOrderToDelete" : "title " + base)
                << i;
            EXPECT_EQ(fs::exists(program / "160x90" / (base + ".jpg")), !went) << i;
            EXPECT_EQ(fs::exists(program / "16x16" / (base + ".bmp")), !went) << i;
            EXPECT_EQ(fs::exists(program / "32x32" / (base + ".bmp")), !went) << i;
            EXPECT_EQ(listed.count(base + ".mp4"), went ? 0u : 1u) << i;
            EXPECT_TRUE(fs::exists(files[i]));  // the next start removes it
        }
    }
}

TEST(LibraryItems, ImportNamesTakeTheNextNumberThatIsFreeAndNamesNoEntry) {
    struct Case {
        const char* name;
        std::int64_t from;
        std::set<std::int64_t> queued;     // IDs of queued downloads
        std::vector<std::string> present;  // entries of the folder
        std::string expected;
    };
    const Case cases[] = {
        {"a free number", 1500000000, {}, {}, "1500000000.mkv"},
        {"a queued download's ID", 1500000000, {1500000000, 1500000001}, {}, "1500000002.mkv"},
        {"a file of that name", 1500000000, {}, {"1500000000.mkv"}, "1500000001.mkv"},
        {"another extension is no conflict", 1500000000, {}, {"1500000000.mp4"}, "1500000000.mkv"},
        {"a dangling link", 1500000000, {}, {"link:1500000000.mkv"}, "1500000001.mkv"},
        {"a folder",
         1500000000,
         {1500000001},
         {"dir:1500000000.mkv", "1500000002.mkv"},
         "1500000003.mkv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        for (const std::string& entry : c.present) {
            if (entry.starts_with("link:"))
                fs::create_symlink(dir / "missing", dir / entry.substr(5));
            else if (entry.starts_with("dir:"))
                fs::create_directories(dir / entry.substr(4));
            else
                dir.Write(entry, "taken");
        }
        std::int64_t number = 0;
        const fs::path name = NextImportName(
            dir.path(), c.from, "mkv", [&](std::int64_t n) { return c.queued.count(n) == 0; },
            &number);
        EXPECT_EQ(name, dir / c.expected);
        EXPECT_EQ(std::to_string(number) + ".mkv", c.expected);
        for (const std::string& entry : c.present) {
            if (!entry.starts_with("link:") && !entry.starts_with("dir:")) {
                EXPECT_EQ(ReadFile(dir / entry), "taken");
            }
        }
    }
}

TEST(LibraryItems, RenameStoresTheTypedTitleAndKeepsTheOldOneForBlankText) {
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
TEST(LibraryItems, ReadOnlyFilesAndFoldersRefuseRenameAndDelete) {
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
