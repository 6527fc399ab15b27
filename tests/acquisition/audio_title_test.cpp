/*
 * Checks how an audio file's title is read. First the parsing of ffmpeg's ffmetadata dump is
 * tested on fixed texts. Then ReadAudioTitle is run on short tone files that ffmpeg makes, three
 * of them read on separate threads at once.
 */
#include "acquisition/audio_title.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/process.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

TEST(AudioTitleTest, ReadsTheGlobalTitleLine) {
    struct Case {
        const char* dump;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {";FFMETADATA1\nartist=Band\ntitle=Song\nalbum=A\n", "Song"},
        {";FFMETADATA1\ntitle=Rock\\; Roll \\= Live \\\\ \\#1\n", "Rock; Roll = Live \\ #1"},
        {";FFMETADATA1\ntitle=Two\\\nLines\nalbum=x\n", "Two Lines"},
        {";FFMETADATA1\nsubtitle=Not this\ntitle=This\n", "This"},
        {";FFMETADATA1\ntitle=\n", ""},
        {";FFMETADATA1\nartist=Band\n[CHAPTER]\nTIMEBASE=1/1000\ntitle=Chapter 1\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TitleFromFfmetadata(c.dump), c.title) << c.dump;
    }
}

class AudioTitleFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name carries the process id, so test processes running side by side use
        // separate folders.
        folder = fs::temp_directory_path() / ("vz_audio_title_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A tenth of a second of tone with the given title tag (none when empty).
    fs::path Make(const std::string& name, const std::string& title) {
        fs::path out = folder / name;
        std::vector<std::string> argv = {
            "ffmpeg",    "-nostdin", "-y",
            "-loglevel", "error",    "-f",
            "lavfi",     "-i",       "sine=frequency=440:duration=0.1"};
        if (!title.empty()) {
            argv.push_back("-metadata");
            argv.push_back("title=" + title);
        }
        argv.push_back(out.string());
        ProcessSpec spec;
        spec.argv = argv;
        // The run's result is not checked here; the exists assertion in the test catches a file
        // that was not made.
        RunProcess(spec, std::chrono::milliseconds(30000));
        return out;
    }
    fs::path folder;
};

TEST_F(AudioTitleFileTest, EachBuildReadsItsOwnTitle) {
    fs::path mp3 = Make("a.mp3", "Rock; Roll = Live");
    fs::path m4a = Make("b.m4a", "\u041f\u0435\u0441\u043d\u044f");
    fs::path untitled = Make("c.mp3", "");
    ASSERT_TRUE(fs::exists(mp3) && fs::exists(m4a) && fs::exists(untitled));

    // Each thread writes only its own slot, and join orders those writes before the checks.
    std::optional<std::string> titles[3];
    fs::path files[3] = {mp3, m4a, untitled};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] { titles[i] = ReadAudioTitle(files[i]); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(titles[0], "Rock; Roll = Live");
    EXPECT_EQ(titles[1], "\u041f\u0435\u0441\u043d\u044f");
    // A file without a title tag gives nullopt, not an empty string.
    EXPECT_EQ(titles[2], std::nullopt);
    // Reading leaves no MetaFile.txt in the working directory.
    EXPECT_FALSE(fs::exists("MetaFile.txt"));
    EXPECT_EQ(ReadAudioTitle(folder / "missing.mp3"), std::nullopt);
}

}  // namespace
}  // namespace vz
