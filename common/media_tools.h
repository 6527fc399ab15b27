// The outside media tools: ffmpeg, ffprobe and yt-dlp (youtube-dl as fallback).
//
// Builders return argument vectors for vz::RunProcess / vz::ChildProcess; no shell ever sees
// them, so a path or address with quotes, '$', ';' or blanks arrives as one argument. ffmpeg
// always gets "-nostdin"; a page address given to yt-dlp always follows "--"; a relative path
// that would read as an option or a protocol ("-x.mp4", "a:b.mp4") gets "./" in front.
// Parsers take what the tools printed (standard output and error together, as RunProcess gives
// it) and find the markers the program relies on.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

using ToolArgs = std::vector<std::string>;

// Command builders.

// A path as a tool argument: unchanged, except a relative path that starts with '-' or whose
// first component holds ':' gets "./" in front.
std::string ToolPathArgument(const std::filesystem::path& path);

// "ffmpeg -nostdin" followed by the arguments as given: the common start of every ffmpeg run
// (e.g. the stream copy of a finished download, which must not overwrite).
ToolArgs FfmpegCommand(const std::vector<std::string>& args);

// ffmpeg's own description of an input: ffmpeg -nostdin -i <media>. Read with ParseProbeOutput.
// It prints a tag's name as it stands, so a name holding line feeds can add lines of its choice:
// the library describes its files with FileProbeCommand.
ToolArgs ProbeCommand(const std::filesystem::path& media);

// The library's description of a file: ffprobe -v quiet -show_optional_fields always
// -show_format -show_streams -of json -i <media>. Read with ParseFileProbe.
ToolArgs FileProbeCommand(const std::filesystem::path& media);

// One frame of a video as a picture:
//   ffmpeg -nostdin [-ss <seek>] -i <media> -an -r 1 -vframes 1 <frame options> -y <output>
// with frame options such as {"-s", "160x90"} (thumbnail) or {"-vf", "crop=in_h"} (square frame).
ToolArgs FrameGrabCommand(std::optional<long long> seek_seconds, const std::filesystem::path& media,
                          const std::vector<std::string>& frame_options,
                          const std::filesystem::path& output);

// A picture scaled to an icon: ffmpeg -nostdin <reader> -i <image> -s <size> -update 1 -y
// <output>. The reader follows the picture's first bytes, read here: "-f ico" for a Windows icon,
// "-f gif" for a GIF picture, else "-f image2 -pattern_type none"; each takes both names as they
// stand (a "%" is no pattern) and none needs an extension.
ToolArgs ImageScaleCommand(const std::filesystem::path& image, std::string_view size,
                           const std::filesystem::path& output);

// Remux, convert, cut, metadata: ffmpeg -nostdin -y -i <input> <options> <output>; an empty
// output path adds nothing after the options (for runs that name their output in the options).
ToolArgs OverwriteCommand(const std::filesystem::path& input,
                          const std::vector<std::string>& options,
                          const std::filesystem::path& output);

// A time range: ffmpeg -nostdin -t <length> -ss <start> -y -i <input> <options> <output>.
ToolArgs RangeCommand(long long length_seconds, long long start_seconds,
                      const std::filesystem::path& input, const std::vector<std::string>& options,
                      const std::filesystem::path& output);

// The audio capture devices: ffmpeg -nostdin -hide_banner -sources pulse. Read with
// ParseAudioSources.
ToolArgs ListAudioSourcesCommand();

// The sound outputs: ffmpeg -nostdin -hide_banner -sinks pulse, the default marked '*'. Read
// with ParseAudioSources; the default output's monitor is its name + ".monitor".
ToolArgs ListAudioSinksCommand();

// Audio recording: ffmpeg -nostdin, then "-f pulse -i <source>" for each source in order, with
// several sources "-filter_complex amix=inputs=<n>" (one mixed stream), then -y <output>. ffmpeg
// writes until it is stopped (SIGINT lets it finish the file).
ToolArgs AudioRecordCommand(const std::vector<std::string>& sources,
                            const std::filesystem::path& output);

// Stream list: ffprobe -v quiet -show_optional_fields always -show_streams -of json -i <media>.
// JSON keeps a tag's line feeds inside its value. Read with ParseStreamList.
ToolArgs StreamListCommand(const std::filesystem::path& media);

// The program that resolves page addresses: "yt-dlp" when it is on PATH, else "youtube-dl" when
// that is, else "yt-dlp" (starting it then fails and the run gives no output).
std::string MediaAddressTool();

// Direct media address of a page: <tool> [-f <formats>] -g --no-playlist -- <page address>.
// An empty format list adds no "-f".
ToolArgs MediaAddressCommand(std::string_view format_list, std::string_view page_address);

// Runs a tool to its end (or until time_limit, zero for none) and returns all it printed;
// empty when it could not be started. on_chunk sees the output as it arrives.
std::string RunMediaTool(const ToolArgs& args,
                         std::chrono::milliseconds time_limit = std::chrono::milliseconds(0),
                         const std::function<void(std::string_view)>& on_chunk = {});

// Output parsers.

// What a probe says about a file, in the texts of ffmpeg's own description of it.
struct ProbeInfo {
    // Hours, minutes, seconds and hundredths ("00:00:47.12"), 11 characters at most; "n/a" when
    // the file has no known duration (a still picture, a live stream).
    std::string duration = "n/a";
    // Of the first video stream that is no attached picture (cover art): the codec as ffmpeg
    // names it ("h264 (High) (avc1 / 0x31637661)") and the frame size as "WxH". Both "n/a"
    // without a video stream.
    std::string codec = "n/a";
    std::string resolution = "n/a";
};

// From ffmpeg's own description (ProbeCommand, or any ffmpeg run's start): the 11 characters
// after the first "Duration: " line's marker, and the first "Stream #" line holding "Video: "
// (the frame size taken from the token of the form "WxH", so a "yuv420p(tv, bt709)" piece cannot
// displace it; codec and size are "" when that line has no end).
ProbeInfo ParseProbeOutput(std::string_view output);

// From ffprobe's JSON answer (FileProbeCommand). Only ffprobe's fields count, never a tag. A
// video stream without a codec name or a frame size gives "n/a" for it; an answer that is no
// such JSON (nothing printed, broken, cut off) gives the "n/a" description.
ProbeInfo ParseFileProbe(std::string_view output);

// ffprobe's JSON stream list (StreamListCommand): one map per stream, under the names of
// ffprobe's own key=value listing: each field's value as text (numbers in decimal, "N/A" where
// ffprobe knows none), the tags as "TAG:<name>" and the disposition as "DISPOSITION:<name>";
// lists such as side data are left out. Empty when the answer is no such JSON (nothing printed,
// broken, cut off, no stream list).
std::vector<std::map<std::string, std::string>> ParseStreamList(std::string_view output);

// The resolver's answer: the first line that is an http: or https: address (blanks and the
// line end trimmed); "" when there is none.
std::string ParseMediaAddress(std::string_view output);
// True when the resolver reported a failure ("ERROR:").
bool HasResolverError(std::string_view output);

// True when ffmpeg reported that its filter could not be set up (a crop larger than the
// picture): "Error opening filters!" or, from ffmpeg 5 on, "Error reinitializing filters!".
bool CropFilterFailed(std::string_view output);

// One capture source of "ffmpeg -sources pulse" (or one output of "-sinks pulse"):
// "* name [description] (types)", '*' marking the default.
struct AudioSource {
    std::string name;
    std::string description;
    bool is_default = false;
};
std::vector<AudioSource> ParseAudioSources(std::string_view output);

// Library pictures.

// Where a frame is taken from: nullopt (no seek) for the duration "n/a"; a quarter of the
// duration ("HH:MM:SS...", whole seconds) when the base name reads as a decimal number of 1000
// or more (library files named by their time); 1 second otherwise.
std::optional<long long> FrameSeekSeconds(std::string_view base_name, std::string_view duration);

// Time each picture run may take before it is stopped, so that a file that makes ffmpeg hang
// (a pipe named like a video) cannot block the library thread for good.
inline constexpr std::chrono::milliseconds kPictureTimeLimit{60000};

// The playlist thumbnail: one frame scaled to size ("160x90") into output (a ".jpg"). True when
// the picture exists afterwards. A stale picture of that name is removed first.
bool GrabThumbnail(const std::filesystem::path& media, std::optional<long long> seek_seconds,
                   const std::filesystem::path& output, std::string_view size = "160x90");

// The square frame the icons are made from: one frame with "crop=in_h"; when ffmpeg reports that
// the filter failed (a portrait picture is narrower than it is high), again with "crop=in_w:in_w",
// a square as wide as the picture. True when the picture exists afterwards. A stale picture of that
// name is removed first.
bool GrabCroppedFrame(const std::filesystem::path& media, std::optional<long long> seek_seconds,
                      const std::filesystem::path& output);

// The pictures of a library file: the thumbnail, the square frame and its two icons.
struct LibraryPictureFiles {
    std::filesystem::path thumbnail;   // ".jpg", 160x90
    std::filesystem::path screen;      // ".bmp", the square frame
    std::filesystem::path small_icon;  // ".bmp", 16x16; empty: not made here
    std::filesystem::path large_icon;  // ".bmp", 32x32
};

// All of them from one ffmpeg run that decodes the frame once, with one output each, byte for
// byte as GrabThumbnail, GrabCroppedFrame and MakeIcon (from the square frame) make them one at
// a time: every output takes the same frame with the same options; the square is cropped to the
// shorter side ("crop=in_h" on a landscape picture, "crop=in_w:in_w" on a portrait one), and the
// icons are scaled from the square frame in the square picture's pixel format.
ToolArgs LibraryPicturesCommand(std::optional<long long> seek_seconds,
                                const std::filesystem::path& media,
                                const LibraryPictureFiles& pictures);

// Runs LibraryPicturesCommand after removing stale pictures of those names. True when the
// thumbnail exists afterwards.
bool MakeLibraryPictures(const std::filesystem::path& media, std::optional<long long> seek_seconds,
                         const LibraryPictureFiles& pictures);

// An icon: the picture scaled to size ("32x32", "16x16"). True when the icon exists afterwards.
bool MakeIcon(const std::filesystem::path& image, std::string_view size,
              const std::filesystem::path& output);

}  // namespace vz
