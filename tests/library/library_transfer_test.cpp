// Copies into and out of the library: the import's names past taken numbers, its extensions and
// titles; export names that never replace a file; the drag-out links in TempExport.
#include "library/library_transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>

#include "common/summary_properties.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// Each test gets its own temporary folder, with sources under "in" and the library under "Videos";
// nothing is shared between tests.
class LibraryTransferTest : public ::testing::Test {
  protected:
    // Writes the given content to in/<name> and returns that path, so one call both makes a source
    // file and names it in a list.
    fs::path Source(const std::string& name, const std::string& content = "media") {
        WriteFile(dir_.path() / "in" / name, content);
        return dir_.path() / "in" / name;
    }
    fs::path Videos() const { return dir_.path() / "Videos"; }
    // Collects only the file names of the folder's direct entries, as a set, so checks can ignore
    // directory order and full paths.
    std::set<std::string> Names(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    void SetUp() override { fs::create_directories(Videos()); }

    testing::TempDir dir_;
};

TEST_F(LibraryTransferTest, ImportExtensionsAndTheirFilter) {
    // The count must change whenever an extension is added to or removed from the import list.
    EXPECT_EQ(ImportExtensions().size(), 28u);
    struct Case {
        const char* name;
        bool importable;
    };
    // Matching ignores the extension's case and looks only at the text after the last dot:
    // "a.mp4.part" is refused, ".mp4" is accepted, and "a.mpeg" is refused because "mpeg" is not
    // on the list.
    const Case cases[] = {{"a.mp4", true},      {"a.MP4", true},   {"clip.MKV", true},
                          {"a.m2ts", true},     {"a.Flac", true},  {"a.mid", true},
                          {"notes.txt", false}, {"noext", false},  {"a.mp4.part", false},
                          {"a.", false},        {"a.mpeg", false}, {".mp4", true}};
    for (const Case& c : cases) EXPECT_EQ(IsImportableFile(c.name), c.importable) << c.name;
    const std::string pattern = ImportFilterPattern();
    // Each extension must appear in the pattern as "*.ext;" and also in lower case.
    for (const std::string& ext : ImportExtensions()) {
        EXPECT_NE(pattern.find("*." + ext + ";"), std::string::npos) << ext;
        std::string lower = ext;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
        EXPECT_NE(pattern.find("*." + lower), std::string::npos) << lower;
    }
}

// Trace: "notes.txt" is skipped; 1000 is blocked by 1000.webm, so "First clip.MP4" becomes
// 1001.mp4 with a lower-cased extension; 1002 is queued, so "second.mkv" takes 1003; the wav takes
// 1004.
TEST_F(LibraryTransferTest, ImportNamesCountPastTakenNumbersAndKeepTitles) {
    const std::vector<fs::path> files = {Source("First clip.MP4", "1"), Source("notes.txt"),
                                         Source("second.mkv", "2"),
                                         Source("third.InOrderToDelete.wav", "3")};
    // 1000 is taken by a file, 1002 by a queued download.
    WriteFile(Videos() / "1000.webm", "old");
    const std::set<std::int64_t> queued = {1002};
    // A number counts as taken if it is queued or if any entry in Videos starts with its digits,
    // whatever that entry's extension is.
    auto is_free = [&](std::int64_t n) {
        if (queued.count(n)) return false;
        for (const auto& entry : fs::directory_iterator(Videos()))
            if (entry.path().filename().string().starts_with(std::to_string(n))) return false;
        return true;
    };
    // The test only checks that progress is reported at least three times across the whole import.
    std::atomic<int> progress_calls{0};
    const auto added = ImportIntoLibrary(files, Videos(), 1000, is_free,
                                         [&](std::uint64_t, std::uint64_t) { ++progress_calls; });
    ASSERT_EQ(added, (std::vector<fs::path>{Videos() / "1001.mp4", Videos() / "1003.mkv",
                                            Videos() / "1004.wav"}));
    EXPECT_EQ(ReadFile(Videos() / "1000.webm"), "old");
    EXPECT_EQ(ReadFile(added[0]), "1");
    EXPECT_EQ(ReadSummaryProperty(added[0], "title"), "First clip");
    EXPECT_EQ(ReadSummaryProperty(added[1], "title"), "second");
    // A name can never delete the file it titles.
    EXPECT_EQ(ReadSummaryProperty(added[2], "title"), "third.");
    EXPECT_GE(progress_calls, 3);
}

TEST_F(LibraryTransferTest, ImportTriesTheNextNumberWhenItsNameIsTakenMeanwhile) {
    // The number reads as free, but its file appears before the copy lands: the copy never
    // replaces it and takes the next number instead.
    const fs::path source = Source("late.mp4", "new");
    int asked = 0;
    // On the first query for 2000 this writes 2000.mp4 but still reports the number as free, so
    // the import itself has to notice that the name is taken when it copies.
    auto is_free = [&](std::int64_t n) {
        if (n == 2000 && asked++ == 0) WriteFile(Videos() / "2000.mp4", "other");
        return true;
    };
    const auto added = ImportIntoLibrary({source}, Videos(), 2000, is_free, {});
    ASSERT_EQ(added, (std::vector<fs::path>{Videos() / "2001.mp4"}));
    EXPECT_EQ(ReadFile(Videos() / "2000.mp4"), "other");
    EXPECT_EQ(ReadFile(Videos() / "2001.mp4"), "new");
    // An unreadable source is skipped; the next file still comes in.
    const auto more = ImportIntoLibrary({dir_.path() / "in" / "missing.mp4", source}, Videos(),
                                        2000, [](std::int64_t) { return true; }, {});
    EXPECT_EQ(more, (std::vector<fs::path>{Videos() / "2002.mp4"}));
}

TEST_F(LibraryTransferTest, ExportNeverReplacesAFile) {
    const fs::path a = Source("1.mp4", "A"), b = Source("2.mp4", "B"), c = Source("3.webm", "C");
    const fs::path out = dir_.path() / "out";
    fs::create_directories(out);
    WriteFile(out / "Clip.MP4", "mine");
    // Trace: Clip.MP4 is taken, so the two "Clip" exports become (2) and (3); "/", ":" and "?" are
    // dropped, giving "abc"; the extension comes from the source, in upper case; an empty title
    // becomes "Unnamed media file".
    const auto made = ExportFiles({{a, "Clip"}, {b, "Clip"}, {c, "a/b:c?"}, {a, ""}}, out, {});
    ASSERT_EQ(made, (std::vector<fs::path>{out / "Clip (2).MP4", out / "Clip (3).MP4",
                                           out / "abc.WEBM", out / "Unnamed media file.MP4"}));
    EXPECT_EQ(ReadFile(out / "Clip.MP4"), "mine");
    EXPECT_EQ(ReadFile(out / "Clip (2).MP4"), "A");
    EXPECT_EQ(ReadFile(out / "Clip (3).MP4"), "B");
}

TEST_F(LibraryTransferTest, AnExportAfterAKilledOneRemovesItsLeftoverButNoLiveCopy) {
    // A 4 MiB source, so the copy reports progress before it finishes.
    const fs::path big = Source("1.mp4", std::string(4 << 20, 'x'));
    const fs::path out = dir_.path() / "out";
    fs::create_directories(out);
    // The export reports "copying" from inside its first progress callback and then blocks in
    // pause() until it is killed, which leaves a partial copy in out.
    vz::testing::StandIn program([&](int report) {
        ExportFiles({{big, "Killed"}}, out, [&](std::uint64_t, std::uint64_t) {
            vz::testing::StandIn::Report(report, "copying");
            for (;;) ::pause();
        });
    });
    ASSERT_EQ(program.ReadLine(), "copying");
    program.Kill();
    const std::set<std::string> left = Names(out);
    // Only one entry is expected, whatever name the killed export gave it.
    ASSERT_EQ(left.size(), 1u);

    // Started again: another export into the folder is midway when this one starts.
    std::atomic<bool> paused{false}, go_on{false};
    // This export stays inside its progress callback until go_on is set, so its copy is still in
    // progress while the next export runs.
    std::thread live([&] {
        ExportFiles({{big, "Live"}}, out, [&](std::uint64_t, std::uint64_t) {
            paused = true;
            while (!go_on) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    });
    while (!paused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // This snapshot holds both the killed export's leftover and whatever the live export has
    // written so far.
    const std::set<std::string> during = Names(out);
    const auto made = ExportFiles({{Source("2.mp4", "B"), "Clip"}}, out, {});
    EXPECT_EQ(made, std::vector<fs::path>{out / "Clip.MP4"});
    std::set<std::string> now = Names(out);
    EXPECT_EQ(now.count(*left.begin()), 0u);  // the killed export's copy is gone
    for (const std::string& name : during)
        if (name != *left.begin()) {
            EXPECT_EQ(now.count(name), 1u) << name;  // the live one stays
        }
    go_on = true;
    live.join();
    // Once released, the live export finishes under its own name, with the full size of the
    // source.
    EXPECT_EQ(Names(out), (std::set<std::string>{"Clip.MP4", "Live.MP4"}));
    EXPECT_EQ(fs::file_size(out / "Live.MP4"), fs::file_size(big));
}

TEST_F(LibraryTransferTest, DragOutLinksSameTitlesUnderNumberedNames) {
    const fs::path a = Source("1.mp4", "A"), b = Source("2.mp4", "B");
    const fs::path temp_export = dir_.path() / "TempExport";
    // A file left over from an earlier drag must survive, which pushes both "Song" links to
    // numbered names.
    WriteFile(temp_export / "Song.MP4", "left from an earlier drag");
    const auto made = PrepareDragOut({{a, "Song"}, {b, "Song"}, {a, "Кино #1"}}, temp_export);
    ASSERT_EQ(made,
              (std::vector<fs::path>{temp_export / "Song (2).MP4", temp_export / "Song (3).MP4",
                                     temp_export / "Кино #1.MP4"}));
    // Both are zero-initialized so that a failed stat leaves no garbage behind.
    struct stat original {
    }, linked{};
    ASSERT_EQ(stat(a.c_str(), &original), 0);
    ASSERT_EQ(stat(made[0].c_str(), &linked), 0);
    // The same inode shows a hard link, so no second copy of the data is made.
    EXPECT_EQ(original.st_ino, linked.st_ino);  // a link, not a copy
    EXPECT_EQ(ReadFile(made[1]), "B");
    EXPECT_EQ(ReadFile(temp_export / "Song.MP4"), "left from an earlier drag");
}

// Four jobs each sleep 20 ms while counting how many jobs are running at once; a peak of 1 shows
// the jobs run one at a time.
TEST_F(LibraryTransferTest, CopyJobsRunOneAtATimeOffTheCallingThread) {
    std::atomic<int> running{0}, most{0}, done{0};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> off_thread{true};
    for (int i = 0; i < 4; ++i)
        StartLibraryCopyJob([&] {
            // A single job run on the test's own thread fails the off-thread check.
            if (std::this_thread::get_id() == caller) off_thread = false;
            most = std::max(most.load(), ++running);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --running;
            ++done;
        });
    // Blocks until every queued job has finished, which is why done can be checked right after it.
    WaitForLibraryCopyJobs();
    EXPECT_EQ(done, 4);
    EXPECT_EQ(most, 1);
    EXPECT_TRUE(off_thread);
}

}  // namespace
}  // namespace vz
