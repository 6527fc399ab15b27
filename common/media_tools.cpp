#include "common/media_tools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/number_text.h"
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

// The first bytes of a regular file; nothing for another kind of file (a pipe would block).
std::string FileHead(const std::filesystem::path& p, size_t count) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string head(count, '\0');
    struct stat st {};
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, head.data(), count);
    ::close(fd);
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return head;
}

// ffmpeg's reader for a picture, each of which takes the name as it stands: Windows icons and
// GIF pictures have readers of their own; image2 without patterns reads the others (PNG, BMP,
// JPEG, WebP ...), which it tells apart by their content.
ToolArgs PictureReader(const std::filesystem::path& image) {
    const std::string head = FileHead(image, 6);
    if (head.substr(0, 4) == std::string_view("\0\0\1\0", 4)) return {"-f", "ico"};
    if (head == "GIF87a" || head == "GIF89a") return {"-f", "gif"};
    return {"-f", "image2", "-pattern_type", "none"};
}

// ffprobe's JSON answers.

// ffprobe's answer as JSON alone (quiet: its messages would share the answer's pipe), with every
// field its key=value listing has ("N/A" where it knows none).
ToolArgs FfprobeJsonCommand(std::initializer_list<const char*> sections,
                            const std::filesystem::path& media) {
    ToolArgs args{"ffprobe", "-v", "quiet", "-show_optional_fields", "always"};
    args.insert(args.end(), sections.begin(), sections.end());
    args.insert(args.end(), {"-of", "json", "-i", ToolPathArgument(media)});
    return args;
}

using Json = nlohmann::json;

// The whole answer, or a discarded value when it is no JSON (nothing printed, cut off, noise).
Json ParseJson(std::string_view text) {
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

// The named member of an object, or null for anything else.
const Json* Member(const Json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A plain value as ffprobe's own listing prints it: a text as it stands, a whole number in
// decimal; nothing for null, lists and objects.
std::optional<std::string> ScalarText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float()) return value.dump();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return std::nullopt;
}

std::optional<std::string> FieldText(const Json& object, const char* name) {
    const Json* value = Member(object, name);
    return value ? ScalarText(*value) : std::nullopt;
}

// The whole text as a number that fits, digits only (no sign, no blanks).
std::optional<long long> WholeNumber(std::string_view text, int base = 10) {
    long long value = 0;
    if (text.empty() || text.front() == '-') return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// ffprobe's duration in seconds ("130.440000") as ffmpeg's own description of the file prints it:
// hours, minutes, seconds and hundredths rounded to the nearest, of which the library keeps 11
// characters. "n/a" for "N/A" and for anything that is no such number.
std::string DurationText(std::string_view seconds_text) {
    const std::string_view whole = seconds_text.substr(0, seconds_text.find('.'));
    std::string_view fraction = whole.size() < seconds_text.size()
                                    ? seconds_text.substr(whole.size() + 1)
                                    : std::string_view();
    const std::optional<long long> seconds = WholeNumber(whole);
    if (!seconds) return "n/a";
    long long micros = 0;
    for (size_t i = 0; i < 6; ++i) {
        if (i < fraction.size() && !IsDigit(fraction[i])) return "n/a";
        micros = micros * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    for (size_t i = 6; i < fraction.size(); ++i)
        if (!IsDigit(fraction[i])) return "n/a";
    long long total = 0;
    if (__builtin_mul_overflow(*seconds, 1000000LL, &total) ||
        __builtin_add_overflow(total, micros, &total))
        return "n/a";
    if (total <= INT64_MAX - 5000) total += 5000;
    const long long s = total / 1000000;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", s / 3600, s / 60 % 60, s % 60,
                  total % 1000000 * 100 / 1000000);
    return std::string(text).substr(0, 11);
}

// The codec as ffmpeg's description names it: the codec, its profile when it has a name, and
// the container's tag with its number ("h264 (High) (avc1 / 0x31637661)"). "n/a" without a
// codec name.
std::string CodecText(const Json& stream) {
    const std::optional<std::string> name = FieldText(stream, "codec_name");
    if (!name || name->empty()) return "n/a";
    std::string text = *name;
    const std::optional<std::string> profile = FieldText(stream, "profile");
    // A profile without a name comes as its number, which ffmpeg's description leaves out.
    if (profile && !profile->empty() && *profile != "unknown" &&
        !WholeNumber(std::string_view(*profile).substr(profile->front() == '-' ? 1 : 0)))
        text += " (" + *profile + ")";
    const std::optional<std::string> tag = FieldText(stream, "codec_tag");
    const std::optional<std::string> tag_text = FieldText(stream, "codec_tag_string");
    if (tag && tag_text && tag->substr(0, 2) == "0x") {
        const std::optional<long long> number = WholeNumber(tag->substr(2), 16);
        if (number && *number > 0 && *number <= 0xFFFFFFFFLL) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04llX", *number);
            text += " (" + *tag_text + " / " + hex + ")";
        }
    }
    return text;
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

// Command builders.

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
    // Left to itself ffmpeg goes by the name too, whose "%" it may take for a pattern and whose
    // extension a site's icon lacks: the reader is chosen from the picture's first bytes.
    ToolArgs args = PictureReader(image);
    args.insert(args.end(), {"-i", ToolPathArgument(image), "-s", std::string(size), "-update", "1",
                             "-y", ToolPathArgument(output)});
    return FfmpegCommand(args);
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
    return FfprobeJsonCommand({"-show_streams"}, media);
}

ToolArgs FileProbeCommand(const std::filesystem::path& media) {
    return FfprobeJsonCommand({"-show_format", "-show_streams"}, media);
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

// Output parsers.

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

std::vector<std::map<std::string, std::string>> ParseStreamList(std::string_view output) {
    std::vector<std::map<std::string, std::string>> streams;
    const Json doc = ParseJson(output);
    const Json* list = Member(doc, "streams");
    if (!list || !list->is_array()) return streams;
    for (const Json& stream : *list) {
        if (!stream.is_object()) continue;
        std::map<std::string, std::string> fields;
        for (const auto& [key, value] : stream.items()) {
            if (value.is_object()) {
                const char* prefix = key == "tags"          ? "TAG:"
                                     : key == "disposition" ? "DISPOSITION:"
                                                            : nullptr;
                if (!prefix) continue;
                for (const auto& [name, inner] : value.items())
                    if (auto text = ScalarText(inner)) fields[prefix + name] = std::move(*text);
            } else if (auto text = ScalarText(value)) {
                fields[key] = std::move(*text);
            }
        }
        streams.push_back(std::move(fields));
    }
    return streams;
}

ProbeInfo ParseFileProbe(std::string_view output) {
    ProbeInfo info;
    const Json doc = ParseJson(output);
    if (const Json* format = Member(doc, "format"))
        if (const std::optional<std::string> duration = FieldText(*format, "duration"))
            info.duration = DurationText(*duration);
    const Json* streams = Member(doc, "streams");
    if (!streams || !streams->is_array()) return info;
    for (const Json& stream : *streams) {
        if (FieldText(stream, "codec_type") != "video") continue;
        // Cover art is a picture stream marked as attached, not the file's video.
        const Json* disposition = Member(stream, "disposition");
        if (disposition && FieldText(*disposition, "attached_pic") == "1") continue;
        info.codec = CodecText(stream);
        const auto width = FieldText(stream, "width"), height = FieldText(stream, "height");
        const auto w = width ? WholeNumber(*width) : std::nullopt;
        const auto h = height ? WholeNumber(*height) : std::nullopt;
        info.resolution =
            w && h && *w > 0 && *h > 0 ? std::to_string(*w) + "x" + std::to_string(*h) : "n/a";
        break;
    }
    return info;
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

// Library pictures.

std::optional<long long> FrameSeekSeconds(std::string_view base_name, std::string_view duration) {
    if (duration == "n/a") return std::nullopt;
    const std::optional<long long> number = ReadLeadingInteger(base_name);
    if (!number || *number < 1000) return 1;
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
