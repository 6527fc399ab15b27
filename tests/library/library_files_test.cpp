/*
 * Tests the library's file helpers: base names, image and playlist paths, the format, duration and
 * size column texts, audio detection by extension, decimal reading of names, and the tutorial
 * lookup by exact name. The date texts run under the LocalTime fixture, which pins TZ to UTC so
 * formatted times do not depend on the machine. The folder tests build real directories with
 * symlinks, a fifo and a sparse file. They also build the temporary files left by a copy killed in
 * a forked child, and check what ListLibraryFiles keeps or drops.
 */
#include "library/library_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/file_copy.h"
#include "tests/support/temp_dir.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

// The base name is the file name up to its last dot. A name with no dot is kept whole, and a name
// that starts with its only dot gives an empty base.
TEST(LibraryNames, BaseNameEndsAtLastDot) {
    struct Case {
        const char* path;
        const char* base;
    };
    const Case cases[] = {
        {"/p/Videos/1400000000.mp4", "1400000000"},
        {"/p/Videos/clip.final.mp4", "clip.final"},
        {"/p/Videos/noext", "noext"},
        {"/p/Videos/ends.", "ends"},
        {"/p/Videos/.hidden", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(BaseNameOf(c.path), c.base) << c.path;
}

// The program folder is passed with its trailing slash and joined directly with the size folder
// and the base name.
TEST(LibraryNames, ImageFilesLiveUnderTheProgramFolderByBaseName) {
    const LibraryImagePaths p = ImagePathsFor("/opt/vz/", "1400000000");
    EXPECT_EQ(p.small_icon, "/opt/vz/16x16/1400000000.bmp");
    EXPECT_EQ(p.large_icon, "/opt/vz/32x32/1400000000.bmp");
    EXPECT_EQ(p.thumbnail, "/opt/vz/160x90/1400000000.jpg");
    EXPECT_EQ(p.screen, "/opt/vz/Screens/1400000000.bmp");
    EXPECT_EQ(PlaylistImageName("1400000000"), "160x90/1400000000.jpg");
}

// The format text is the last extension in upper case, or "UNKN" when there is none or it is
// empty. The duration text drops the fraction of a second, and an empty duration reads "n/a".
TEST(LibraryNames, ColumnTexts) {
    EXPECT_EQ(FormatColumnText("/v/a.mp4"), "MP4");
    EXPECT_EQ(FormatColumnText("/v/a.b.WebM"), "WEBM");
    EXPECT_EQ(FormatColumnText("/v/none"), "UNKN");
    EXPECT_EQ(FormatColumnText("/v/dot."), "UNKN");
    EXPECT_EQ(DurationColumnText("00:02:10.44"), "00:02:10");
    EXPECT_EQ(DurationColumnText("n/a"), "n/a");
    EXPECT_EQ(DurationColumnText(""), "n/a");
}

// Only the last extension counts: "/v/mp3" has no extension and "1.mp3.mp4" ends in mp4.
TEST(LibraryNames, AudioByExtensionInAnyCase) {
    for (const char* audio : {"/v/1.MP3", "/v/1.mp3", "/v/1.flac", "/v/1.AIFF", "/v/1.m4a",
                              "/v/1.wav", "/v/1.Mid", "/v/1.ogg"})
        EXPECT_TRUE(IsAudioFile(audio)) << audio;
    for (const char* video : {"/v/1.mp4", "/v/1.webm", "/v/1.mkv", "/v/mp3", "/v/1.mp3.mp4"})
        EXPECT_FALSE(IsAudioFile(video)) << video;
}

// Sets TZ to UTC and calls tzset so local time formatting is fixed, then restores the previous TZ
// or unsets it, with tzset again so the restored zone takes effect.
class LocalTime : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // had_ tells an unset TZ apart from an empty one, so TearDown can put back the exact
        // state.
        saved_ = tz ? tz : "";
        had_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

// A negative time gives an empty text, while zero still formats.
TEST_F(LocalTime, FormatVideoDate) {
    EXPECT_EQ(FormatVideoDate(1419530700), "25.12.2014 18:05");
    EXPECT_EQ(FormatVideoDate(0), "01.01.1970 00:00");
    EXPECT_EQ(FormatVideoDate(-1), "");
}

// The cases with fewer than ten characters in the whole name give the tutorial label. Longer names
// read only their first ten characters, so the trailing "1" of an import counter is ignored, and
// ten letters read as time 0.
TEST_F(LocalTime, DateOfARefillComesFromTheFirstTenCharacters) {
    struct Case {
        const char* name;
        const char* date;
    };
    const Case cases[] = {
        {"123.mp4", "Video Ttutorial"},          {"1419530700.mp4", "25.12.2014 18:05"},
        {"14195307001.mp4", "25.12.2014 18:05"},  // an import counter after the ten digits
        {"abcdefghij.mp4", "01.01.1970 00:00"},   // not numeric reads 0
        {"12345.mp4", "Video Ttutorial"},
    };
    for (const Case& c : cases) EXPECT_EQ(RefillDateText(c.name), c.date) << c.name;
}

// The second argument is the current time, used when the name does not read as a time. In these
// cases 12345 and 100000 fall back to it.
TEST_F(LocalTime, DateOfAnInsertIsTheNameOrNow) {
    EXPECT_EQ(InsertDateText("1419530700", 0), "25.12.2014 18:05");
    EXPECT_EQ(InsertDateText("12345", 1419530700), "25.12.2014 18:05");
    EXPECT_EQ(InsertDateText("100000", 1419530700), "25.12.2014 18:05");
    // 100001 seconds is one day plus 13601 seconds, that is 3 h 46 min 41 s, shown to the minute.
    EXPECT_EQ(InsertDateText("100001", 0), "02.01.1970 03:46");
    // A name too long to be a time is no number: the current time, as for a name of letters.
    EXPECT_EQ(InsertDateText("99999999999999999999", 1419530700), "25.12.2014 18:05");
    EXPECT_EQ(InsertDateText("clip", 1419530700), "25.12.2014 18:05");
}

// Leading spaces and a sign are accepted and reading stops at the first non-digit. A value outside
// int64 gives 0 rather than being clamped.
TEST(LibraryNames, DecimalNumbersOfNames) {
    const struct {
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"1419530700", 1419530700},
        {"1419530700.mp4", 1419530700},
        {" 42", 42},
        {"-42", -42},
        {"+7x", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0},  // one past the largest: no number
        {"99999999999999999999", 0},
        {"-99999999999999999999", 0},
        {"", 0},
        {"-", 0},
        {"abc", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << c.text;
}

// The value is bytes divided by 1048576 with one decimal: 12897485 bytes is about 12.30, and
// 4294967296 + 104857600 bytes is 4096 + 100.
TEST(LibrarySizes, MegabytesWithOneDecimalAlsoPastFourGiB) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.0 Mb"},
        {12897485, "12.3 Mb"},
        {1048576, "1.0 Mb"},
        {4294967296ull, "4096.0 Mb"},  // 4 GiB: the low 32 bits alone would read 0.0
        {4294967296ull + 104857600, "4196.0 Mb"},
        {10737418240ull, "10240.0 Mb"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSizeMb(c.bytes), c.text) << c.bytes;
}

// The directory, the fifo, the symlink to the fifo and the dangling symlink are left out, and so
// is Thumbs.db. A symlink to a regular file is listed under its own name and path.
TEST(LibraryFolder, ListsRegularFilesOnlySortedByName) {
    testing::TempDir dir;
    dir.Write("1400000002.mp4", "bb");
    dir.Write("1400000001.webm", "a");
    dir.Write("Thumbs.db", "x");
    fs::create_directory(dir.path() / "sub");
    // The fifo carries a video extension, so leaving it out depends on the file type, not the
    // name.
    ASSERT_EQ(mkfifo((dir.path() / "pipe.mp4").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "1400000002.mp4", dir.path() / "1400000003.mp4");
    fs::create_symlink(dir.path() / "pipe.mp4", dir.path() / "1400000004.mp4");
    fs::create_symlink(dir.path() / "gone", dir.path() / "1400000005.mp4");

    const auto files = ListLibraryFiles(dir.path());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, "1400000001.webm");
    EXPECT_EQ(files[0].size, 1u);
    EXPECT_EQ(files[1].name, "1400000002.mp4");
    EXPECT_EQ(files[1].size, 2u);
    EXPECT_EQ(files[2].name, "1400000003.mp4");
    EXPECT_EQ(files[2].path, dir.path() / "1400000003.mp4");
}

TEST(LibraryFolder, LeavesOutTheTemporaryFileOfAKilledCopy) {
    // A copy into the library killed half-way leaves its temporary file there; the files around
    // it are listed, also ones whose names merely look alike.
    testing::TempDir dir;
    const fs::path videos = dir.path() / "Videos";
    // A 3 MiB source, copied by the child below.
    dir.Write("source.mp4", std::string(3 << 20, 'v'));
    dir.Write("Videos/1400000001.mp4", "a");
    dir.Write("Videos/.vzcopy-draft", "b");
    dir.Write("Videos/.vzcopy-AbC123.mp4", "c");
    // The pipe tells the parent the copy has started. The child's progress callback writes one
    // byte and then pauses for good, so the copy stops part-way with its temporary in the folder.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t copier = ::fork();
    ASSERT_GE(copier, 0);
    // Child process only. _exit skips the test framework's exit handlers in the child, and is not
    // reached while the callback pauses.
    if (copier == 0) {
        CopyFileWithProgress(dir.path() / "source.mp4", videos / "1400000002.mp4",
                             [&](std::uint64_t, std::uint64_t) {
                                 const char c = 1;
                                 [[maybe_unused]] auto n = ::write(ready[1], &c, 1);
                                 for (;;) ::pause();
                             });
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the callback has run, so SIGKILL lands mid-copy; waitpid then reaps the child.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(copier, SIGKILL);
    ::waitpid(copier, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    std::vector<std::string> present;
    for (const auto& e : fs::directory_iterator(videos))
        present.push_back(e.path().filename().string());
    // Four entries means the temporary really exists, so the listing check below is not empty
    // proof.
    ASSERT_EQ(present.size(), 4u) << "the killed copy left nothing";

    std::vector<std::string> listed;
    for (const LibraryFile& f : ListLibraryFiles(videos)) listed.push_back(f.name);
    // Only the killed copy's own temporary is dropped; the two look-alike names stay listed.
    EXPECT_EQ(listed,
              (std::vector<std::string>{".vzcopy-AbC123.mp4", ".vzcopy-draft", "1400000001.mp4"}));
}

TEST(LibraryFolder, LeavesOutTheTemporaryOfAConversionIntoIt) {
    // A conversion or cut whose output folder is Videos writes a hidden temporary there until it
    // renames it; the library lists the result only, and names that merely look alike.
    testing::TempDir dir;
    // Of the two hidden part files only ".Clip.part-a1B2c3.mp4" is left out of the listing.
    for (const char* name : {".Clip.part-a1B2c3.mp4", ".Clip.part-draft.mp4", "Clip.mp4"})
        dir.Write(std::string("Videos/") + name, "x");
    std::vector<std::string> listed;
    for (const LibraryFile& f : ListLibraryFiles(dir.path() / "Videos")) listed.push_back(f.name);
    EXPECT_EQ(listed, (std::vector<std::string>{".Clip.part-draft.mp4", "Clip.mp4"}));
}

TEST(LibraryFolder, SizeOfASparseFilePastFourGiB) {
    testing::TempDir dir;
    const fs::path big = dir.path() / "1400000000.mp4";
    { std::ofstream(big).put('x'); }
    std::error_code ec;
    // The file is grown to 5 GiB without writing the data. Where that fails, the test is skipped
    // instead of failed.
    fs::resize_file(big, 5ull << 30, ec);
    if (ec) GTEST_SKIP() << "no sparse files here";
    const auto files = ListLibraryFiles(dir.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].size, 5ull << 30);
    // 5 << 30 bytes divided by 1048576 is 5120.
    EXPECT_EQ(FormatSizeMb(files[0].size), "5120.0 Mb");
}

TEST(LibraryFolder, MissingFolderListsNothing) {
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ListLibraryFiles("/nonexistent/Videos").empty());
}

// TutorialFor returns a pointer that is null for an unknown name. The match is case-sensitive, so
// "000.MP4" is not found.
TEST(LibraryNames, TutorialFilesByExactName) {
    ASSERT_TRUE(TutorialFor("000.mp4"));
    EXPECT_STREQ(TutorialFor("000.mp4")->title, "Short Video Overview about Vezudidirez");
    EXPECT_STREQ(TutorialFor("008.mp4")->comments, "00:00:47, MP4, 640x360");
    EXPECT_FALSE(TutorialFor("009.mp4"));
    EXPECT_FALSE(TutorialFor("000.MP4"));
}

}  // namespace
}  // namespace vz
