// The download machinery's rules as pure functions: which probed media is taken and how it is
// split, the byte range of each part, what a part reply must say before its bytes may be kept,
// the queue row's progress text, and the small texts that naming and building derive from a
// record. Nothing here touches the network, the file system or the queue; any thread may call.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_types.h"

namespace vz {

struct VideoFile;

// The probe asks for everything from this byte on ("Range: bytes=10-").
inline constexpr std::uint64_t kProbeRangeStart = 10;
inline constexpr std::string_view kProbeRangeHeader = "bytes=10-";
// Media shorter than this is not worth a download (tracking pixels, thumbnails, ads).
inline constexpr std::int64_t kSmallestMediaLength = 50000;
// Extension of a fragment of a protected stream, which can only be recorded from the screen.
inline constexpr std::string_view kFragmentExtension = ".f4f";

// ".mp3" and ".m4a" exactly (case-sensitive).
bool IsAudioExtension(std::string_view extension);

// What the probe learned from the reply's head.
struct ProbeReply {
    int status = 0;
    std::optional<std::uint64_t> content_length;
    std::optional<ContentRange> content_range;
};

struct ProbeDecision {
    bool accept = false;             // start a download (before the duplicate test)
    std::int64_t total = 0;          // the whole media's length, 0 when unknown
    bool four_parts = false;         // download in four ranges
    bool copyright_balloon = false;  // tell the user a fragment can only be recorded
};

// The accept rules of a probe reply. 200: the length is the Content-Length. 206: the length is
// the Content-Range's total; when the reply names none, the Content-Length plus 10. Taken when
// the length is at least kSmallestMediaLength and the file is no ".f4f" fragment (which asks
// for the balloon). Four parts when the reply was a 206 whose Content-Range starts at byte 10,
// the length is below kLiveStreamLength, the accelerator is on and the file is not audio.
// The duplicate test (IsDuplicateLength) is the caller's, under the queue lock.
ProbeDecision DecideProbe(const ProbeReply& reply, std::string_view extension, bool accelerator);

// True when a record of the queue already carries this length and it is no live stream.
bool IsDuplicateLength(std::int64_t length, const std::vector<VideoFile>& records);

// Parts.

// Part 0 fetches the whole file; parts 1..4 the four ranges of c = total / 4:
// 0..c, c+1..2c, 2c+1..3c and 3c+1 to the end.
inline constexpr int kWholeFilePart = 0;
inline constexpr int kRangeParts = 4;

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    bool open_end = false;   // asked as "first-" (the last part); `last` is then total - 1
    std::uint64_t Length() const { return last - first + 1; }
    bool operator==(const ByteRange&) const = default;
};

// The range of part 1..4 of a file of `total` bytes (total >= 4). nullopt for part 0 and for
// a part number out of range.
std::optional<ByteRange> RangeOfPart(int part, std::uint64_t total);

// The Range value that asks for `range` from `have` bytes into it: "bytes=a-b", or "bytes=a-"
// for an open end.
std::string RangeHeaderValue(const ByteRange& range, std::uint64_t have = 0);

// The part file's name in the temporary folder: ID + "_" for part 0, ID + "_1" ... "_4".
std::string PartFileName(std::string_view id, int part);

// The file that parts 1..4 write into at their ranges' offsets, the whole length set aside when
// it is made: ID + "_1-4". Once every part is in, it is the joined file.
std::string RangePartsFileName(std::string_view id);

// Whether a reply's head lets its body be written into a part file that already holds `have`
// bytes of what it asked for.
enum class PartReplyCheck {
    kAppend,   // the reply continues the part file
    kRestart,  // a whole-file reply to a resumed request: start the file again from byte 0
    kRefuse,   // wrong status, another range, another length: never joined
};
// `range` is the part's range (nullopt for part 0); `total` the record's length (for part 0 of
// a live stream, any reply of status 200 continues the file).
PartReplyCheck CheckPartReply(int status, const std::optional<std::uint64_t>& content_length,
                              const std::optional<ContentRange>& content_range,
                              const std::optional<ByteRange>& range, std::uint64_t total,
                              std::uint64_t have);

// Progress.

// The queue row's progress text: "Live" for a live stream, else received x 100 / total (64-bit
// arithmetic, never above 100) and "%". "" when total is 0 or less.
std::string ProgressText(std::int64_t received, std::int64_t total);

// Naming and building.

// The video site's watch pages: a history entry holding this is fetched with the long time-out.
inline constexpr std::string_view kWatchPagePattern = "youtube.com/watch?";

// The naming history, split at "^", empty entries left out, in the order written (newest first).
std::vector<std::string> HistoryEntries(std::string_view history);

// The referer's last "/" and what follows it ("http://h/player/p.swf" gives "/p.swf"); "" when
// the referer holds no "/".
std::string RefererNeedle(std::string_view referer);

// How long a history entry's page may take: `plain` for an entry with none of "?", "&", "%",
// ";" or for a watch page, `other` for every other entry.
std::chrono::milliseconds HistoryFetchTimeout(std::string_view entry,
                                              std::chrono::milliseconds plain,
                                              std::chrono::milliseconds other);

// The favicon name handed to the library with a built file: the host of the page (http or
// https) when it has a path and a valid host name, else "DefaultAudio" for audio and
// "DefaultVideo" for everything else.
std::string LibraryIconName(std::string_view page_url, std::string_view extension);

// True when an ID or extension may become part of a file name in our folders: no "/", no NUL,
// not "." or "..". IDs are decimal numbers; this only guards against a damaged record.
bool IsSafeNamePiece(std::string_view piece);

}  // namespace vz
