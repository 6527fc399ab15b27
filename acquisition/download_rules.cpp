/*
 * Holds the downloader's rules: judging the probe reply, splitting a file into four ranges,
 * checking each part reply before its bytes are kept, progress text, history parsing, naming
 * time-outs and icon names. Each function takes what it needs as arguments and keeps no state of
 * its own.
 */
#include "acquisition/download_rules.h"

#include <algorithm>
#include <cstdint>

#include "acquisition/page_fetch.h"
#include "acquisition/video_queue.h"

namespace vz {

bool IsAudioExtension(std::string_view extension) {
    return extension == ".mp3" || extension == ".m4a";
}

ProbeDecision DecideProbe(const ProbeReply& reply, std::string_view extension, bool accelerator) {
    ProbeDecision d;
    // Any status but 200 or 206 returns the decision as initialised, as the length checks below
    // also do.
    if (reply.status != 200 && reply.status != 206) return d;

    // A 200 reply's length is its Content-Length, or 0 when that is absent, which then fails the
    // smallest-length check.
    std::uint64_t length = reply.content_length.value_or(0);
    bool ranges_honoured = false;
    if (reply.status == 206) {
        // The probe skipped the first 10 bytes; a Content-Range tells the whole length itself,
        // and only a reply that starts where we asked shows that ranges work.
        if (reply.content_range && reply.content_range->total) {
            // A total in Content-Range wins; otherwise the skipped kProbeRangeStart bytes are
            // added back to Content-Length.
            length = *reply.content_range->total;
        } else if (reply.content_length) {
            // With the skipped bytes the length must still fit.
            if (*reply.content_length > UINT64_MAX - kProbeRangeStart) return d;
            length = *reply.content_length + kProbeRangeStart;
        }
        // A 206 without a Content-Range starting at the asked offset still gets a length, but
        // never four parts.
        ranges_honoured = reply.content_range && reply.content_range->start == kProbeRangeStart;
    }
    // Lengths past what a signed 64-bit count holds are no media we can take.
    if (length > static_cast<std::uint64_t>(INT64_MAX)) return d;

    d.total = static_cast<std::int64_t>(length);
    d.accept = d.total >= kSmallestMediaLength;
    if (extension == kFragmentExtension) {
        d.accept = false;
        d.copyright_balloon = true;
    }
    // Four parts need all five conditions: accepted, ranges honoured, a length below the
    // live-stream mark, the accelerator on, and an extension that is not audio.
    d.four_parts = d.accept && ranges_honoured && d.total < kLiveStreamLength && accelerator &&
                   !IsAudioExtension(extension);
    return d;
}

bool IsDuplicateLength(std::int64_t length, const std::vector<VideoFile>& records) {
    // Live-stream lengths are never duplicates; any other length is a duplicate when a record has
    // exactly that byte count.
    if (length >= kLiveStreamLength) return false;
    return std::any_of(records.begin(), records.end(),
                       [&](const VideoFile& r) { return r.TotalBytes == length; });
}

std::optional<ByteRange> RangeOfPart(int part, std::uint64_t total) {
    if (part < 1 || part > kRangeParts || total < kRangeParts) return std::nullopt;
    // With total 1003, c = 250, and the parts are 0-250, 251-500, 501-750 and 751 to the open end
    // (byte 1002). The first part gets one byte more than c, and the last takes the remainder.
    const std::uint64_t c = total / 4;
    ByteRange r;
    switch (part) {
        case 1:
            r = {0, c, false};
            break;
        case 2:
            r = {c + 1, 2 * c, false};
            break;
        case 3:
            r = {2 * c + 1, 3 * c, false};
            break;
        default:
            r = {3 * c + 1, total - 1, true};
            break;
    }
    return r;
}

std::string RangeHeaderValue(const ByteRange& range, std::uint64_t have) {
    // have moves the start on for a resume: part 2 above with 100 bytes held asks for
    // bytes=351-500. The open last part omits its end.
    std::string value = "bytes=" + std::to_string(range.first + have) + "-";
    if (!range.open_end) value += std::to_string(range.last);
    return value;
}

std::string PartFileName(std::string_view id, int part) {
    std::string name(id);
    name += '_';
    // The whole-file part gives a bare "id_"; part 2 gives "id_2".
    if (part != kWholeFilePart) name += std::to_string(part);
    return name;
}

std::string RangePartsFileName(std::string_view id) { return std::string(id) + "_1-4"; }

PartReplyCheck CheckPartReply(int status, const std::optional<std::uint64_t>& content_length,
                              const std::optional<ContentRange>& content_range,
                              const std::optional<ByteRange>& range, std::uint64_t total,
                              std::uint64_t have) {
    // A 206 that carries exactly the bytes from `first` to `last` of a file of `total` bytes.
    auto exact_slice = [&](std::uint64_t first, std::uint64_t last) {
        // The reply must be a 206 whose Content-Range matches exactly, whose total (if sent)
        // matches, and whose Content-Length (if sent) equals the slice length.
        if (status != 206 || !content_range) return false;
        if (content_range->start != first || content_range->end != last) return false;
        if (content_range->total && *content_range->total != total) return false;
        return !content_length || *content_length == last - first + 1;
    };
    const bool live = total >= static_cast<std::uint64_t>(kLiveStreamLength);

    if (!range) {  // part 0: the whole file
        // A live stream's whole-file request is accepted only as a 200, and its bytes are always
        // appended.
        if (live) return status == 200 ? PartReplyCheck::kAppend : PartReplyCheck::kRefuse;
        if (total == 0 || have >= total) return PartReplyCheck::kRefuse;
        bool whole = status == 200 && (!content_length || *content_length == total);
        if (have == 0) return whole ? PartReplyCheck::kAppend : PartReplyCheck::kRefuse;
        // On a resume with total 1000 and 400 bytes held, Content-Range must read 400-999, and
        // Content-Length, if sent, 600. A full 200 instead means starting over; anything else is
        // refused.
        if (exact_slice(have, total - 1)) return PartReplyCheck::kAppend;
        return whole ? PartReplyCheck::kRestart : PartReplyCheck::kRefuse;
    }
    // For a range part, a part already complete or a range past the file's end is refused before
    // the reply is looked at.
    if (have >= range->Length() || range->last >= total) return PartReplyCheck::kRefuse;
    return exact_slice(range->first + have, range->last) ? PartReplyCheck::kAppend
                                                         : PartReplyCheck::kRefuse;
}

std::string ProgressText(std::int64_t received, std::int64_t total) {
    if (total <= 0) return {};
    if (total >= kLiveStreamLength) return "Live";
    // The clamp keeps an overshoot at 100%, so 1500 of 1000 shows 100%; 333 of 1000 truncates to
    // 33%.
    std::int64_t shown = std::clamp<std::int64_t>(received, 0, total);
    // received x 100 fits 64 bits for any length below kLiveStreamLength.
    return std::to_string(shown * 100 / total) + "%";
}

std::vector<std::string> HistoryEntries(std::string_view history) {
    std::vector<std::string> entries;
    while (!history.empty()) {
        // Entries are split on '^' and empty ones dropped: "a^^b^" gives a and b.
        std::size_t mark = history.find('^');
        std::string_view entry = history.substr(0, mark);
        if (!entry.empty()) entries.emplace_back(entry);
        if (mark == std::string_view::npos) break;
        history.remove_prefix(mark + 1);
    }
    return entries;
}

std::string RefererNeedle(std::string_view referer) {
    std::size_t slash = referer.rfind('/');
    if (slash == std::string_view::npos) return {};
    // The needle keeps its leading slash: "x/y/m.swf" gives "/m.swf", and a referer ending in a
    // slash gives just "/".
    return std::string(referer.substr(slash));
}

std::chrono::milliseconds HistoryFetchTimeout(std::string_view entry,
                                              std::chrono::milliseconds plain,
                                              std::chrono::milliseconds other) {
    // An entry is plain when it contains none of ? & % ;. Plain entries and watch pages get the
    // longer time-out.
    bool is_plain = entry.find_first_of("?&%;") == std::string_view::npos;
    if (is_plain || entry.find(kWatchPagePattern) != std::string_view::npos) return plain;
    return other;
}

std::string LibraryIconName(std::string_view page_url, std::string_view extension) {
    // A page with a favicon source is named after its host; otherwise the default icon is chosen
    // by extension.
    if (std::optional<FavIconSource> source = FavIconSourceOfPage(page_url)) return source->host;
    return IsAudioExtension(extension) ? "DefaultAudio" : "DefaultVideo";
}

bool IsSafeNamePiece(std::string_view piece) {
    // Rejects "." and "..", and any piece containing '/' or NUL; an empty piece is accepted.
    if (piece == "." || piece == "..") return false;
    return piece.find('/') == std::string_view::npos && piece.find('\0') == std::string_view::npos;
}

}  // namespace vz
