// A refill's reading of files: properties first, the probe only for files without "comments".
#include <gtest/gtest.h>

#include "common/deletion_mark.h"
#include "common/summary_properties.h"
#include "library/library_files.h"
#include "library/library_rows.h"
#include "platform/file_properties.h"
#include "tests/library/library_fixture.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

using RefillRowsTest = LibraryFolderTest;

// Builds a refill input from the path, the file name with its extension, and the size in bytes.
// fs::file_size throws if the file is missing, so each caller creates the file first.
LibraryRow Read(const fs::path& file) {
    return ReadRefillRow({file, file.filename().string(), fs::file_size(file)});
}

// The file has no stored "comments" yet, so this first read probes it. The title and author fall
// back to "Unnamed media file", and the date is formatted from the numeric file name.
TEST_F(RefillRowsTest, FirstReadProbesAndStoresTheDescriptionLaterReadsUseIt) {
    const fs::path file = AddToVideos("landscape", "1400000000.mp4");
    const LibraryRow first = Read(file);
    EXPECT_EQ(first.title, "Unnamed media file");
    EXPECT_EQ(first.author, "Unnamed media file");
    EXPECT_EQ(first.duration, "00:00:04");
    EXPECT_EQ(first.resolution, "320x180");
    EXPECT_EQ(first.format, "MP4");
    EXPECT_EQ(first.date, FormatVideoDate(1400000000));
    EXPECT_EQ(first.size, FormatSizeMb(fs::file_size(file)));
    const std::string comments = ReadSummaryProperty(file, "comments");
    // Only the duration at the front of the stored text is checked.
    EXPECT_EQ(comments.substr(0, 13), "00:00:04.00, ");

    // The stored description is used without ffmpeg: a damaged file still shows it.
    WriteSummaryProperty(file, "00:02:10.44, h264, 1280x720", "comments");
    // After this the content cannot be probed, so the values below can only come from the stored
    // comments.
    std::ofstream(file, std::ios::trunc) << "garbage";
    const LibraryRow again = Read(file);
    // The duration column is cut to seconds, while full_duration keeps the stored hundredths.
    EXPECT_EQ(again.duration, "00:02:10");
    EXPECT_EQ(again.resolution, "1280x720");
    EXPECT_EQ(again.full_duration, "00:02:10.44");
}

// A failed probe gives "n/a" for every field, and that result is also stored in the file's
// properties. For this name, the date column holds the fixed text expected below, not a formatted
// date.
TEST_F(RefillRowsTest, AFileFfmpegCannotReadShowsNa) {
    const fs::path file = program_.Write("Videos/123.mp4", "not media");
    const LibraryRow row = Read(file);
    EXPECT_EQ(row.duration, "n/a");
    EXPECT_EQ(row.resolution, "n/a");
    EXPECT_EQ(row.date, "Video Ttutorial");
    EXPECT_EQ(ReadSummaryProperty(file, "comments"), "n/a, n/a, n/a");
}

// The content "x" is not media, yet the row gets a fixed title, duration and resolution. These
// therefore come from the name "003", and the same values are stored as comments.
TEST_F(RefillRowsTest, TutorialFilesGetTheirFixedTitleOnce) {
    const fs::path file = program_.Write("Videos/003.mp4", "x");
    const LibraryRow row = Read(file);
    EXPECT_EQ(row.title, "How to Convert Video & Audio Files between Different Formats?");
    EXPECT_EQ(row.duration, "00:01:18");
    EXPECT_EQ(row.resolution, "640x360");
    EXPECT_EQ(ReadSummaryProperty(file, "comments"), "00:01:18, MP4, 640x360");

    // A title written later wins over the fixed title on the next read.
    WriteSummaryProperty(file, "Renamed", "title");
    EXPECT_EQ(Read(file).title, "Renamed");
}

TEST_F(RefillRowsTest, OnlyTheExactDeletionMarkHidesARow) {
    const fs::path a = program_.Write("Videos/1400000001.mp4", "x");
    const fs::path b = program_.Write("Videos/1400000002.mp4", "x");
    // Comments are stored first so that reading these non-media files never needs a probe.
    for (const fs::path& f : {a, b}) WriteSummaryProperty(f, "n/a, n/a, n/a", "comments");
    MarkFileForDeletion(a);
    // The title contains the mark word but is not equal to the mark, so row b stays visible.
    WriteFileProperty(b, "title", "Clip InOrderToDelete");  // as another program could
    EXPECT_TRUE(Read(a).waiting_for_deletion);
    EXPECT_FALSE(Read(b).waiting_for_deletion);
}

}  // namespace
}  // namespace vz
