#include "acquisition/part_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "acquisition/download_rules.h"
#include "acquisition/video_builder.h"
#include "common/texts/ui_texts.h"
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
        buffer_.reserve(std::max(ctx.tuning.read_block, ctx.tuning.write_block));
    }
    ~PartFile() { Close(); }

    // The shared file of the range parts: the part's bytes go at `offset` on. keep 0 creates the
    // file when no sibling has; otherwise it must exist and reach past the part's first `keep`
    // bytes, and the part is written on from there. The file is given its whole `length` at once,
    // so a disk without room for the download says so before any of it is written.
    bool OpenAt(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t keep,
                std::uint64_t length) {
        Close();
        fd_ = ::open(path.c_str(),
                     keep == 0 ? O_WRONLY | O_CREAT | O_CLOEXEC : O_WRONLY | O_CLOEXEC, 0644);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 ||
            (keep > 0 && static_cast<std::uint64_t>(st.st_size) < offset + keep)) {
            error_ = errno;
            Close();
            return false;
        }
        if (static_cast<std::uint64_t>(st.st_size) < length) {
            int r = ::fallocate(fd_, 0, 0, static_cast<off_t>(length));
            if (r != 0 && (errno == EOPNOTSUPP || errno == ENOSYS))
                r = ::ftruncate(fd_, static_cast<off_t>(length));  // a file system without it
            if (r != 0) {
                error_ = errno;
                Close();
                return false;
            }
        }
        if (::lseek(fd_, static_cast<off_t>(offset + keep), SEEK_SET) < 0) {
            error_ = errno;
            Close();
            return false;
        }
        return true;
    }

    // keep 0: create the file anew (or empty it). Otherwise the file must hold at least `keep`
    // bytes; it is cut to them and written on from there.
    bool Open(const std::filesystem::path& path, std::uint64_t keep) {
        Close();
        if (keep == 0) {
            fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd_ < 0) error_ = errno;
            return fd_ >= 0;
        }
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < keep ||
            ::ftruncate(fd_, static_cast<off_t>(keep)) != 0 ||
            ::lseek(fd_, static_cast<off_t>(keep), SEEK_SET) < 0) {
            error_ = errno;
            Close();
            return false;
        }
        return true;
    }

    // Big pieces go straight to the file; smaller ones are gathered into blocks first, so the
    // file sees few, large writes either way. A block is read_block long, or write_block once
    // write_period has passed since the last write (a slow or rate-limited server).
    bool Add(std::string_view bytes) {
        const std::size_t block = std::max(ctx_.tuning.read_block, ctx_.tuning.write_block);
        if (buffer_.empty() && bytes.size() >= block / 4) return WriteCounted(bytes);
        while (!bytes.empty()) {
            std::size_t take = std::min(block - buffer_.size(), bytes.size());
            buffer_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (buffer_.size() >= block ||
                (buffer_.size() >= ctx_.tuning.write_block &&
                 SteadyClock::now() - last_write_ >= ctx_.tuning.write_period)) {
                if (!Flush()) return false;
            }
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
                error_ = n < 0 ? errno : ENOSPC;  // a write of nothing: no room left
                ok = false;
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        last_write_ = SteadyClock::now();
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
    // The last open, write or close failed for want of room (no space, quota, size limit).
    bool OutOfRoom() const { return error_ == ENOSPC || error_ == EDQUOT || error_ == EFBIG; }
    std::size_t Buffered() const { return buffer_.size(); }

    void Close() {
        if (fd_ < 0) return;
        if (!failed_ && !buffer_.empty()) Flush();
        if (::close(fd_) != 0) {
            error_ = errno;
            failed_ = true;
        }
        fd_ = -1;
    }

  private:
    const DownloadContext& ctx_;
    std::size_t index_;
    std::uint64_t& have_;
    std::string buffer_;
    SteadyClock::time_point last_write_ = SteadyClock::now();
    int fd_ = -1;
    bool failed_ = false;
    int error_ = 0;  // errno of the last failure
};

HttpHeaders CapturedHeaders(const VideoFile& r) {
    return {{"User-Agent", r.UserAgent},
            {"Referer", r.Referer},
            {"Accept", r.Accept},
            {"Accept-Language", r.AcceptLanguage},
            {"Accept-Encoding", r.AcceptEncoding},
            {"Connection", r.Connection}};
}

// Marks the record given up unless it is already cancelled; true when this call did it. The
// job's given_up is set under the queue lock, so a part that sees the record stopped sees it too.
bool GiveUpRecord(const DownloadContext& ctx, DownloadJob& job) {
    bool mine = false;
    ctx.queue->Update(job.index, [&](VideoFile& r) {
        if (r.Status == kStatusCanceled) return;
        r.Status = std::string(kStatusCanceled);
        r.TotalBytes = 0;
        r.URL = kCanceledUrl;
        job.given_up = true;
        mine = true;
    });
    return mine;
}

// The file a part writes into: its own for part 0, the shared one for parts 1..4.
std::string PartWriteFileName(const std::string& id, int part) {
    return part == kWholeFilePart ? PartFileName(id, part) : RangePartsFileName(id);
}

void RemovePartFile(const DownloadContext& ctx, const DownloadJob& job, int part) {
    std::error_code ec;
    std::filesystem::remove(ctx.temp_folder / PartWriteFileName(job.copy.ID, part), ec);
}

// Gives the record up and, when this call did it, takes away the files of the parts that are
// already done; the parts still running take their own when they stop.
bool GiveUp(const DownloadContext& ctx, DownloadJob& job) {
    if (!GiveUpRecord(ctx, job)) return false;
    RemovePartFile(ctx, job, kWholeFilePart);
    RemovePartFile(ctx, job, 1);  // the range parts' shared file
    return true;
}

// What one attempt asks for: the part's range (none for the whole file), the media's length,
// and the number of bytes the part holds when complete (none for a live stream).
struct AttemptPlan {
    std::filesystem::path path;
    std::optional<ByteRange> range;
    std::uint64_t total = 0;
    std::optional<std::uint64_t> expected;
};

std::optional<AttemptPlan> PlanAttempt(const DownloadContext& ctx, const DownloadJob& job,
                                       int part) {
    const VideoFile& rec = job.copy;
    if (rec.TotalBytes <= 0 || !IsSafeNamePiece(rec.ID) || rec.ID.empty()) return std::nullopt;
    AttemptPlan plan;
    plan.total = static_cast<std::uint64_t>(rec.TotalBytes);
    if (part != kWholeFilePart) {
        plan.range = RangeOfPart(part, plan.total);
        if (!plan.range) return std::nullopt;
    }
    plan.path = ctx.temp_folder / PartWriteFileName(rec.ID, part);
    // A live stream has no end to reach.
    if (rec.TotalBytes < kLiveStreamLength)
        plan.expected = plan.range ? plan.range->Length() : plan.total;
    return plan;
}

// The request of one attempt: what the part still lacks, with the captured headers and cookies,
// stopped by the program's end or the record's cancel.
HttpRequest PartRequest(const DownloadContext& ctx, const DownloadJob& job, const AttemptPlan& plan,
                        std::uint64_t have) {
    const VideoFile& rec = job.copy;
    HttpRequest request;
    request.url = rec.URL;
    request.agent = std::string(kProgramAgent);
    request.cookie = rec.Cookie;
    request.version = HttpVersion::k1_0;
    request.timeouts = ctx.tuning.part_timeouts;
    request.read_size = ctx.tuning.read_block;
    if (plan.range) {
        request.headers.push_back({"Range", RangeHeaderValue(*plan.range, have)});
    } else if (plan.expected && have > 0) {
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
    return request;
}

// The reply side of one attempt: checks the head before anything is written, writes the body
// into the part file, and remembers why it refused either.
class PartReceiver {
  public:
    PartReceiver(const DownloadContext& ctx, const DownloadJob& job, const AttemptPlan& plan,
                 std::uint64_t& have)
        : ctx_(ctx), job_(job), plan_(plan), have_(have), file_(ctx, job.index, have) {}

    bool OnHead(const HttpResponseHead& head) {
        PartReplyCheck check = CheckPartReply(head.status, head.content_length, head.content_range,
                                              plan_.range, plan_.total, have_);
        if (check == PartReplyCheck::kRefuse) {
            refused_ = true;
            return false;
        }
        if (check == PartReplyCheck::kRestart) Uncount();
        const bool opened = plan_.range
                                ? file_.OpenAt(plan_.path, plan_.range->first, have_, plan_.total)
                                : file_.Open(plan_.path, have_);
        if (!opened) {
            open_failed_ = true;
            Uncount();  // a part file that lost what it held starts anew next time
            return false;
        }
        return true;
    }

    bool OnBody(std::string_view chunk) {
        if (plan_.expected && have_ + file_.Buffered() + chunk.size() > *plan_.expected) {
            overflow_ = true;
            return false;
        }
        return file_.Add(chunk);
    }

    // Closes the part file; the attempt's outcome when the reply or the file failed it.
    std::optional<AttemptOutcome> Finish() {
        file_.Close();
        if ((open_failed_ || file_.Failed()) && file_.OutOfRoom()) return AttemptOutcome::kDiskFull;
        if (refused_ || open_failed_ || overflow_ || file_.Failed()) return AttemptOutcome::kRetry;
        return std::nullopt;
    }

  private:
    void Uncount() {
        if (have_ == 0) return;
        ctx_.queue->AddReceivedBytes(job_.index, -static_cast<std::int64_t>(have_));
        have_ = 0;
    }

    const DownloadContext& ctx_;
    const DownloadJob& job_;
    const AttemptPlan& plan_;
    std::uint64_t& have_;
    PartFile file_;
    bool refused_ = false;      // the reply cannot be joined
    bool open_failed_ = false;  // the part file cannot be created or continued
    bool overflow_ = false;     // more bytes than the range holds
};

// The outcome of a transfer whose reply and file were fine.
AttemptOutcome OutcomeOf(HttpError error, const AttemptPlan& plan, std::uint64_t have) {
    switch (error) {
        case HttpError::kOk:
            if (!plan.expected || have == *plan.expected) return AttemptOutcome::kComplete;
            return AttemptOutcome::kRetry;  // the reply ended early without saying so
        case HttpError::kCancelled:
            return AttemptOutcome::kStopped;
        case HttpError::kOther:
            return AttemptOutcome::kConnectionError;
        case HttpError::kCutShort:
            return AttemptOutcome::kBroken;
        case HttpError::kTimeout:
        case HttpError::kWriteError:
            break;
    }
    return AttemptOutcome::kRetry;
}

// The queue row's text for a part given up after this outcome.
std::string GiveUpText(AttemptOutcome last) {
    switch (last) {
        case AttemptOutcome::kConnectionError:
        case AttemptOutcome::kBroken:
            return kConnectionErrorText;
        case AttemptOutcome::kDiskFull:
            return Texts().m_strDiskFull;
        default:
            return Texts().m_strTimeout;
    }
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
    const std::optional<AttemptPlan> plan = PlanAttempt(ctx, job, part);
    if (!plan || RecordStopped(ctx, job.index)) return AttemptOutcome::kStopped;

    PartReceiver receiver(ctx, job, *plan, have);
    HttpRequest request = PartRequest(ctx, job, *plan, have);
    request.on_head = [&](const HttpResponseHead& head) { return receiver.OnHead(head); };
    request.on_body = [&](std::string_view chunk) { return receiver.OnBody(chunk); };
    const HttpResult result = PerformHttp(request);

    if (std::optional<AttemptOutcome> failed = receiver.Finish()) return *failed;
    return OutcomeOf(result.error, *plan, have);
}

void PartialDownload(const DownloadContext& ctx, const std::shared_ptr<DownloadJob>& job,
                     int part) {
    std::uint64_t have = 0;
    AttemptOutcome last = AttemptOutcome::kStopped;
    for (int attempt = 0; attempt < ctx.tuning.attempts; ++attempt) {
        if (RecordStopped(ctx, job->index)) {
            last = AttemptOutcome::kStopped;
            break;
        }
        last = Download(ctx, *job, part, have);
        if (last != AttemptOutcome::kRetry && last != AttemptOutcome::kBroken) break;
    }

    switch (last) {
        case AttemptOutcome::kComplete:
            if (ClaimBuild(ctx, *job)) {
                ctx.events->SetCaption(Texts().m_strAppTitle);
                if (ctx.build) {
                    ctx.build(job->index);
                } else {
                    BuildVideo(ctx, job->index, false);
                }
                return;
            }
            break;
        case AttemptOutcome::kStopped:
            break;
        case AttemptOutcome::kRetry:
            if (GiveUp(ctx, *job)) ctx.events->SetQueueRowState(job->copy.ID, GiveUpText(last));
            break;
        case AttemptOutcome::kBroken:
        case AttemptOutcome::kConnectionError:
        case AttemptOutcome::kDiskFull:
            if (GiveUp(ctx, *job)) {
                ctx.events->SetCaption(Texts().m_strAppTitle);
                ctx.events->SetQueueRowState(job->copy.ID, GiveUpText(last));
            }
            break;
    }
    // A given-up record is never built: a part still running when it was given up takes its
    // own file away once it has let go of it. (A record the user stopped keeps its files for
    // the stopped build.)
    if (job->given_up) RemovePartFile(ctx, *job, part);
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
