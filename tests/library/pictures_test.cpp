// Thumbnails, cropped frames, icons and playlist entries made by the real ffmpeg.
#include <gtest/gtest.h>

#include <chrono>

#include "library/library_files.h"
#include "library/library_rows.h"
#include "library/playlist_file.h"
#include "library/thumbnails.h"
#include "shell/common/summary_properties.h"
#include "tests/library/library_fixture.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

using PicturesTest = LibraryFolderTest;

TEST_F(PicturesTest, ThumbnailFrameAndEntryForLandscapeAndPortrait) {
    int reloads = 0;
    SetScrollerReloadHook([&] { ++reloads; });
    const fs::path wide = AddToVideos("landscape", "1400000001.mp4");
    const fs::path tall = AddToVideos("portrait", "1400000002.mp4");

    MakeThumbnails(wide, "1400000001", "00:00:04.00");
    MakeThumbnails(tall, "1400000002", "00:00:04.00");
    EXPECT_EQ(FrameSize(Program("160x90/1400000001.jpg")), "160x90");
    EXPECT_EQ(FrameSize(Program("160x90/1400000002.jpg")), "160x90");
    EXPECT_EQ(FrameSize(Program("Screens/1400000001.bmp")), "180x180");
    // crop=in_h fails on a portrait picture; the retry crops a square as wide as the picture.
    EXPECT_EQ(FrameSize(Program("Screens/1400000002.bmp")), "180x180");

    const auto entries = ReadPlaylist(PlaylistFilePath());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].video, "1400000002.mp4");
    EXPECT_EQ(entries[0].image, "160x90/1400000002.jpg");
    EXPECT_EQ(entries[0].duration, "00:00:04");
    EXPECT_EQ(entries[1].video, "1400000001.mp4");

    RunPostedTasks();
    EXPECT_EQ(reloads, 1);  // the second reload was asked for while the first was pending
    SetScrollerReloadHook(nullptr);
}

TEST_F(PicturesTest, APlaylistThatDoesNotLoadStartsAgainFromTheLibrary) {
    const fs::path a = AddToVideos("landscape", "1400000001.mp4");
    const fs::path b = AddToVideos("landscape", "1400000002.mp4");
    const fs::path sound = AddToVideos("audio", "1400000004.wav");
    MakeThumbnails(a, "1400000001", "00:00:04.00");
    MakeThumbnails(b, "1400000002", "00:00:04.00");
    fs::last_write_time(b, fs::last_write_time(a) + std::chrono::hours(1));  // b is newer
    program_.Write("videos.xml", "<slideshow><photo image=\"160x90/14");     // cut off
    program_.Write("160x90/1400000004.jpg", "a thumbnail left of an audio file");

    const fs::path c = AddToVideos("portrait", "1400000003.mp4");
    MakeThumbnails(c, "1400000003", "00:00:04.00");
    const auto entries = ReadPlaylist(PlaylistFilePath());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].video, "1400000003.mp4");
    EXPECT_EQ(entries[0].duration, "00:00:04");
    EXPECT_EQ(entries[1].video, "1400000002.mp4");  // newest first, durations unknown
    EXPECT_EQ(entries[1].image, "160x90/1400000002.jpg");
    EXPECT_EQ(entries[1].duration, "n/a");
    EXPECT_EQ(entries[2].video, "1400000001.mp4");
    (void)sound;
    RunPostedTasks();
}

TEST_F(PicturesTest, NoThumbnailNoEntryNoReload) {
    int reloads = 0;
    SetScrollerReloadHook([&] { ++reloads; });
    const fs::path broken = program_.Write("Videos/1400000003.mp4", "not a video at all");
    MakeThumbnails(broken, "1400000003", "n/a");
    EXPECT_FALSE(fs::exists(Program("160x90/1400000003.jpg")));
    EXPECT_FALSE(fs::exists(Program("Screens/1400000003.bmp")));
    EXPECT_TRUE(ReadPlaylist(PlaylistFilePath()).empty());
    RunPostedTasks();
    EXPECT_EQ(reloads, 0);
    SetScrollerReloadHook(nullptr);
}

TEST_F(PicturesTest, InsertedFileGetsEveryPictureAndItsDescription) {
    const fs::path file = AddToVideos("portrait", "1400000004.mp4");
    WriteSummaryProperty(file, "My clip", "title");
    WriteSummaryProperty(file, "http://127.0.0.1/page", "author");

    const LibraryRow row = PrepareInsertedFile(file, "DefaultVideo", 0);
    EXPECT_EQ(row.title, "My clip");
    EXPECT_EQ(row.author, "http://127.0.0.1/page");
    EXPECT_EQ(row.duration, "00:00:04");
    EXPECT_EQ(row.resolution, "180x320");
    EXPECT_EQ(row.format, "MP4");
    EXPECT_EQ(row.date, FormatVideoDate(1400000004));
    EXPECT_EQ(ReadSummaryProperty(file, "comments").substr(0, 13), "00:00:04.00, ");
    EXPECT_EQ(FrameSize(Program("32x32/1400000004.bmp")), "32x32");
    EXPECT_EQ(FrameSize(Program("16x16/1400000004.bmp")), "16x16");
    EXPECT_EQ(FrameSize(Program("160x90/1400000004.jpg")), "160x90");
    ASSERT_EQ(ReadPlaylist(PlaylistFilePath()).size(), 1u);
}

TEST_F(PicturesTest, FaviconNameFromOutsideStaysInsideFavIcons) {
    const fs::path file = AddToVideos("landscape", "1400000005.mp4");
    // A host name like ".." or one with a slash must not make ffmpeg read outside FavIcons.
    program_.Write("secret.png", "");
    for (const char* favicon : {"..", "../secret.png", "", "."}) {
        fs::remove(Program("16x16/1400000005.bmp"));
        PrepareInsertedFile(file, favicon, 0);
        EXPECT_EQ(FrameSize(Program("16x16/1400000005.bmp")), "16x16") << favicon;
    }
}

TEST_F(PicturesTest, RefillMakesPicturesOnceAndNoneForAudio) {
    const fs::path video = AddToVideos("landscape", "1400000006.mp4");
    const fs::path audio = AddToVideos("audio", "1400000007.WAV");

    LibraryRow row = ReadRefillRow({video, "1400000006.mp4", fs::file_size(video)});
    MakeRefillImages(row);
    EXPECT_TRUE(fs::exists(Program("32x32/1400000006.bmp")));
    EXPECT_TRUE(fs::exists(Program("16x16/1400000006.bmp")));

    // With the thumbnail present nothing is made again, even with the icons gone.
    fs::remove(Program("32x32/1400000006.bmp"));
    MakeRefillImages(row);
    EXPECT_FALSE(fs::exists(Program("32x32/1400000006.bmp")));

    LibraryRow sound = ReadRefillRow({audio, "1400000007.WAV", fs::file_size(audio)});
    MakeRefillImages(sound);
    EXPECT_FALSE(fs::exists(Program("160x90/1400000007.jpg")));
    EXPECT_FALSE(fs::exists(Program("Screens/1400000007.bmp")));
    EXPECT_EQ(ReadPlaylist(PlaylistFilePath()).size(), 1u);
}

TEST_F(PicturesTest, DeleteRemovesTheFilesPicturesAndOnlyItsEntries) {
    for (const char* base : {"1400000008", "11400000008"}) {
        const fs::path file = AddToVideos("landscape", std::string(base) + ".mp4");
        PrepareInsertedFile(file, "DefaultVideo", 0);
    }
    PlaylistAddFront(PlaylistFilePath(),
                     {"160x90/1400000008.jpg", "1400000008.mp4", "n/a"});  // a second entry
    ASSERT_EQ(ReadPlaylist(PlaylistFilePath()).size(), 3u);

    DeleteVideoThumbnails(Program("Videos/1400000008.mp4"));
    for (const char* gone :
         {"16x16/1400000008.bmp", "32x32/1400000008.bmp", "160x90/1400000008.jpg"})
        EXPECT_FALSE(fs::exists(Program(gone))) << gone;
    EXPECT_TRUE(fs::exists(Program("Screens/1400000008.bmp")));  // cleared at the next start
    for (const char* kept :
         {"16x16/11400000008.bmp", "32x32/11400000008.bmp", "160x90/11400000008.jpg"})
        EXPECT_TRUE(fs::exists(Program(kept))) << kept;
    const auto entries = ReadPlaylist(PlaylistFilePath());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].video, "11400000008.mp4");
}

}  // namespace
}  // namespace vz
