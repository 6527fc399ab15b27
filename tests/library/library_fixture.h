// A program folder of its own for each test (Videos, FavIcons with the shipped default icons,
// an empty "videos.xml"), with the folder globals pointing at it, and tiny clips made once per
// test binary by ffmpeg's lavfi sources.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/globals.h"
#include "common/media_tools.h"
#include "platform/main_thread.h"
#include "tests/support/temp_dir.h"

namespace vz {

class ClipCache {
  public:
    // "landscape" (320x180, 4 s, with sound), "portrait" (180x320, 4 s), "audio" (a WAV tone).
    static std::filesystem::path Get(const std::string& kind) {
        static testing::TempDir dir;  // removed at exit
        static std::map<std::string, std::filesystem::path> made;
        auto it = made.find(kind);
        if (it != made.end()) return it->second;
        std::filesystem::path clip;
        if (kind == "audio") {
            clip = dir.path() / "tone.wav";
            RunMediaTool(
                FfmpegCommand({"-f", "lavfi", "-i", "sine=duration=2", "-y", clip.string()}));
        } else {
            const std::string size = kind == "portrait" ? "180x320" : "320x180";
            clip = dir.path() / (kind + ".mp4");
            RunMediaTool(FfmpegCommand(
                {"-f",         "lavfi",   "-i",        "testsrc=size=" + size + ":rate=10",
                 "-f",         "lavfi",   "-i",        "sine",
                 "-t",         "4",       "-pix_fmt",  "yuv420p",
                 "-c:v",       "libx264", "-preset",   "ultrafast",
                 "-c:a",       "aac",     "-shortest", "-y",
                 clip.string()}));
        }
        EXPECT_TRUE(std::filesystem::exists(clip)) << "ffmpeg could not make " << clip;
        made[kind] = clip;
        return clip;
    }
};

class LibraryFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetFolderGlobals(program_.path().string());
        std::filesystem::create_directories(program_.path() / "Videos");
        const std::filesystem::path favicons = program_.path() / "FavIcons";
        std::filesystem::create_directories(favicons);
        for (const char* name : {"DefaultVideo", "DefaultAudio"})
            std::filesystem::copy_file(
                std::filesystem::path(VZ_TEST_SOURCE_DIR) / "data" / "FavIcons" / name,
                favicons / name);
        program_.Write("videos.xml", "<slideshow />");
        RunPostedTasks();
    }
    void TearDown() override { RunPostedTasks(); }

    // Copies a clip into Videos under the given file name.
    std::filesystem::path AddToVideos(const std::string& kind, const std::string& name) {
        const std::filesystem::path dst = program_.path() / "Videos" / name;
        std::filesystem::copy_file(ClipCache::Get(kind), dst);
        return dst;
    }
    std::filesystem::path Program(const std::string& relative) const {
        return program_.path() / relative;
    }
    // The frame size of a picture as ffmpeg reads it.
    static std::string FrameSize(const std::filesystem::path& picture) {
        return ParseProbeOutput(RunMediaTool(ProbeCommand(picture))).resolution;
    }

    testing::TempDir program_;
};

}  // namespace vz
