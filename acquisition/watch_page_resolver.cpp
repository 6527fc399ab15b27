/*
 * Turns watch pages into queued media records on one background thread. Submit records the page in
 * watch_urls_, queues a job in pending_ and starts the worker on first use. Work takes one job at
 * a time and calls the tool outside the lock. On success it appends a "New" record to the queue;
 * on failure Forget removes the page so a later Submit can try it again. mutex_ guards the shared
 * state, wake_ signals new jobs or stopping, and idle_ wakes WaitIdle.
 */
#include "acquisition/watch_page_resolver.h"

#include <algorithm>

#include "acquisition/video_queue.h"
#include "common/media_tools.h"

namespace vz {

// Any other code, "" included, gives an empty list and ".mp4". For example, "82" tries 82, then
// 35, 22, 37 and 34 in turn.
WatchPageFormat FormatForQuality(const std::string& quality) {
    // The site's format codes, the chosen one first.
    if (quality == "34") return {"34/82/35/22/37", ".flv"};
    if (quality == "82") return {"82/35/22/37/34", ".mp4"};
    if (quality == "35") return {"35/22/37/82/34", ".flv"};
    if (quality == "22") return {"22/37/35/82/34", ".mp4"};
    if (quality == "37") return {"37/22/35/82/34", ".mp4"};
    return {"", ".mp4"};
}

std::optional<std::string> RunPageAddressTool(const std::string& pageUrl,
                                              const std::string& quality,
                                              std::chrono::milliseconds time_limit) {
    const WatchPageFormat format = FormatForQuality(quality);
    std::string output = RunMediaTool(MediaAddressCommand(format.formatList, pageUrl), time_limit);
    // Only a run made with a format list is retried, once, without it; a failed run with the empty
    // list is not repeated.
    if (!format.formatList.empty() && HasResolverError(output))
        output = RunMediaTool(MediaAddressCommand("", pageUrl), time_limit);
    std::string address = ParseMediaAddress(output);
    // An empty parse becomes nullopt, which makes the worker forget the page.
    if (address.empty()) return std::nullopt;
    return address;
}

WatchPageResolver::WatchPageResolver(VideoQueue& queue, Tool tool)
    : queue_(queue), tool_(std::move(tool)) {
    // An empty Tool falls back to RunPageAddressTool with kDefaultTimeLimit.
    if (!tool_)
        tool_ = [](const std::string& page, const std::string& quality) {
            return RunPageAddressTool(page, quality, kDefaultTimeLimit);
        };
}

WatchPageResolver::~WatchPageResolver() {
    {
        std::lock_guard lock(mutex_);
        // With stopping_ set and pending_ cleared, the worker returns at its next wait; a page
        // already in the tool still finishes first.
        stopping_ = true;
        pending_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool WatchPageResolver::Submit(WatchPageJob job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || pending_.size() >= kMaxPending) return false;
        // watch_urls_ keeps resolved pages too, so a page is refused until a failed run forgets
        // it.
        if (std::find(watch_urls_.begin(), watch_urls_.end(), job.pageUrl) != watch_urls_.end())
            return false;
        watch_urls_.push_back(job.pageUrl);
        pending_.push_back(std::move(job));
        // The worker is started under the lock, so only one thread is ever created.
        if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    }
    wake_.notify_one();
    return true;
}

std::vector<std::string> WatchPageResolver::WatchUrlArr() const {
    std::lock_guard lock(mutex_);
    return watch_urls_;
}

void WatchPageResolver::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return pending_.empty() && !busy_; });
}

void WatchPageResolver::Forget(const std::string& pageUrl) {
    std::lock_guard lock(mutex_);
    auto it = std::find(watch_urls_.begin(), watch_urls_.end(), pageUrl);
    if (it != watch_urls_.end()) watch_urls_.erase(it);
}

void WatchPageResolver::Work() {
    for (;;) {
        WatchPageJob job;
        {
            std::unique_lock lock(mutex_);
            // busy_ is cleared and idle_ notified only once the previous job's record is queued,
            // so WaitIdle cannot return mid-job.
            busy_ = false;
            idle_.notify_all();
            wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
            if (stopping_) return;
            job = std::move(pending_.front());
            pending_.pop_front();
            busy_ = true;
        }
        // The tool runs unlocked, so Submit and WaitIdle are not held up for its time limit.
        std::optional<std::string> address = tool_(job.pageUrl, job.quality);
        if (!address) {
            Forget(job.pageUrl);
            continue;
        }
        VideoFile record;
        record.Status = kStatusNew;
        record.URL = std::move(*address);
        record.PageURL = job.pageUrl;
        record.Title = job.title;
        record.Extension = job.extension;
        queue_.AppendWithNewId(record);
    }
}

}  // namespace vz
