// The part downloader: one whole-file part (0) or four byte-range parts (1..4) of an accepted
// download, each on a thread of its own, writing into its file in the temporary folder and adding
// what it wrote to the record's RecivedBytes. Part 0 has a file of its own (PartFileName); parts
// 1..4 write into one shared file at their ranges' offsets (RangePartsFileName), which is given
// the download's whole length when it is made, so the finished file needs no join.
//
// A part keeps only what belongs to its range: every reply is checked (CheckPartReply) before
// its body is written, a reply cut short, reset or stalled is retried from where it stopped, and
// the part is complete only when it holds exactly its range. A connection error (refused, host
// unknown, TLS) gives the record up at once ("Conn err"), and so does a part file that cannot
// be written for want of room (Texts().m_strDiskFull); `attempts` failed attempts give it up
// too ("Timeout", or "Conn err" when the last one was reset or closed early). Giving up marks
// the record "Canceled", which stops its sibling parts within 50 ms, and every part then deletes
// its part file; the user's cancel stops them as well but leaves the files to the stopped build.
// The part whose completion brings RecivedBytes to TotalBytes claims the build, under the queue
// lock, and builds the record on its own thread.
//
// Threads: each part runs on its own thread (DownloadService starts them). The context and the
// job must outlive the part.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "acquisition/download_context.h"
#include "acquisition/video_queue.h"

namespace vz {

// One accepted download as its part threads share it.
struct DownloadJob {
    std::size_t index = 0;  // the record in the queue; parts never look it up by address
    VideoFile copy;         // the record as accepted, TotalBytes set; never changed
    std::atomic<bool> build_claimed{false};
    std::atomic<bool> given_up{false};  // a part gave the record up (not the user's cancel)
};

enum class AttemptOutcome {
    kComplete,         // the part holds its whole range (a live stream: its data ended)
    kStopped,          // the record was cancelled, or the program is stopping
    kRetry,            // time-out, write error, a reply that cannot be joined
    kBroken,           // reset or closed early: retried, and "Conn err" when it was the last
    kConnectionError,  // refused, unknown host, bad address, TLS failure: no retry
    kDiskFull,         // no room for the part file (no space, quota, size limit): no retry
};

// One attempt: asks for what the part file still lacks (`have` bytes of the part are in it
// already; 0 starts the file anew) and appends what arrives. `have` is updated as bytes are
// written and counted; bytes that are not written are not counted.
AttemptOutcome Download(const DownloadContext& ctx, const DownloadJob& job, int part,
                        std::uint64_t& have);

// The attempts of one part and their outcome: retries, giving up, and the build of the record
// when this part completes it.
void PartialDownload(const DownloadContext& ctx, const std::shared_ptr<DownloadJob>& job, int part);

// Thread bodies of the five parts; each runs PartialDownload with its part number.
int DownloadPartThread0(const DownloadContext& ctx, std::shared_ptr<DownloadJob> job);
int DownloadPartThread1(const DownloadContext& ctx, std::shared_ptr<DownloadJob> job);
int DownloadPartThread2(const DownloadContext& ctx, std::shared_ptr<DownloadJob> job);
int DownloadPartThread3(const DownloadContext& ctx, std::shared_ptr<DownloadJob> job);
int DownloadPartThread4(const DownloadContext& ctx, std::shared_ptr<DownloadJob> job);

// Connection errors show this in the queue row (failed attempts show Texts().m_strTimeout, a
// full disk Texts().m_strDiskFull).
inline constexpr const char* kConnectionErrorText = "Conn err";

}  // namespace vz
