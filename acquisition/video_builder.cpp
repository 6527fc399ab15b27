#include "acquisition/video_builder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <system_error>
#include <vector>

#include "acquisition/audio_title.h"
#include "acquisition/download_rules.h"
#include "acquisition/video_queue.h"
#include "common/file_helpers.h"
#include "common/media_tools.h"
#include "common/summary_properties.h"
#include "common/texts/ui_texts.h"
#include "platform/file_copy.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace vz {
namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool IsRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

void RemoveQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// Appends all of `in` to `out` at out's offset; in-kernel where the file system allows.
bool AppendFile(int out, int in) {
    bool kernel_copy = true;
    std::vector<char> buffer;
    while (true) {
        if (kernel_copy) {
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return false;
            kernel_copy = false;
            buffer.resize(1 << 20);
        }
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

std::uint64_t FileSize(const fs::path& p) {
    std::error_code ec;
    auto size = fs::file_size(p, ec);
    return ec ? 0 : size;
}

// Moves without ever replacing: 0 on success, else the errno of the failure.
int MoveNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing name as well.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// The library name to try after `name`: the next decimal number, or name + "_" + n.
std::string NextName(const std::string& id, int n) {
    long long value = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (ec == std::errc() && end == id.data() + id.size() && value >= 0 && value < (1LL << 62)) {
        return std::to_string(value + n);
    }
    return id + "_" + std::to_string(n);
}

bool IsOutOfRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

void RemovePartFiles(const fs::path& folder, const std::string& id) {
    RemoveQuietly(folder / PartFileName(id, kWholeFilePart));
    RemoveQuietly(folder / RangePartsFileName(id));
    for (int k = 1; k <= kRangeParts; ++k) RemoveQuietly(folder / PartFileName(id, k));
}

}  // namespace

bool JoinPartFiles(const fs::path& folder, const std::string& id, bool stopped, int* error) {
    const fs::path joined = folder / id;
    RemoveQuietly(joined);
    const fs::path whole = folder / PartFileName(id, kWholeFilePart);
    if (IsRegularFile(whole)) {
        std::error_code ec;
        fs::rename(whole, joined, ec);
        return !ec;
    }
    if (stopped) return false;
    // Range parts written in place: the file is whole once every part is in.
    const fs::path in_place = folder / RangePartsFileName(id);
    if (IsRegularFile(in_place)) {
        std::error_code ec;
        fs::rename(in_place, joined, ec);
        return !ec;
    }

    fs::path parts[kRangeParts];
    for (int k = 1; k <= kRangeParts; ++k) {
        parts[k - 1] = folder / PartFileName(id, k);
        if (!IsRegularFile(parts[k - 1])) return false;
    }
    // The later parts are appended to the first, which then becomes the joined file. A failure
    // cuts the first part back, so every part is as it was.
    Fd first(::open(parts[0].c_str(), O_WRONLY | O_CLOEXEC));
    if (first.fd < 0) return false;
    off_t first_size = ::lseek(first.fd, 0, SEEK_END);
    if (first_size < 0) return false;
    bool ok = true;
    for (int k = 1; k < kRangeParts && ok; ++k) {
        Fd in(::open(parts[k].c_str(), O_RDONLY | O_CLOEXEC));
        ok = in.fd >= 0 && AppendFile(first.fd, in.fd);
    }
    if (ok) {
        ok = ::close(first.fd) == 0;
        first.fd = -1;
    }
    if (!ok && error) *error = errno;
    if (!ok) {
        if (first.fd < 0) first.fd = ::open(parts[0].c_str(), O_WRONLY | O_CLOEXEC);
        if (first.fd >= 0 && ::ftruncate(first.fd, first_size) != 0) {
            // Nothing more to do: the first part keeps extra bytes, and no build uses it.
        }
        return false;
    }
    std::error_code ec;
    fs::rename(parts[0], joined, ec);
    if (ec) return false;
    for (int k = 1; k < kRangeParts; ++k) RemoveQuietly(parts[k]);
    return true;
}

fs::path MoveIntoLibrary(const DownloadContext& ctx, const fs::path& file, const fs::path& folder,
                         const std::string& id, const std::string& extension, int* error) {
    return MoveIntoLibrary([&ctx](const std::string& text) { ctx.events->SetCaption(text); }, file,
                           folder, id, extension, error);
}

fs::path MoveIntoLibrary(const std::function<void(const std::string&)>& set_caption,
                         const fs::path& file, const fs::path& folder, const std::string& id,
                         const std::string& extension, int* error) {
    constexpr int kNamesToTry = 1000;
    auto fail = [&](int err) {
        if (error) *error = err;
        return fs::path();
    };
    for (int n = 0; n < kNamesToTry; ++n) {
        fs::path dest = folder / (NextName(id, n) + extension);
        int err = MoveNoReplace(file, dest);
        if (err == 0) return dest;
        if (err == EEXIST) continue;
        if (err != EXDEV) return fail(err);
        // Another file system: copy under a temporary name there, then drop the source.
        std::string why;
        errno = 0;
        bool copied = CopyFileWithProgress(file, dest, CopyProgressRoutine, &why);
        const int copy_errno = errno;
        if (set_caption) set_caption(Texts().m_strAppTitle);
        if (copied) {
            RemoveQuietly(file);
            return dest;
        }
        if (IsRegularFile(dest)) continue;  // the name was taken meanwhile
        return fail(copy_errno != 0 ? copy_errno : EIO);
    }
    return fail(EEXIST);
}

BuildOutcome BuildVideo(const DownloadContext& ctx, std::size_t index, bool stopped) {
    BuildOutcome outcome;
    std::optional<VideoFile> record = ctx.queue->At(index);
    if (!record) return outcome;
    const std::string id = record->ID;
    const std::string extension = record->Extension;
    if (id.empty() || !IsSafeNamePiece(id) || !IsSafeNamePiece(extension)) return outcome;

    const fs::path joined = ctx.temp_folder / id;
    const fs::path remuxed = ctx.temp_folder / (id + ".remux" + extension);
    fs::path result;  // the finished file, still in the temporary folder
    bool not_repaired = false;
    int join_error = 0;
    if (JoinPartFiles(ctx.temp_folder, id, stopped, &join_error)) {
        result = joined;
        if (ctx.settings().repair_videos) {
            RemoveQuietly(remuxed);
            ProcessSpec spec;
            spec.argv = FfmpegCommand({"-i", ToolPathArgument(joined), "-vcodec", "copy", "-acodec",
                                       "copy", ToolPathArgument(remuxed)});
            spec.search_first = ctx.tool_folders;
            ProcessResult run = RunProcess(spec);
            if (run.started && run.exit_status == 0 && FileSize(remuxed) > 0) {
                RemoveQuietly(joined);
                result = remuxed;
            } else {
                // Bytes ffmpeg cannot read (a compressed body, a format it does not know) or no
                // ffmpeg at all: the download is kept as it arrived.
                RemoveQuietly(remuxed);
                not_repaired = true;
            }
        }
    } else if (IsOutOfRoom(join_error)) {
        outcome.write_error = join_error;
        outcome.write_folder = ctx.temp_folder;
    }

    if (!result.empty() && FileSize(result) > 0) {
        // The labels go on before the file enters the library folder, so the library never
        // sees it unlabelled.
        std::optional<VideoFile> now = ctx.queue->At(index);
        const std::string title = now ? now->Title : record->Title;
        const std::string page = now ? now->PageURL : record->PageURL;
        WriteSummaryProperty(result, title, "title");
        WriteSummaryProperty(result, page, "author");
        if (IsAudioExtension(extension)) {
            if (std::optional<std::string> tag = ReadAudioTitle(result, ctx.tool_folders)) {
                WriteSummaryProperty(result, *tag, "title");
            }
        }
        int error = 0;
        fs::path dest = MoveIntoLibrary(ctx, result, ctx.videos_folder, id, extension, &error);
        if (!dest.empty()) {
            outcome.built = true;
            outcome.file = dest;
            ctx.events->InsertVideoToTable(dest, LibraryIconName(page, extension));
            if (not_repaired) ctx.events->ShowTrayBalloon(Texts().m_strRepairFailed + title);
        } else {
            outcome.write_error = error != 0 ? error : EIO;
            outcome.write_folder = ctx.videos_folder;
        }
    }
    RemoveQuietly(joined);
    RemoveQuietly(remuxed);
    // Parts that were not joined (a missing sibling, a stopped four-part download) serve no
    // later build.
    RemovePartFiles(ctx.temp_folder, id);

    if (outcome.write_error != 0) {
        // The download arrived but could not be written: the record ends as given up (so the
        // progress timer leaves its row alone), and the row stays and says why.
        ctx.queue->Update(index, [](VideoFile& r) {
            r.Status = std::string(kStatusCanceled);
            r.TotalBytes = 0;
            r.URL = kCanceledUrl;
        });
        const int e = outcome.write_error;
        const std::string system_text = std::generic_category().message(e);
        ctx.events->SetQueueRowState(id, IsOutOfRoom(e) ? Texts().m_strDiskFull : system_text);
        ctx.events->ShowTrayBalloon(outcome.write_folder.string() + ": " + system_text);
    } else if (!stopped) {
        ctx.events->RemoveQueueRow(id);
    }
    return outcome;
}

}  // namespace vz
