#include "acquisition/part_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "acquisition/download_rules.h"
#include "acquisition/video_builder.h"
#include "app/texts/ui_texts.h"
#include "net/http_limits.h"

namespace vz {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The user's cancel and a sibling's giving up both show as a "Canceled" record.
bool RecordStopped(const DownloadContext& ctx, std::size_t index) {
    if (ctx.Stopping()) return true;
    std::optional<bool> canceled;
    ctx.queue->Update(index, [&](VideoFile& r) { canceled = r.Status == kStatusCanceled; });
    return !canceled || *canceled;
}

// A part file opened for writing, written in blocks: bytes are handed to the queue's count only
// once they are in the file.
class PartFile {
  public:
    PartFile(const DownloadContext& ctx, std::size_t index, std::uint64_t& have)
        : ctx_(ctx), index_(index), have_(have) {
        buffer_.reserve(ctx.tuning.write_block);
    }
    ~PartFile() { Close(); }

    // keep 0: create the file anew (or empty it). Otherwise the file must hold at least `keep`
    // bytes; it is cut to them and written on from there.
    bool Open(const std::filesystem::path& path, std::uint64_t keep) {
        Close();
        if (keep == 0) {
            fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            return fd_ >= 0;
        }
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < keep ||
            ::ftruncate(fd_, static_cast<off_t>(keep)) != 0 ||
            ::lseek(fd_, static_cast<off_t>(keep), SEEK_SET) < 0) {
            Close();
            return false;
        }
        return true;
    }

    // Big pieces go straight to the file; small ones (a slow or rate-limited server) are
    // gathered into blocks first, so the file sees few, large writes either way.
    bool Add(std::string_view bytes) {
        const std::size_t block = ctx_.tuning.write_block;
        if (buffer_.empty() && bytes.size() >= block / 4) return WriteCounted(bytes);
        while (!bytes.empty()) {
            std::size_t take = std::min(block - buffer_.size(), bytes.size());
            buffer_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (buffer_.size() >= block && !Flush()) return false;
        }
        return true;
    }

    bool Flush() {
        bool ok = WriteCounted(buffer_);
        buffer_.clear();
        return ok;
    }

    // Writes and counts what was written. False on a write error (a full disk): the bytes not
    // written are dropped and not counted.
    bool WriteCounted(std::string_view data) {
        std::size_t written = 0;
        bool ok = true;
        while (written < data.size()) {
            ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        if (written > 0) {
            have_ += written;
            ctx_.queue->AddReceivedBytes(index_, static_cast<std::int64_t>(written));
        }
        // A partly written piece leaves bytes in the file that are not counted; the next
        // attempt cuts the file back to `have` before it writes on.
        if (!ok) failed_ = true;
        return ok;
    }

    bool IsOpen() const { return fd_ >= 0; }
    bool Failed() const { return failed_; }
    std::size_t Buffered() const { return buffer_.size(); }

    void Close() {
        if (fd_ < 0) return;
        if (!failed_ && !buffer_.empty()) Flush();
        if (::close(fd_) != 0) failed_ = true;
        fd_ = -1;
    }

  private:
    const DownloadContext& ctx_;
    std::size_t index_;
    std::uint64_t& have_;
    std::string buffer_;
    int fd_ = -1;
    bool failed_ = false;
};

HttpHeaders CapturedHeaders(const VideoFile& r) {
    return {{"User-Agent", r.UserAgent},
            {"Referer", r.Referer},
            {"Accept", r.Accept},
            {"Accept-Language", r.AcceptLanguage},
            {"Accept-Encoding", r.AcceptEncoding},
            {"Connection", r.Connection}};
}

// Marks the record given up unless it is already cancelled; true when this call did it.
bool GiveUpRecord(const DownloadContext& ctx, std::size_t index) {
    bool mine = false;
    ctx.queue->Update(index, [&](VideoFile& r) {
        if (r.Status == kStatusCanceled) return;
        r.Status = std::string(kStatusCanceled);
        r.TotalBytes = 0;
        r.URL = kCanceledUrl;
        mine = true;
    });
    return mine;
}

// The completion test and the claim of the build, as one step under the queue lock.
bool ClaimBuild(const DownloadContext& ctx, DownloadJob& job) {
    return ctx.queue->WithLock([&](std::vector<VideoFile>& records) {
        if (job.index >= records.size()) return false;
        const VideoFile& r = records[job.index];
        if (r.Status == kStatusCanceled || r.TotalBytes <= 0 || r.TotalBytes >= kLiveStreamLength)
            return false;
        if (r.RecivedBytes != r.TotalBytes) return false;
        return !job.build_claimed.exchange(true);
    });
}

}  // namespace

AttemptOutcome Download(const DownloadContext& ctx, const DownloadJob& job, int part,
                        std::uint64_t& have) {
    const VideoFile& rec = job.copy;
    if (rec.TotalBytes <= 0 || !IsSafeNamePiece(rec.ID) || rec.ID.empty())
        return AttemptOutcome::kStopped;
    const auto total = static_cast<std::uint64_t>(rec.TotalBytes);
    const bool live = rec.TotalBytes >= kLiveStreamLength;
    std::optional<ByteRange> range;
    if (part != kWholeFilePart) {
        range = RangeOfPart(part, total);
        if (!range) return AttemptOutcome::kStopped;
    }
    if (RecordStopped(ctx, job.index)) return AttemptOutcome::kStopped;

    const std::filesystem::path path = ctx.temp_folder / PartFileName(rec.ID, part);
    // What the part still lacks; a live stream has no end to reach.
    const std::optional<std::uint64_t> expected =
        live ? std::nullopt : std::optional<std::uint64_t>(range ? range->Length() : total);

    HttpRequest request;
    request.url = rec.URL;
    request.agent = std::string(kProgramAgent);
    request.cookie = rec.Cookie;
    request.version = HttpVersion::k1_0;
    request.timeouts = ctx.tuning.part_timeouts;
    request.read_size = ctx.tuning.write_block;
    if (range) {
        request.headers.push_back({"Range", RangeHeaderValue(*range, have)});
    } else if (!live && have > 0) {
        request.headers.push_back({"Range", "bytes=" + std::to_string(have) + "-"});
    }
    for (HttpHeader& h : CapturedHeaders(rec)) request.headers.push_back(std::move(h));
    request.cancel = ctx.stopping;
    request.should_cancel = [&ctx, index = job.index, last = SteadyClock::time_point(),
                             stopped = false]() mutable {
        // The queue lock is taken at most every 20 ms, not for every chunk.
        if (stopped) return true;
        auto now = SteadyClock::now();
        if (now - last < std::chrono::milliseconds(20)) return false;
        last = now;
        stopped = RecordStopped(ctx, index);
        return stopped;
    };

    PartFile file(ctx, job.index, have);
    bool refused = false;      // the reply cannot be joined
    bool open_failed = false;  // the part file cannot be created or continued
    bool overflow = false;     // more bytes than the range holds
    request.on_head = [&](const HttpResponseHead& head) {
        PartReplyCheck check = CheckPartReply(head.status, head.content_length, head.content_range,
                                              range, total, have);
        if (check == PartReplyCheck::kRefuse) {
            refused = true;
            return false;
        }
        if (check == PartReplyCheck::kRestart && have > 0) {
            ctx.queue->AddReceivedBytes(job.index, -static_cast<std::int64_t>(have));
            have = 0;
        }
        if (!file.Open(path, have)) {
            open_failed = true;
            // A part file that lost what it held starts anew next time.
            if (have > 0) {
                ctx.queue->AddReceivedBytes(job.index, -static_cast<std::int64_t>(have));
                have = 0;
            }
            return false;
        }
        return true;
    };
    request.on_body = [&](std::string_view chunk) {
        if (expected && have + file.Buffered() + chunk.size() > *expected) {
            overflow = true;
            return false;
        }
        return file.Add(chunk);
    };

    HttpResult result = PerformHttp(request);
    file.Close();

    if (refused || open_failed || overflow || file.Failed()) return AttemptOutcome::kRetry;
    switch (result.error) {
        case HttpError::kOk:
            if (!expected || have == *expected) return AttemptOutcome::kComplete;
            return AttemptOutcome::kRetry;  // the reply ended early without saying so
        case HttpError::kCancelled:
            return AttemptOutcome::kStopped;
        case HttpError::kOther:
            return AttemptOutcome::kConnectionError;
        case HttpError::kTimeout:
        case HttpError::kCutShort:
        case HttpError::kWriteError:
            break;
    }
    return AttemptOutcome::kRetry;
}

void PartialDownload(const DownloadContext& ctx, const std::shared_ptr<DownloadJob>& job,
                     int part) {
    const std::string& id = job->copy.ID;
    std::uint64_t have = 0;
    for (int attempt = 0; attempt < ctx.tuning.attempts; ++attempt) {
        if (RecordStopped(ctx, job->index)) return;
        switch (Download(ctx, *job, part, have)) {
            case AttemptOutcome::kComplete:
                if (ClaimBuild(ctx, *job)) {
                    ctx.events->SetCaption(Texts().m_strAppTitle);
                    if (ctx.build) {
                        ctx.build(job->index);
                    } else {
                        BuildVideo(ctx, job->index, false);
                    }
                }
                return;
            case AttemptOutcome::kStopped:
                return;
            case AttemptOutcome::kConnectionError:
                if (GiveUpRecord(ctx, job->index)) {
                    ctx.events->SetCaption(Texts().m_strAppTitle);
                    ctx.events->SetQueueRowState(id, kConnectionErrorText);
                }
                return;
            case AttemptOutcome::kRetry:
                break;
        }
    }
    if (GiveUpRecord(ctx, job->index)) ctx.events->SetQueueRowState(id, Texts().m_strTimeout);
}

int DownloadPartThread0(const DownloadContext& ctx, std::shared_ptr<DownloadJob> job) {
    PartialDownload(ctx, job, 0);
    return 0;
}
int DownloadPartThread1(const DownloadContext& ctx, std::shared_ptr<DownloadJob> job) {
    PartialDownload(ctx, job, 1);
    return 0;
}
int DownloadPartThread2(const DownloadContext& ctx, std::shared_ptr<DownloadJob> job) {
    PartialDownload(ctx, job, 2);
    return 0;
}
int DownloadPartThread3(const DownloadContext& ctx, std::shared_ptr<DownloadJob> job) {
    PartialDownload(ctx, job, 3);
    return 0;
}
int DownloadPartThread4(const DownloadContext& ctx, std::shared_ptr<DownloadJob> job) {
    PartialDownload(ctx, job, 4);
    return 0;
}

}  // namespace vz
