/*
 * Tests the playlist file functions on real files in a temporary folder: adding entries to the
 * front, reading them back, and removing entries by image name, including what happens with
 * missing or unreadable files. Each test writes its starting XML through the fixture's Xml helper,
 * then calls PlaylistAddFront, ReadPlaylist, PlaylistRemoveImage or PlaylistRemoveImages, and
 * checks the entries read back and sometimes the raw text or the file's inode. The tests set these
 * rules: new entries go first, at most kMaxPlaylistEntries photos are kept (100 here), durations
 * are cut to eight characters or read "n/a" when empty, names come back exactly as written, and
 * removal matches the whole image stem.
 */
#include "library/playlist_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

class PlaylistFileTest : public ::testing::Test {
  protected:
    // Writes the content as videos.xml in the test folder and returns its path, so every test
    // works on the same file name.
    fs::path Xml(std::string_view content) { return dir_.Write("videos.xml", content); }
    // The image is the base name with .jpg under "160x90/" and the video is the base name with
    // .mp4. The default duration has hundredths, which are expected to be dropped: "00:01:02.50"
    // reads back as "00:01:02".
    static PlaylistEntry Entry(const std::string& base,
                               const std::string& duration = "00:01:02.50") {
        return {"160x90/" + base + ".jpg", base + ".mp4", duration};
    }
    // Video names in file order, newest first.
    static std::vector<std::string> Videos(const fs::path& xml) {
        std::vector<std::string> names;
        for (const PlaylistEntry& e : ReadPlaylist(xml)) names.push_back(e.video);
        return names;
    }
    testing::TempDir dir_;
};

TEST_F(PlaylistFileTest, FirstEntryOfAnEmptySlideshow) {
    const fs::path xml = Xml("<slideshow />");
    ASSERT_TRUE(PlaylistAddFront(xml, Entry("1400000001")));
    const auto entries = ReadPlaylist(xml);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].image, "160x90/1400000001.jpg");
    EXPECT_EQ(entries[0].video, "1400000001.mp4");
    EXPECT_EQ(entries[0].duration, "00:01:02");
    EXPECT_NE(
        dir_.Read("videos.xml")
            .find(
                R"(<photo image="160x90/1400000001.jpg" video="1400000001.mp4">00:01:02</photo>)"),
        std::string::npos)
        << dir_.Read("videos.xml");
}

TEST_F(PlaylistFileTest, NewEntriesGoInFrontAndUnknownDurationReadsNa) {
    const fs::path xml = Xml("<slideshow />");
    ASSERT_TRUE(PlaylistAddFront(xml, Entry("1", "n/a")));
    ASSERT_TRUE(PlaylistAddFront(xml, Entry("2")));
    // An empty duration reads back as "n/a", just like an explicit "n/a". Entry 3 is first and
    // entry 1 is last.
    ASSERT_TRUE(PlaylistAddFront(xml, Entry("3", "")));
    EXPECT_EQ(Videos(xml), (std::vector<std::string>{"3.mp4", "2.mp4", "1.mp4"}));
    EXPECT_EQ(ReadPlaylist(xml)[2].duration, "n/a");
    EXPECT_EQ(ReadPlaylist(xml)[0].duration, "n/a");
}

TEST_F(PlaylistFileTest, AtMostOneHundredPhotosWhateverElseTheFileHolds) {
    std::string content = "<?xml version=\"1.0\"?><slideshow><!-- kept --><title>x</title>";
    for (int i = 100; i >= 1; --i)
        content += "<photo image=\"160x90/" + std::to_string(i) + ".jpg\" video=\"" +
                   std::to_string(i) + ".mp4\">n/a</photo>";
    content += "<other/><!-- last node is no photo --></slideshow>";
    const fs::path xml = Xml(content);

    // The file starts full, with photos listed from 100 down to 1. Adding 101 pushes out the last
    // one, "1.mp4", which leaves "2.mp4" at the end.
    ASSERT_TRUE(PlaylistAddFront(xml, Entry("101")));
    auto names = Videos(xml);
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "101.mp4");
    EXPECT_EQ(names.back(), "2.mp4");  // the oldest went

    // Only the root and its photos are written.
    const std::string text = dir_.Read("videos.xml");
    // The declaration, the comment, the title and the other non-photo child are all dropped by the
    // rewrite.
    for (const char* gone : {"<?xml", "<title>", "<other", "kept"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
}

TEST_F(PlaylistFileTest, WhatFollowsTheRootNeverMakesAFileThatWillNotLoad) {
    // The parser accepts text after the root; printed back as it was read, it would not load.
    const char* odd[] = {"<slideshow/>x</slideshow>", "<slideshow/>text after the root",
                         "<slideshow><photo image=\"160x90/1.jpg\" video=\"1.mp4\">n/a</photo>"
                         "</slideshow><!-- c -->tail<extra/>"};
    // Each case adds two entries and then removes "3". After every rewrite the file must still
    // parse, and the newest entry must be first.
    for (const char* content : odd) {
        SCOPED_TRACE(content);
        const fs::path xml = Xml(content);
        ASSERT_TRUE(PlaylistAddFront(xml, Entry("2")));
        ASSERT_TRUE(PlaylistAddFront(xml, Entry("3")));
        const auto names = Videos(xml);
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[0], "3.mp4");
        EXPECT_EQ(PlaylistRemoveImage(xml, "3"), 1);
        EXPECT_EQ(Videos(xml).front(), "2.mp4");
    }
}

TEST_F(PlaylistFileTest, ControlCharactersInNamesComeBackAsTheyWent) {
    const fs::path xml = Xml("<slideshow />");
    // Carriage returns, newlines and tabs in both names, including a "\r\n" pair.
    const PlaylistEntry e{"160x90/a\rb.jpg", "a\rb\nc\td\r\n.mp4", "00:00:05"};
    ASSERT_TRUE(PlaylistAddFront(xml, e));
    ASSERT_TRUE(PlaylistAddFront(xml, Entry("next")));  // the entry survives a rewrite too
    const auto entries = ReadPlaylist(xml);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], e);
    // A raw '\r' in XML text reads back as '\n', so the file holds none, yet the entry still
    // compares equal after two rewrites.
    EXPECT_EQ(dir_.Read("videos.xml").find('\r'), std::string::npos);
    EXPECT_EQ(PlaylistRemoveImage(xml, "a\rb"), 1);
}

// 130 photos named 0 to 129. Adding "new" keeps it plus the first 99 old ones, 0 to 98, so the cut
// trims the whole excess from the end, not just one entry.
TEST_F(PlaylistFileTest, AnOverfullFileIsCutBackToOneHundred) {
    std::string content = "<slideshow>";
    for (int i = 0; i < 130; ++i)
        content += "<photo image=\"160x90/" + std::to_string(i) + ".jpg\" video=\"" +
                   std::to_string(i) + ".mp4\">n/a</photo>";
    content += "</slideshow>";
    const fs::path xml = Xml(content);
    ASSERT_TRUE(PlaylistAddFront(xml, Entry("new")));
    const auto names = Videos(xml);
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names[0], "new.mp4");
    EXPECT_EQ(names[1], "0.mp4");
    EXPECT_EQ(names[99], "98.mp4");
}

TEST_F(PlaylistFileTest, DeleteMatchesTheImageNameExactly) {
    const fs::path xml =
        Xml("<slideshow>"
            "<photo image=\"160x90/1400000001.jpg\" video=\"1400000001.mp4\">n/a</photo>"
            "<photo image=\"160x90/11400000001.jpg\" video=\"11400000001.mp4\">n/a</photo>"
            "<photo image=\"160x90/140000000.jpg\" video=\"140000000.mp4\">n/a</photo>"
            "<photo video=\"no-image.mp4\">n/a</photo>"
            "<photo image=\"160x90\\1400000001.jpg\" video=\"1400000001.mp4\">n/a</photo>"
            "<photo image=\"160x90/1400000002.jpg\" video=\"1400000002.mp4\">n/a</photo>"
            "</slideshow>");
    // "1400000001" matches the "160x90/" entry and the backslash one. "11400000001" and
    // "140000000" differ as whole names, and the photo without an image attribute is kept.
    EXPECT_EQ(PlaylistRemoveImage(xml, "1400000001"), 2);  // both entries that name it, no others
    EXPECT_EQ(Videos(xml), (std::vector<std::string>{"11400000001.mp4", "140000000.mp4",
                                                     "no-image.mp4", "1400000002.mp4"}));
    // An empty name, the folder alone, or a name with its extension matches nothing.
    EXPECT_EQ(PlaylistRemoveImage(xml, ""), 0);
    EXPECT_EQ(PlaylistRemoveImage(xml, "160x90"), 0);
    EXPECT_EQ(PlaylistRemoveImage(xml, "1400000002.jpg"), 0);
    EXPECT_EQ(Videos(xml).size(), 4u);
}

// A delete of many files removes their entries in one rewrite, and leaves a file that holds none
// of them as it is: the same file, not written again.
TEST_F(PlaylistFileTest, ManyNamesGoInOneRewriteAndAFileWithoutThemIsNotWritten) {
    std::string content = "<slideshow>";
    for (int i = 0; i < 6; ++i)
        content += "<photo image=\"160x90/" + std::to_string(i) + ".jpg\" video=\"" +
                   std::to_string(i) + ".mp4\">n/a</photo>";
    const fs::path xml = Xml(content + "</slideshow>");
    // A rewrite that replaces the file gives it a new inode. The lambda returns 0 if stat fails.
    auto inode = [&] {
        struct stat st {};
        return ::stat(xml.c_str(), &st) == 0 ? st.st_ino : 0;
    };

    const auto before = inode();
    // None of these names is in the file, so it is not written: the inode and the bytes stay the
    // same.
    EXPECT_EQ(PlaylistRemoveImages(xml, {"7", "8", "", "60"}), 0);
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(dir_.Read("videos.xml"), content + "</slideshow>");

    // 1, 4 and 5 are present and 9 is not: three removed in a single replacement of the file.
    EXPECT_EQ(PlaylistRemoveImages(xml, {"1", "4", "9", "5"}), 3);
    EXPECT_NE(inode(), before);
    EXPECT_EQ(Videos(xml), (std::vector<std::string>{"0.mp4", "2.mp4", "3.mp4"}));
}

TEST_F(PlaylistFileTest, MissingOrBrokenFileIsStartedAfresh) {
    const fs::path missing = dir_.path() / "videos.xml";
    // Removing from a file that does not exist returns false and does not create it.
    EXPECT_FALSE(PlaylistRemoveImage(missing, "1"));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(ReadPlaylist(missing).empty());

    const auto library = [] {
        return std::vector<PlaylistEntry>{Entry("9", "n/a"), Entry("1", "n/a"), Entry("8", "n/a")};
    };
    // A truncated root, an empty file, the wrong root element and non-UTF-8 bytes are all
    // unreadable.
    for (const char* broken : {"<slideshow><photo>", "", "<playlist/>", "\xff\xfe garbage"}) {
        SCOPED_TRACE(broken);
        const fs::path xml = Xml(broken);
        EXPECT_FALSE(PlaylistRemoveImage(xml, "1"));  // nothing to remove from: left as it is
        EXPECT_EQ(dir_.Read("videos.xml"), broken);
        EXPECT_TRUE(ReadPlaylist(xml).empty());
        // An add starts a fresh slideshow from the library's files, the new entry first.
        ASSERT_TRUE(PlaylistAddFront(xml, Entry("1"), library));
        EXPECT_EQ(Videos(xml), (std::vector<std::string>{"1.mp4", "9.mp4", "8.mp4"}));
    }
    fs::remove(missing);
    ASSERT_TRUE(PlaylistAddFront(missing, Entry("1")));
    EXPECT_EQ(Videos(missing), (std::vector<std::string>{"1.mp4"}));
    // Only videos.xml is left in the folder: no temporary or backup file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(PlaylistFileTest, NonAsciiNamesRoundTripAsUtf8) {
    const fs::path xml = Xml("<slideshow />");
    PlaylistEntry e{"160x90/Видео & <1>.jpg", "Видео & <1>.mp4", "00:00:05.00"};
    ASSERT_TRUE(PlaylistAddFront(xml, e));
    const auto entries = ReadPlaylist(xml);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].video, e.video);
    EXPECT_EQ(PlaylistRemoveImage(xml, "Видео & <1>"), 1);
}

TEST_F(PlaylistFileTest, RandomTextsRoundTrip) {
    // Names and durations drawn from markup, white space, control and non-ASCII characters.
    const std::string pool[] = {"a",    "0",    " ",    "\t", "\r", "\n",    "\r\n",
                                "&",    "<",    ">",    "\"", "'",  "&amp;", "]]>",
                                "<!--", "\x01", "\x1f", "ж",  "😀",  "/",     "."};
    // A fixed seed makes every run draw the same texts.
    std::mt19937 random(12345);
    auto text = [&](int max_pieces) {
        std::string t;
        // Between 0 and max_pieces pieces, so empty names and durations occur too.
        const int n = static_cast<int>(random() % (max_pieces + 1));
        for (int i = 0; i < n; ++i) t += pool[random() % std::size(pool)];
        return t;
    };
    const fs::path xml = Xml("<slideshow />");
    std::vector<PlaylistEntry> added;
    for (int i = 0; i < 150; ++i) {
        PlaylistEntry e{text(6), text(6), text(4)};
        ASSERT_TRUE(PlaylistAddFront(xml, e)) << i;
        // The expected stored form: an empty duration becomes "n/a" and a longer one keeps its
        // first 8 bytes.
        e.duration = e.duration.empty() ? "n/a" : e.duration.substr(0, 8);
        // Inserted at the front to mirror the file's newest-first order.
        added.insert(added.begin(), e);
    }
    // Of the 150 added, only the newest kMaxPlaylistEntries stay in the file.
    added.resize(kMaxPlaylistEntries);
    EXPECT_EQ(ReadPlaylist(xml), added);
}

TEST_F(PlaylistFileTest, ConcurrentWritersLoseNoEntry) {
    const fs::path xml = Xml("<slideshow />");
    std::vector<std::thread> threads;
    // Four threads add 20 entries each. 80 is under the limit, so every add must survive; none may
    // overwrite another's concurrent read-and-rewrite.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) PlaylistAddFront(xml, Entry(std::to_string(t * 100 + i)));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(ReadPlaylist(xml).size(), 80u);
}

}  // namespace
}  // namespace vz
