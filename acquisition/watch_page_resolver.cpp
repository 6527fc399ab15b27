#include "acquisition/watch_page_resolver.h"

#include <algorithm>

#include "acquisition/video_queue.h"
#include "platform/process.h"

namespace vz {

WatchPageFormat FormatForQuality(const std::string& quality) {
    // The site's format codes, best first after the chosen one.
    if (quality == "34") return {{"-f", "34/82/35/22/37"}, ".flv"};
    if (quality == "82") return {{"-f", "82/35/22/37/34"}, ".mp4"};
    if (quality == "35") return {{"-f", "35/22/37/82/34"}, ".flv"};
    if (quality == "22") return {{"-f", "22/37/35/82/34"}, ".mp4"};
    if (quality == "37") return {{"-f", "37/22/35/82/34"}, ".mp4"};
    return {{}, ".mp4"};
}

std::optional<std::string> FirstHttpLine(const std::string& output) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + start, end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if ((line.starts_with("http://") || line.starts_with("https://")) &&
            line.find_first_of(" \t") == std::string_view::npos)
            return std::string(line);
        start = end + 1;
    }
    return std::nullopt;
}

namespace {

// One run of the tool; yt-dlp first, youtube-dl when yt-dlp is not there.
ProcessResult RunTool(const std::vector<std::string>& options, const std::string& pageUrl,
                      std::chrono::milliseconds time_limit) {
    ProcessResult result;
    for (const char* program : {"yt-dlp", "youtube-dl"}) {
        ProcessSpec spec;
        spec.argv.push_back(program);
        spec.argv.insert(spec.argv.end(), options.begin(), options.end());
        spec.argv.insert(spec.argv.end(), {"-g", "--no-playlist", "--", pageUrl});
        result = RunProcess(spec, time_limit);
        if (result.started) break;
    }
    return result;
}

}  // namespace

std::optional<std::string> RunPageAddressTool(const std::string& pageUrl, const std::string& quality,
                                              std::chrono::milliseconds time_limit) {
    const WatchPageFormat format = FormatForQuality(quality);
    ProcessResult result = RunTool(format.formats, pageUrl, time_limit);
    if (!result.started || result.timed_out) return std::nullopt;
    if (!format.formats.empty() && result.output.find("ERROR:") != std::string::npos) {
        result = RunTool({}, pageUrl, time_limit);
        if (!result.started || result.timed_out) return std::nullopt;
    }
    return FirstHttpLine(result.output);
}

WatchPageResolver::WatchPageResolver(VideoQueue& queue, Tool tool) : queue_(queue), tool_(std::move(tool)) {
    if (!tool_)
        tool_ = [](const std::string& page, const std::string& quality) {
            return RunPageAddressTool(page, quality, kDefaultTimeLimit);
        };
}

WatchPageResolver::~WatchPageResolver() {
    {
        std::lock_guard lock(mutex_);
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
        if (std::find(watch_urls_.begin(), watch_urls_.end(), job.pageUrl) != watch_urls_.end()) return false;
        watch_urls_.push_back(job.pageUrl);
        pending_.push_back(std::move(job));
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
            busy_ = false;
            idle_.notify_all();
            wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
            if (stopping_) return;
            job = std::move(pending_.front());
            pending_.pop_front();
            busy_ = true;
        }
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
