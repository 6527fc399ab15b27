#include "common/media_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/process.h"

namespace vz {
namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || IsLineEnd(s.front()))) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || IsLineEnd(s.back()))) s.remove_suffix(1);
    return s;
}

// Lines split at CR and LF; empty lines are skipped.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsLineEnd(text[i])) {
            if (i > start) lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

// A decimal number at the start of the text as the platform's atoi reads it: leading blanks and
// a sign, digits up to the first non-digit, 0 without digits.
long long LeadingNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        if (value > 100000000000000000LL) break;  // far beyond any real number here
        value = value * 10 + (s[i] - '0');
    }
    return negative ? -value : value;
}

bool IsExecutable(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

bool IsOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        if (IsExecutable(std::filesystem::path(dir.empty() ? "." : std::string(dir)) / name))
            return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// "WxH" with W and H decimal, W not starting with 0 (which would be a hex number such as a
// codec tag "0x31637661").
bool IsFrameSize(std::string_view token) {
    const auto x = token.find('x');
    if (x == 0 || x == std::string_view::npos || x + 1 >= token.size()) return false;
    if (token[0] == '0') return false;
    for (size_t i = 0; i < token.size(); ++i)
        if (i != x && !IsDigit(token[i])) return false;
    return true;
}

bool PictureExists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && std::filesystem::file_size(p, ec) > 0 && !ec;
}

void RemoveStale(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

}  // namespace

// ---- Command builders -----------------------------------------------------------------------

std::string ToolPathArgument(const std::filesystem::path& path) {
    std::string s = path.string();
    if (s.empty() || s.front() == '/') return s;
    const std::string_view first = std::string_view(s).substr(0, s.find('/'));
    if (s.front() == '-' || first.find(':') != std::string_view::npos) return "./" + s;
    return s;
}

ToolArgs FfmpegCommand(const std::vector<std::string>& args) {
    ToolArgs out{"ffmpeg", "-nostdin"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

ToolArgs ProbeCommand(const std::filesystem::path& media) {
    return FfmpegCommand({"-i", ToolPathArgument(media)});
}

ToolArgs FrameGrabCommand(std::optional<long long> seek_seconds, const std::filesystem::path& media,
                          const std::vector<std::string>& frame_options,
                          const std::filesystem::path& output) {
    ToolArgs args;
    if (seek_seconds) args.insert(args.end(), {"-ss", std::to_string(*seek_seconds)});
    args.insert(args.end(), {"-i", ToolPathArgument(media), "-an", "-r", "1", "-vframes", "1"});
    args.insert(args.end(), frame_options.begin(), frame_options.end());
    // "-update 1": one picture under exactly this name; a "%" in it is no frame-number pattern.
    args.insert(args.end(), {"-update", "1", "-y", ToolPathArgument(output)});
    return FfmpegCommand(args);
}

ToolArgs ImageScaleCommand(const std::filesystem::path& image, std::string_view size,
                           const std::filesystem::path& output) {
    // Both pictures are named literally: a "%" in a name is no sequence pattern.
    return FfmpegCommand({"-f", "image2", "-pattern_type", "none", "-i", ToolPathArgument(image),
                          "-s", std::string(size), "-update", "1", "-y", ToolPathArgument(output)});
}

ToolArgs OverwriteCommand(const std::filesystem::path& input,
                          const std::vector<std::string>& options,
                          const std::filesystem::path& output) {
    ToolArgs args{"-y", "-i", ToolPathArgument(input)};
    args.insert(args.end(), options.begin(), options.end());
    if (!output.empty()) args.push_back(ToolPathArgument(output));
    return FfmpegCommand(args);
}

ToolArgs RangeCommand(long long length_seconds, long long start_seconds,
                      const std::filesystem::path& input, const std::vector<std::string>& options,
                      const std::filesystem::path& output) {
    ToolArgs args{"-t", std::to_string(length_seconds), "-ss", std::to_string(start_seconds), "-y",
                  "-i", ToolPathArgument(input)};
    args.insert(args.end(), options.begin(), options.end());
    if (!output.empty()) args.push_back(ToolPathArgument(output));
    return FfmpegCommand(args);
}

ToolArgs ListAudioSourcesCommand() { return FfmpegCommand({"-hide_banner", "-sources", "pulse"}); }

ToolArgs ListAudioSinksCommand() { return FfmpegCommand({"-hide_banner", "-sinks", "pulse"}); }

ToolArgs AudioRecordCommand(const std::vector<std::string>& sources,
                            const std::filesystem::path& output) {
    ToolArgs args;
    for (const auto& source : sources) args.insert(args.end(), {"-f", "pulse", "-i", source});
    // Without a mix ffmpeg would record the first input only.
    if (sources.size() > 1)
        args.insert(args.end(),
                    {"-filter_complex", "amix=inputs=" + std::to_string(sources.size())});
    args.insert(args.end(), {"-y", ToolPathArgument(output)});
    return FfmpegCommand(args);
}

ToolArgs StreamListCommand(const std::filesystem::path& media) {
    return {"ffprobe", "-show_streams", "-i", ToolPathArgument(media)};
}

std::string MediaAddressTool() {
    if (IsOnPath("yt-dlp")) return "yt-dlp";
    if (IsOnPath("youtube-dl")) return "youtube-dl";
    return "yt-dlp";
}

ToolArgs MediaAddressCommand(std::string_view format_list, std::string_view page_address) {
    ToolArgs args{MediaAddressTool()};
    if (!format_list.empty()) args.insert(args.end(), {"-f", std::string(format_list)});
    args.insert(args.end(), {"-g", "--no-playlist", "--", std::string(page_address)});
    return args;
}

std::string RunMediaTool(const ToolArgs& args, std::chrono::milliseconds time_limit,
                         const std::function<void(std::string_view)>& on_chunk) {
    if (args.empty()) return {};
    return RunProcess(ProcessSpec{args, {}, {}}, time_limit, on_chunk).output;
}

// ---- Output parsers -------------------------------------------------------------------------

ProbeInfo ParseProbeOutput(std::string_view output) {
    ProbeInfo info;
    bool have_duration = false, have_video = false;
    size_t start = 0;
    while (start < output.size() && !(have_duration && have_video)) {
        size_t end = start;
        while (end < output.size() && !IsLineEnd(output[end])) ++end;
        const bool line_ended = end < output.size();
        std::string_view line = output.substr(start, end - start);
        start = end + 1;

        std::string_view body = line;
        while (!body.empty() && IsBlank(body.front())) body.remove_prefix(1);

        constexpr std::string_view kDuration = "Duration: ";
        if (!have_duration && body.substr(0, kDuration.size()) == kDuration) {
            have_duration = true;
            std::string_view value = body.substr(kDuration.size());
            value = value.substr(0, value.find(','));
            value = Trim(value.substr(0, 11));
            if (!value.empty() && value.substr(0, 3) != "N/A") info.duration = std::string(value);
            continue;
        }
        constexpr std::string_view kVideo = "Video: ";
        const auto video = body.find(kVideo);
        // Cover art is a picture stream marked "(attached pic)", not the file's video.
        const bool cover = body.find("(attached pic)") != std::string_view::npos;
        if (!have_video && body.substr(0, 8) == "Stream #" && video != std::string_view::npos &&
            !cover) {
            have_video = true;
            info.codec.clear();
            info.resolution.clear();
            if (!line_ended) continue;  // a cut-off line gives neither
            std::string_view rest = body.substr(video + kVideo.size());
            const auto comma = rest.find(',');
            info.codec = std::string(Trim(rest.substr(0, comma)));
            if (comma == std::string_view::npos) continue;
            // The frame size is the first "WxH" token after the codec, wherever other pieces
            // (a pixel format with its own commas) put it.
            std::string_view tail = rest.substr(comma + 1);
            size_t i = 0;
            while (i < tail.size()) {
                while (i < tail.size() && (IsBlank(tail[i]) || tail[i] == ',')) ++i;
                size_t j = i;
                while (j < tail.size() && !IsBlank(tail[j]) && tail[j] != ',' && tail[j] != '[')
                    ++j;
                if (j > i && IsFrameSize(tail.substr(i, j - i))) {
                    info.resolution = std::string(tail.substr(i, j - i));
                    break;
                }
                i = j == i ? j + 1 : j;
            }
        }
    }
    return info;
}

std::vector<std::map<std::string, std::string>> ParseStreamBlocks(std::string_view output) {
    std::vector<std::map<std::string, std::string>> streams;
    std::optional<std::map<std::string, std::string>> current;
    for (std::string_view line : SplitLines(output)) {
        if (line == "[STREAM]") {
            current.emplace();
        } else if (line == "[/STREAM]") {
            if (current) streams.push_back(std::move(*current));
            current.reset();
        } else if (current) {
            const auto eq = line.find('=');
            if (eq != std::string_view::npos && eq > 0)
                (*current)[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
        }
    }
    return streams;
}

std::string ParseMediaAddress(std::string_view output) {
    for (std::string_view line : SplitLines(output)) {
        line = Trim(line);
        if (line.substr(0, 5) != "http:" && line.substr(0, 6) != "https:") continue;
        bool clean = true;
        for (char c : line)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) clean = false;
        if (clean) return std::string(line);
    }
    return {};
}

bool HasResolverError(std::string_view output) {
    return output.find("ERROR:") != std::string_view::npos;
}

bool CropFilterFailed(std::string_view output) {
    return output.find("Error opening filters!") != std::string_view::npos ||
           output.find("Error reinitializing filters!") != std::string_view::npos;
}

std::vector<AudioSource> ParseAudioSources(std::string_view output) {
    std::vector<AudioSource> sources;
    bool in_list = false;
    for (std::string_view line : SplitLines(output)) {
        if (!in_list) {
            in_list = line.find("Auto-detected sources for") != std::string_view::npos ||
                      line.find("Auto-detected sinks for") != std::string_view::npos;
            continue;
        }
        AudioSource source;
        if (line.substr(0, 2) == "* ") {
            source.is_default = true;
        } else if (line.substr(0, 2) != "  ") {
            break;  // the end of the list ("Cannot list sources: ..." and the like)
        }
        std::string_view rest = Trim(line.substr(2));
        const auto bracket = rest.find(" [");
        source.name = std::string(Trim(rest.substr(0, bracket)));
        if (bracket != std::string_view::npos) {
            const auto close = rest.rfind(']');
            if (close != std::string_view::npos && close > bracket + 2)
                source.description = std::string(rest.substr(bracket + 2, close - bracket - 2));
        }
        if (!source.name.empty()) sources.push_back(std::move(source));
    }
    return sources;
}

// ---- Library pictures -----------------------------------------------------------------------

std::optional<long long> FrameSeekSeconds(std::string_view base_name, std::string_view duration) {
    if (duration == "n/a") return std::nullopt;
    if (LeadingNumber(base_name) < 1000) return 1;
    const std::string_view d = duration.substr(0, 8);
    auto field = [&](size_t pos) { return pos < d.size() ? LeadingNumber(d.substr(pos, 2)) : 0; };
    return (field(0) * 3600 + field(3) * 60 + field(6)) / 4;
}

bool GrabThumbnail(const std::filesystem::path& media, std::optional<long long> seek_seconds,
                   const std::filesystem::path& output, std::string_view size) {
    RemoveStale(output);
    RunMediaTool(FrameGrabCommand(seek_seconds, media, {"-s", std::string(size)}, output),
                 kPictureTimeLimit);
    return PictureExists(output);
}

bool GrabCroppedFrame(const std::filesystem::path& media, std::optional<long long> seek_seconds,
                      const std::filesystem::path& output) {
    RemoveStale(output);
    const std::string printed = RunMediaTool(
        FrameGrabCommand(seek_seconds, media, {"-vf", "crop=in_h"}, output), kPictureTimeLimit);
    if (CropFilterFailed(printed)) {
        RemoveStale(output);
        RunMediaTool(FrameGrabCommand(seek_seconds, media, {"-vf", "crop=in_w:in_w"}, output),
                     kPictureTimeLimit);
    }
    return PictureExists(output);
}

bool MakeIcon(const std::filesystem::path& image, std::string_view size,
              const std::filesystem::path& output) {
    RemoveStale(output);
    RunMediaTool(ImageScaleCommand(image, size, output), kPictureTimeLimit);
    return PictureExists(output);
}

ToolArgs LibraryPicturesCommand(std::optional<long long> seek_seconds,
                                const std::filesystem::path& media,
                                const LibraryPictureFiles& pictures) {
    constexpr std::string_view kSquare = "crop='min(in_w,in_h)':'min(in_w,in_h)'";
    ToolArgs args;
    if (seek_seconds) args.insert(args.end(), {"-ss", std::to_string(*seek_seconds)});
    args.insert(args.end(), {"-i", ToolPathArgument(media)});
    // One frame per output, with FrameGrabCommand's options.
    auto output = [&](std::initializer_list<std::string> frame_options,
                      const std::filesystem::path& file) {
        args.insert(args.end(), {"-an", "-r", "1", "-vframes", "1"});
        args.insert(args.end(), frame_options);
        args.insert(args.end(), {"-update", "1", "-y", ToolPathArgument(file)});
    };
    output({"-s", "160x90"}, pictures.thumbnail);
    output({"-vf", std::string(kSquare)}, pictures.screen);
    // The icons: the square in the pixel format of its ".bmp", then scaled as MakeIcon does.
    const std::string square_bmp = std::string(kSquare) + ",format=bgr24";
    if (!pictures.small_icon.empty())
        output({"-vf", square_bmp, "-s", "16x16"}, pictures.small_icon);
    output({"-vf", square_bmp, "-s", "32x32"}, pictures.large_icon);
    return FfmpegCommand(args);
}

bool MakeLibraryPictures(const std::filesystem::path& media, std::optional<long long> seek_seconds,
                         const LibraryPictureFiles& pictures) {
    for (const auto* p :
         {&pictures.thumbnail, &pictures.screen, &pictures.small_icon, &pictures.large_icon})
        if (!p->empty()) RemoveStale(*p);
    RunMediaTool(LibraryPicturesCommand(seek_seconds, media, pictures), kPictureTimeLimit);
    return PictureExists(pictures.thumbnail);
}

}  // namespace vz
