// Thumbnails, cropped frames, icons and playlist entries made by the real ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "common/summary_properties.h"
#include "library/library_files.h"
#include "library/library_rows.h"
#include "library/playlist_file.h"
#include "library/thumbnails.h"
#include "tests/library/library_fixture.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

using PicturesTest = LibraryFolderTest;

// Landscape and portrait clips both get a 160x90 thumbnail and a 180x180 square frame. Each new
// entry goes to the front of the playlist, so the clip made second is read back first.
TEST_F(PicturesTest, ThumbnailFrameAndEntryForLandscapeAndPortrait) {
    int reloads = 0;
    // The hook captures the local counter by reference, so it is cleared at the end of the test
    // before that counter goes out of scope.
    SetScrollerReloadHook([&] { ++reloads; });
    const fs::path wide = AddToVideos("landscape", "1400000001.mp4");
    const fs::path tall = AddToVideos("portrait", "1400000002.mp4");

    // The duration is passed with hundredths, and the playlist stores it cut to whole seconds:
    // "00:00:04.00" is read back as "00:00:04".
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

    // Reloads are only posted while the thumbnails are made; they run here, so the count is
    // checked after this call.
    RunPostedTasks();
    EXPECT_EQ(reloads, 1);  // the second reload was asked for while the first was pending
    SetScrollerReloadHook(nullptr);
}

// When the playlist file cannot be parsed, the next addition rebuilds it from the library. The old
// videos come newest first by write time, and their durations are written as "n/a". The new clip
// is added in front with its real duration. The audio file gets no entry even though a thumbnail
// file exists under its name.
TEST_F(PicturesTest, APlaylistThatDoesNotLoadStartsAgainFromTheLibrary) {
    const fs::path a = AddToVideos("landscape", "1400000001.mp4");
    const fs::path b = AddToVideos("landscape", "1400000002.mp4");
    const fs::path sound = AddToVideos("audio", "1400000004.wav");
    MakeThumbnails(a, "1400000001", "00:00:04.00");
    MakeThumbnails(b, "1400000002", "00:00:04.00");
    // Setting b an hour after a makes the write time, not the file name, decide that b comes
    // before a.
    fs::last_write_time(b, fs::last_write_time(a) + std::chrono::hours(1));  // b is newer
    // The XML stops in the middle of an attribute, so the playlist cannot be loaded.
    program_.Write("videos.xml", "<slideshow><photo image=\"160x90/14");     // cut off
    program_.Write("160x90/1400000004.jpg", "a thumbnail left of an audio file");

    // Adding this clip is what triggers the rebuild from the library.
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
    // Drains the reload posted by the addition so that no task is left for the next test.
    RunPostedTasks();
}

// A file that ffmpeg cannot decode, given the duration "n/a", leaves no picture, no playlist entry
// and no posted reload.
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

// Inserting a file reads its title and author from the summary properties. It probes the duration,
// resolution and format, takes the date from the number in the file name, and makes both icons,
// the thumbnail and one playlist entry.
TEST_F(PicturesTest, InsertedFileGetsEveryPictureAndItsDescription) {
    const fs::path file = AddToVideos("portrait", "1400000004.mp4");
    WriteSummaryProperty(file, "My clip", "title");
    WriteSummaryProperty(file, "http://127.0.0.1/page", "author");

    const LibraryRow row = PrepareInsertedFile(file, "DefaultVideo", 0);
    EXPECT_EQ(row.title, "My clip");
    EXPECT_EQ(row.author, "http://127.0.0.1/page");
    EXPECT_EQ(row.duration, "00:00:04");
    // The portrait clip is 180 wide and 320 high.
    EXPECT_EQ(row.resolution, "180x320");
    EXPECT_EQ(row.format, "MP4");
    EXPECT_EQ(row.date, FormatVideoDate(1400000004));
    // The comments property starts with the duration in hundredths followed by ", ". Only those
    // first 13 characters are checked.
    EXPECT_EQ(ReadSummaryProperty(file, "comments").substr(0, 13), "00:00:04.00, ");
    EXPECT_EQ(FrameSize(Program("32x32/1400000004.bmp")), "32x32");
    EXPECT_EQ(FrameSize(Program("16x16/1400000004.bmp")), "16x16");
    EXPECT_EQ(FrameSize(Program("160x90/1400000004.jpg")), "160x90");
    ASSERT_EQ(ReadPlaylist(PlaylistFilePath()).size(), 1u);
}

// Each of these favicon names still yields a 16x16 small icon. An empty secret.png is placed at
// the program root next to FavIcons.
TEST_F(PicturesTest, FaviconNameFromOutsideStaysInsideFavIcons) {
    const fs::path file = AddToVideos("landscape", "1400000005.mp4");
    // A host name like ".." or one with a slash must not make ffmpeg read outside FavIcons.
    program_.Write("secret.png", "");
    for (const char* favicon : {"..", "../secret.png", "", "."}) {
        // The icon is removed before each call so that a file left by the previous name cannot
        // satisfy the check.
        fs::remove(Program("16x16/1400000005.bmp"));
        PrepareInsertedFile(file, favicon, 0);
        EXPECT_EQ(FrameSize(Program("16x16/1400000005.bmp")), "16x16") << favicon;
    }
}

// Most sites send their icon in ICO format; it is kept as the site's name without extension.
TEST_F(PicturesTest, ASiteIconInIcoFormatBecomesTheRowsSmallIcon) {
    const fs::path file = AddToVideos("landscape", "1400000009.mp4");
    // ffmpeg writes a one-frame solid red 32x32 ICO under the site's name in FavIcons, with no
    // extension.
    RunMediaTool(FfmpegCommand({"-f", "lavfi", "-i", "color=c=red:s=32x32", "-frames:v", "1", "-f",
                                "ico", "-y", Program("FavIcons/www.example.org").string()}));
    ASSERT_TRUE(fs::exists(Program("FavIcons/www.example.org")));
    // The site's name is passed where inserted files otherwise get "DefaultVideo".
    PrepareInsertedFile(file, "www.example.org", 0);
    const fs::path small = Program("16x16/1400000009.bmp");
    ASSERT_EQ(FrameSize(small), "16x16");
    const fs::path raw = Program("small.rgb");
    // The BMP is converted to raw rgb24 so that its bytes can be read: 16 × 16 pixels × 3 bytes =
    // 768 bytes.
    RunMediaTool(FfmpegCommand(
        {"-i", small.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", raw.string()}));
    const std::string pixels = testing::ReadFile(raw);
    ASSERT_EQ(pixels.size(), 16u * 16u * 3u);
    // The site's red.
    EXPECT_GT(static_cast<unsigned char>(pixels[0]), 247);
    EXPECT_LT(static_cast<unsigned char>(pixels[1]), 8);
    EXPECT_LT(static_cast<unsigned char>(pixels[2]), 8);
}

// A refill makes the icons only while the video's thumbnail is missing. An audio file with an
// upper-case extension gets no pictures and no playlist entry.
TEST_F(PicturesTest, RefillMakesPicturesOnceAndNoneForAudio) {
    const fs::path video = AddToVideos("landscape", "1400000006.mp4");
    const fs::path audio = AddToVideos("audio", "1400000007.WAV");

    // A refill row is built from the path, the file name and the file size.
    LibraryRow row = ReadRefillRow({video, "1400000006.mp4", fs::file_size(video)});
    MakeRefillImages(row);
    EXPECT_TRUE(fs::exists(Program("32x32/1400000006.bmp")));
    EXPECT_TRUE(fs::exists(Program("16x16/1400000006.bmp")));

    // With the thumbnail present nothing is made again, even with the icons gone.
    fs::remove(Program("32x32/1400000006.bmp"));
    MakeRefillImages(row);
    EXPECT_FALSE(fs::exists(Program("32x32/1400000006.bmp")));

    // The single playlist entry checked below is the video's.
    LibraryRow sound = ReadRefillRow({audio, "1400000007.WAV", fs::file_size(audio)});
    MakeRefillImages(sound);
    EXPECT_FALSE(fs::exists(Program("160x90/1400000007.jpg")));
    EXPECT_FALSE(fs::exists(Program("Screens/1400000007.bmp")));
    EXPECT_EQ(ReadPlaylist(PlaylistFilePath()).size(), 1u);
}

// The two base names differ only by a leading 1, so one contains the other. Deleting the shorter
// one must not touch the longer one's files or entry.
TEST_F(PicturesTest, DeleteRemovesTheFilesPicturesAndOnlyItsEntries) {
    for (const char* base : {"1400000008", "11400000008"}) {
        const fs::path file = AddToVideos("landscape", std::string(base) + ".mp4");
        PrepareInsertedFile(file, "DefaultVideo", 0);
    }
    // Adds a duplicate entry for the file to be deleted, so the delete has to remove every
    // matching entry.
    PlaylistAddFront(PlaylistFilePath(),
                     {"160x90/1400000008.jpg", "1400000008.mp4", "n/a"});  // a second entry
    // Two entries come from the inserted files and one from the duplicate.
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

// The one run that makes every picture gives the same bytes as one command per picture: the
// thumbnail, the frame cropped with "crop=in_h" (with "crop=in_w:in_w" after that failed) and the
// icons scaled from the cropped frame's file; files with no picture get none either way.
TEST_F(PicturesTest, OneRunMakesThePicturesOfOneCommandEach) {
    // Stream copy with rotate=90 metadata keeps the coded frames landscape but marks them for
    // portrait display.
    const fs::path rotated = Program("rotated.mp4");  // a landscape stream shown as portrait
    RunMediaTool(FfmpegCommand({"-i", ClipCache::Get("landscape").string(), "-c", "copy",
                                "-metadata:s:v:0", "rotate=90", "-y", rotated.string()}));
    ASSERT_TRUE(fs::exists(rotated));
    const struct {
        const char* what;
        fs::path media;
        bool pictures;
    } cases[] = {
        {"landscape", ClipCache::Get("landscape"), true},
        {"portrait", ClipCache::Get("portrait"), true},
        {"rotated", rotated, true},
        {"audio only", program_.Write("sound.mp4", testing::ReadFile(ClipCache::Get("audio"))),
         false},
        {"broken", program_.Write("broken.mp4", "not a video at all"), false},
        {"empty", program_.Write("empty.mp4", ""), false},
    };
    // A missing file reads as "(none)". Two absent outputs compare equal, and an absent output
    // never equals a written one.
    auto bytes = [](const fs::path& p) { return fs::exists(p) ? testing::ReadFile(p) : "(none)"; };
    for (const auto& c : cases) {
        // Each case runs once from the start and once with a one-second seek.
        for (const std::optional<long long> seek : {std::optional<long long>(), {1LL}}) {
            SCOPED_TRACE(std::string(c.what) + (seek ? " from 1 s" : " from the start"));
            const LibraryPictureFiles one{Program("one/t.jpg"), Program("one/s.bmp"),
                                          Program("one/16.bmp"), Program("one/32.bmp")};
            const LibraryPictureFiles each{Program("each/t.jpg"), Program("each/s.bmp"),
                                           Program("each/16.bmp"), Program("each/32.bmp")};
            // Both output folders are removed at the end of each pass, so an earlier pass's files
            // cannot make the comparison pass.
            fs::create_directories(Program("one"));
            fs::create_directories(Program("each"));
            const bool made = MakeLibraryPictures(c.media, seek, one);
            // The single run has to succeed exactly when grabbing the thumbnail on its own
            // succeeds.
            EXPECT_EQ(made, GrabThumbnail(c.media, seek, each.thumbnail));
            GrabCroppedFrame(c.media, seek, each.screen);
            // The icons are scaled from the cropped frame's file, as the single run does.
            MakeIcon(each.screen, "16x16", each.small_icon);
            MakeIcon(each.screen, "32x32", each.large_icon);
            EXPECT_EQ(made, c.pictures);
            EXPECT_TRUE(bytes(one.thumbnail) == bytes(each.thumbnail));
            EXPECT_TRUE(bytes(one.screen) == bytes(each.screen));
            EXPECT_TRUE(bytes(one.small_icon) == bytes(each.small_icon));
            EXPECT_TRUE(bytes(one.large_icon) == bytes(each.large_icon));
            fs::remove_all(Program("one"));
            fs::remove_all(Program("each"));
        }
    }
}

}  // namespace
}  // namespace vz
