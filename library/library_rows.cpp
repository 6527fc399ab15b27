/*
 * Builds one media-list row for a file from its stored summary properties. When "comments" reads
 * exactly "Unnamed media file", the row is built from an ffprobe run instead, and that result is
 * written back so later reads skip the probe. ReadRefillRow serves refills and PrepareInsertedFile
 * serves a newly placed file; both share ProbeAndDescribe and the column formatters from
 * library_files.h. NeedsRefillPictures, MakeRefillPictures and MakeRefillImages decide on and make
 * the pictures, adding a playlist entry only after a new thumbnail. Probes and picture making run
 * outside programs and block.
 */
#include "library/library_rows.h"

#include <system_error>

#include "common/deletion_mark.h"
#include "common/globals.h"
#include "common/media_tools.h"
#include "common/summary_properties.h"
#include "library/thumbnails.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

// Strips only spaces, tabs, CR and LF at either end; an all-blank piece becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

constexpr std::string_view kUnnamed = "Unnamed media file";

}  // namespace

MediaDescription ParseComments(std::string_view comments) {
    // The fields start empty, not with the struct's "n/a", so a short text leaves its missing
    // pieces empty.
    MediaDescription d{"", "", ""};
    std::string* fields[] = {&d.duration, &d.codec, &d.resolution};
    for (std::string* field : fields) {
        const auto comma = comments.find(',');
        const std::string_view piece = comments.substr(0, comma);
        // The empty test comes before trimming: "5:00,,x" stops after "5:00", while "5:00, ,x"
        // gives an empty codec and goes on to "x". Pieces past the third are ignored.
        if (piece.empty()) break;
        *field = std::string(Trim(piece));
        if (comma == std::string_view::npos) break;
        comments.remove_prefix(comma + 1);
    }
    return d;
}

MediaDescription ProbeAndDescribe(const fs::path& file) {
    // The write's result is not checked: the probed description is returned either way.
    const ProbeInfo info = ParseFileProbe(RunMediaTool(FileProbeCommand(file), kPictureTimeLimit));
    WriteSummaryProperty(file, info.duration + ", " + info.codec + ", " + info.resolution,
                         "comments");
    return {info.duration, info.codec, info.resolution};
}

LibraryRow ReadRefillRow(const LibraryFile& file) {
    LibraryRow row;
    row.path = file.path;
    row.base = BaseNameOf(file.path);
    row.title = ReadSummaryProperty(file.path, "title");
    // Only a still-unnamed file with a tutorial name gets the fixed texts. They are written to the
    // file, so later refills read them like any other title.
    if (row.title == kUnnamed) {
        if (const auto tutorial = TutorialFor(file.name)) {
            WriteSummaryProperty(file.path, tutorial->title, "title");
            WriteSummaryProperty(file.path, tutorial->comments, "comments");
            row.title = tutorial->title;
        }
    }
    row.format = FormatColumnText(file.path);

    // This is read after the tutorial write, so a tutorial's fixed description is parsed and never
    // probed.
    const std::string comments = ReadSummaryProperty(file.path, "comments");
    const MediaDescription d =
        comments != kUnnamed ? ParseComments(comments) : ProbeAndDescribe(file.path);
    row.full_duration = d.duration;
    row.duration = DurationColumnText(d.duration);
    row.resolution = d.resolution;

    row.author = ReadSummaryProperty(file.path, "author");
    row.size = FormatSizeMb(file.size);
    // The date comes from the file name, not from file-system times.
    row.date = RefillDateText(file.name);
    // Rows with this title are dropped by the refill, not listed.
    row.waiting_for_deletion = row.title == kDeletionMark;
    return row;
}

bool NeedsRefillPictures(const LibraryRow& row) {
    if (IsAudioFile(row.path)) return false;
    std::error_code ec;
    // An error reading the thumbnail's existence counts as missing, so pictures are attempted.
    return !fs::exists(ImagePathsFor(g_strProgramFolder, row.base).thumbnail, ec);
}

bool MakeRefillPictures(const LibraryRow& row) {
    if (!NeedsRefillPictures(row)) return false;
    return MakeFilePictures(row.path, row.base, row.full_duration, nullptr);
}

void MakeRefillImages(const LibraryRow& row) {
    // The playlist entry follows only when a new thumbnail was made.
    if (MakeRefillPictures(row)) PutInPlaylist(row.path, row.base, row.full_duration);
}

LibraryRow PrepareInsertedFile(const fs::path& file, std::string_view favicon,
                               std::int64_t now_seconds) {
    LibraryRow row;
    row.path = file;
    row.base = BaseNameOf(file);
    row.title = ReadSummaryProperty(file, "title");
    row.author = ReadSummaryProperty(file, "author");
    row.date = InsertDateText(row.base, now_seconds);
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(file, ec);
    // When the size cannot be read, the size column stays empty.
    if (!ec) row.size = FormatSizeMb(bytes);
    row.format = FormatColumnText(file);

    const MediaDescription d = ProbeAndDescribe(file);
    row.full_duration = d.duration;
    row.duration = DurationColumnText(d.duration);
    row.resolution = d.resolution;

    // The favicon name comes from a web address: only a plain name inside FavIcons is used.
    std::string icon(favicon);
    // The name is appended under FavIcons, so names with '/', ".", ".." or nothing are refused.
    // For example, "a/b.ico" becomes "DefaultVideo".
    if (icon.empty() || icon == "." || icon == ".." || icon.find('/') != std::string::npos)
        icon = "DefaultVideo";
    const fs::path small_source = fs::path(g_strProgramFolder) / "FavIcons" / icon;
    if (MakeFilePictures(file, row.base, row.full_duration, &small_source))
        PutInPlaylist(file, row.base, row.full_duration);
    return row;
}

}  // namespace vz
