/*
 * Helpers for the library list: base names, the four image paths for a base, column texts for
 * date, size, format and duration, audio detection by extension, a listing of regular files sorted
 * by name, and a fixed table of tutorial titles.
 */
#include "library/library_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "common/ffmpeg_runner.h"
#include "common/number_text.h"
#include "platform/file_copy.h"

namespace vz {

namespace fs = std::filesystem;

std::string BaseNameOf(const fs::path& file) {
    std::string name = file.filename().string();
    // Only the last dot counts: "clip.part.mp4" gives "clip.part", and a name with no dot is kept
    // whole.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

LibraryImagePaths ImagePathsFor(const fs::path& program_folder, std::string_view base) {
    const std::string b(base);
    // Each base has its 16x16, 32x32 and Screens images as .bmp and its 160x90 image as .jpg under
    // the program folder.
    return {program_folder / "16x16" / (b + ".bmp"), program_folder / "32x32" / (b + ".bmp"),
            program_folder / "160x90" / (b + ".jpg"), program_folder / "Screens" / (b + ".bmp")};
}

std::string PlaylistImageName(std::string_view base) {
    return "160x90/" + std::string(base) + ".jpg";
}

// Text without a leading integer reads as 0.
std::int64_t ReadDecimal(std::string_view text) { return ReadLeadingInteger(text).value_or(0); }

std::string FormatVideoDate(std::int64_t seconds) {
    if (seconds < 0) return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    std::array<char, 128> buffer{};
    // strftime returns 0 when it fails, which gives an empty string.
    const std::size_t n = std::strftime(buffer.data(), buffer.size(), "%d.%m.%Y %H:%M", &local);
    return std::string(buffer.data(), n);
}

std::string RefillDateText(std::string_view file_name) {
    if (file_name.size() < 10) return "Video Ttutorial";
    // The first ten characters of the name are read as seconds.
    return FormatVideoDate(ReadDecimal(file_name.substr(0, 10)));
}

std::string InsertDateText(std::string_view base, std::int64_t now_seconds) {
    const std::int64_t number = ReadDecimal(base);
    // A leading number above 100000 counts as a time stamp; anything else, including no number,
    // uses now_seconds.
    return FormatVideoDate(number > 100000 ? number : now_seconds);
}

std::string FormatSizeMb(std::uint64_t bytes) {
    // 1572864 bytes are 1.5 MiB, which shows as "1.5 Mb".
    const float mib = static_cast<float>(static_cast<double>(bytes) / (1024.0 * 1024.0));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f Mb", static_cast<double>(mib));
    return buffer;
}

std::string FormatColumnText(const fs::path& file) {
    std::string name = file.filename().string();
    const auto dot = name.rfind('.');
    // A name with no dot or ending in a dot gives "UNKN"; "a.mp4" gives "MP4".
    if (dot == std::string::npos || dot + 1 == name.size()) return "UNKN";
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext;
}

std::string DurationColumnText(std::string_view duration) {
    if (duration.empty()) return "n/a";
    // Only the first eight characters are kept, e.g. "00:01:18.53" becomes "00:01:18".
    return std::string(duration.substr(0, 8));
}

bool IsAudioFile(const fs::path& file) {
    // The whole path is upper-cased so that the suffix test ignores case; "song.Mp3" counts as
    // audio.
    std::string path = file.string();
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    auto ends_with = [&](std::string_view ext) {
        return path.size() >= ext.size() &&
               path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
    };
    static constexpr std::string_view kAudio[] = {".MP2",  ".MP3",  ".M4A", ".M4R", ".AAC", ".AC3",
                                                  ".AIFF", ".FLAC", ".OGG", ".WAV", ".WMA", ".MID"};
    return std::any_of(std::begin(kAudio), std::end(kAudio), ends_with);
}

std::vector<LibraryFile> ListLibraryFiles(const fs::path& videos_folder) {
    std::vector<LibraryFile> files;
    std::error_code ec;
    fs::directory_iterator it(videos_folder, ec);
    // An unreadable folder gives an empty list; an error during the walk keeps what was found so
    // far.
    if (ec) return files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // status() asks the file system only (stat), so a FIFO or device is never opened.
        std::error_code status_ec;
        const fs::file_status status = it->status(status_ec);
        // status() follows links, so a link to a regular file is listed, and anything that cannot
        // be stat'ed is skipped.
        if (status_ec || !fs::is_regular_file(status)) continue;
        std::string name = it->path().filename().string();
        // Thumbs.db and the temporaries that copies and ffmpeg runs write before their rename.
        if (name == "Thumbs.db" || IsCopyTemporary(name) || IsPartialOutputName(name)) continue;
        std::error_code size_ec;
        const std::uintmax_t size = it->file_size(size_ec);
        // A size that cannot be read is listed as 0.
        files.push_back(
            {it->path(), std::move(name), size_ec ? 0 : static_cast<std::uint64_t>(size)});
    }
    // The names compare byte by byte, so upper-case names sort before lower-case ones.
    std::sort(files.begin(), files.end(),
              [](const LibraryFile& a, const LibraryFile& b) { return a.name < b.name; });
    return files;
}

std::optional<TutorialInfo> TutorialFor(std::string_view file_name) {
    struct Entry {
        std::string_view name;
        TutorialInfo info;
    };
    static constexpr Entry kTutorials[] = {
        {"000.mp4", {"Short Video Overview about Vezudidirez", "00:01:18, MP4, 640x360"}},
        {"001.mp4", {"How to Convert Video up to 90x Faster?", "00:01:03, MP4, 640x360"}},
        {"002.mp4", {"How to Extract Audio from Video?", "00:00:28, MP4, 640x360"}},
        {"003.mp4",
         {"How to Convert Video & Audio Files between Different Formats?",
          "00:01:18, MP4, 640x360"}},
        {"004.mp4", {"How to Record any Video from Screen?", "00:00:59, MP4, 640x360"}},
        {"005.mp4", {"How to Record any Audio from Speakers & Mic?", "00:00:47, MP4, 640x360"}},
        {"006.mp4", {"How to Download MP3 Music from Websites?", "00:00:26, MP4, 640x360"}},
        {"007.mp4",
         {"How to Download Video from Thousands of Websites in Automatic Mode?",
          "00:00:29, MP4, 640x360"}},
        {"008.mp4", {"How to Download Video from YouTube?", "00:00:47, MP4, 640x360"}},
    };
    // Only an exact, case-sensitive match of one of the nine names returns info: "000.mp4"
    // matches, "000.MP4" does not.
    for (const Entry& e : kTutorials)
        if (e.name == file_name) return e.info;
    return std::nullopt;
}

}  // namespace vz
