// The title tag of a finished audio download (".mp3", ".m4a"), read from ffmpeg's metadata
// dump. The dump comes through ffmpeg's standard output into memory, so builds running at the
// same time never share a file.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// The value of the first "title=" line of the dump's global section (before any "[...]"
// section), with ffmetadata's backslash escapes undone. nullopt when there is none.
std::optional<std::string> TitleFromFfmetadata(std::string_view dump);

// Runs "ffmpeg -nostdin -i <file> -f ffmetadata -" and returns the title it finds; nullopt
// when ffmpeg cannot run, fails, or the file has no title. ffmpeg is looked for in
// search_first, then on PATH.
std::optional<std::string> ReadAudioTitle(
    const std::filesystem::path& file, const std::vector<std::filesystem::path>& search_first = {},
    std::chrono::milliseconds time_limit = std::chrono::milliseconds(60000));

}  // namespace vz
