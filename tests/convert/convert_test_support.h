// Shared pieces of the converter tests: small profile files, lavfi clips made by the real ffmpeg,
// and ffprobe readings of the results.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/media_tools.h"
#include "convert/source_match.h"
#include "tests/support/temp_dir.h"

namespace vz::testing {

// The profiles file that ships with the program.
inline std::filesystem::path ShippedProfiles() {
    return std::filesystem::path(VZ_TEST_SOURCE_DIR) / "data" / "profiles.xml";
}

// A clip of `seconds` made by lavfi: testsrc at size and rate, a sine tone, H.264/AAC in mp4
// (other containers follow the file's extension with ffmpeg's default codecs).
inline std::filesystem::path MakeClip(const std::filesystem::path& file, double seconds = 1,
                                      const std::string& size = "320x240",
                                      const std::string& rate = "25") {
    std::vector<std::string> args = {"-f",       "lavfi",
                                     "-i",       "testsrc=size=" + size + ":rate=" + rate,
                                     "-f",       "lavfi",
                                     "-i",       "sine=frequency=440:sample_rate=44100",
                                     "-t",       std::to_string(seconds),
                                     "-pix_fmt", "yuv420p"};
    if (file.extension() == ".mp4")
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"});
    args.insert(args.end(), {"-y", file.string()});
    RunMediaTool(FfmpegCommand(args));
    EXPECT_TRUE(std::filesystem::exists(file)) << "ffmpeg could not make " << file;
    return file;
}

inline SourceParams Probe(const std::filesystem::path& file) { return ProbeSourceParams(file); }

}  // namespace vz::testing
