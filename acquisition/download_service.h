// The download queue poller and the threads it starts: the engine behind the download queue.
//
// GetEachURLThread walks the queue every poll period and takes each "New" record in turn: it
// probes the media address ("Range: bytes=10-", the captured headers and cookies), applies the
// accept rules (DecideProbe, then the duplicate test under the queue lock), and for an accepted
// record announces the find, adds its queue row and starts one whole-file part or four range
// parts, and a naming thread (page title, favicon) beside them. Every probed record ends "Old",
// unless it was cancelled meanwhile ("Canceled" is final).
//
// Ownership: the main window owns the service for the life of the program; tests own one per
// case. Stop() (and the destructor) ends every request within 50 ms and joins every thread it
// started, so the context and the events object must outlive the service.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "acquisition/download_context.h"
#include "acquisition/part_download.h"
#include "acquisition/video_builder.h"

namespace vz {

class DownloadService {
  public:
    // ctx.stopping is replaced by the service's own flag.
    explicit DownloadService(DownloadContext ctx);
    ~DownloadService();
    DownloadService(const DownloadService&) = delete;
    DownloadService& operator=(const DownloadService&) = delete;

    // Starts GetEachURLThread. Once only.
    void Start();
    // Stops the poller and every request, and waits for all threads to end. Idempotent.
    void Stop();

    // The poller's thread body: sleeps a poll period, walks the queue, again until Stop().
    void GetEachURLThread();
    // One walk over the queue (records appended meanwhile are reached in the same walk).
    void PollQueue();
    // Probes the record at index when it is "New" and starts its download when accepted.
    void ProcessRecord(std::size_t index);

    // Starts the part threads of an accepted record: part 0 alone, or parts 1..4.
    void StartParts(std::size_t index, const VideoFile& accepted, bool four_parts);

    // The build of a download the user stopped (the main window's timer, after its cancel):
    // waits up to tuning.stopped_build_wait for the record's parts to end, then
    // BuildVideo(index, true). Blocks; call it on a worker thread.
    BuildOutcome BuildStopped(std::size_t index);
    // BuildStopped on a thread of the service's own; returns at once (main thread).
    void StartStoppedBuild(std::size_t index);

    // The user's cancel of the queued download with this ID (VideoQueue::Cancel). Returns the
    // record's index; nullopt when the queue has no such record.
    std::optional<std::size_t> CancelDownload(std::string_view id);
    // Starts the stopped build of every download cancelled since the last call (the main window's
    // timer, a while after a cancel); returns at once.
    void StartCanceledBuilds();

    // True when no part, naming or build thread runs any more (tests).
    bool WaitIdle(std::chrono::milliseconds limit);

    const DownloadContext& Context() const { return ctx_; }

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Runs body on a new thread; part threads are counted per record index.
    void Launch(std::function<void()> body, std::optional<std::size_t> part_of);
    void ReapFinished();  // workers_mutex_ held

    DownloadContext ctx_;
    std::atomic<bool> stopping_{false};

    std::thread poller_;
    std::mutex wake_mutex_;
    std::condition_variable wake_;

    std::mutex workers_mutex_;
    std::condition_variable workers_changed_;
    std::list<Worker> workers_;
    std::size_t running_ = 0;
    std::map<std::size_t, int> running_parts_;
};

}  // namespace vz
