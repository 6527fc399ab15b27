/*
 * Reads the title tag of an audio file. ReadAudioTitle runs ffmpeg with its ffmetadata dump sent
 * to standard output. TitleFromFfmetadata then scans that text for the first title= line of the
 * global section, undoing backslash escapes and joining lines continued by a trailing backslash.
 */
#include "acquisition/audio_title.h"

#include "platform/process.h"

namespace vz {

std::optional<std::string> TitleFromFfmetadata(std::string_view dump) {
    constexpr std::string_view kKey = "title=";
    std::optional<std::string> title;
    bool continued = false;  // the previous line ended in an escaped line break
    while (!dump.empty()) {
        std::size_t eol = dump.find('\n');
        // substr with npos takes the rest, so a last line without a newline is still read.
        std::string_view line = dump.substr(0, eol);
        dump = eol == std::string_view::npos ? std::string_view() : dump.substr(eol + 1);
        // CRLF line endings are accepted.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!continued) {
            if (!line.empty() && line.front() == '[') break;  // the global section has ended
            // Only a line beginning with exactly "title=" in lower case counts; other keys are
            // skipped.
            if (line.substr(0, kKey.size()) != kKey) continue;
            line.remove_prefix(kKey.size());
            // "title=" alone thus gives an engaged empty string, not nullopt.
            title.emplace();
        }
        continued = false;
        // A backslash takes the next character literally, so a\=b gives a=b. A backslash that ends
        // the line becomes a space, and the next line is appended.
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\\') {
                *title += line[i];
            } else if (i + 1 < line.size()) {
                *title += line[++i];
            } else {
                continued = true;
                *title += ' ';
            }
        }
        // The title ends at the first line without a trailing backslash; a dump that ends
        // mid-continuation returns what was gathered.
        if (!continued) return title;
    }
    return title;
}

std::optional<std::string> ReadAudioTitle(const std::filesystem::path& file,
                                          const std::vector<std::filesystem::path>& search_first,
                                          std::chrono::milliseconds time_limit) {
    ProcessSpec spec;
    // "file:" keeps a name with a colon or a leading dash from being read as anything else.
    spec.argv = {"ffmpeg",     "-nostdin", "-hide_banner",          "-loglevel",
                 "quiet",      "-i",       "file:" + file.string(), "-f",
                 "ffmetadata", "-"};
    spec.search_first = search_first;
    ProcessResult result = RunProcess(spec, time_limit);
    // Failure to start, a time-out or a nonzero exit all give nullopt, the same as a file without
    // a title.
    if (!result.started || result.timed_out || result.exit_status != 0) return std::nullopt;
    return TitleFromFfmetadata(result.output);
}

}  // namespace vz
