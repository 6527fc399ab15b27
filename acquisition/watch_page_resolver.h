// Resolving video-site watch pages to media addresses, away from the capture thread.
//
// The parser hands each watch page it sees to Submit() (sniffer thread). A worker thread runs the
// page-address tool for one page at a time and, when the tool names a media address, queues a
// "New" record for it. WatchUrlArr holds the pages submitted so far: a page is resolved once; a
// page whose run failed (no address, time-out, tool missing) is taken out again, so the next visit
// tries again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vz {

class VideoQueue;

// The fixed parts of the record a resolved page becomes.
struct WatchPageJob {
    std::string pageUrl;    // "http://" + host + path; the record's PageURL
    std::string quality;    // the quality code of the settings ("" for the best available)
    std::string extension;  // from the quality code
    std::string title;      // "Unnamed media file"
};

// The quality code's format list (best first) and the extension it gives.
struct WatchPageFormat {
    std::string formatList;  // e.g. "34/82/35/22/37"; empty for the best available
    std::string extension;
};
WatchPageFormat FormatForQuality(const std::string& quality);

// Runs the page-address tool (yt-dlp, or youtube-dl when only that is installed) for a page:
// "-g --no-playlist" with the quality's format list; when that prints "ERROR:", once more without
// the list. The page address is one argument after "--". Each run is stopped at time_limit.
// Returns the first line of the answer that is an http(s) address, or nullopt when there is none.
std::optional<std::string> RunPageAddressTool(const std::string& pageUrl,
                                              const std::string& quality,
                                              std::chrono::milliseconds time_limit);

class WatchPageResolver {
  public:
    // The tool: page address and quality code in, media address out (nullopt on failure). Runs on
    // the worker thread.
    using Tool = std::function<std::optional<std::string>(const std::string& pageUrl,
                                                          const std::string& quality)>;

    static constexpr std::chrono::milliseconds kDefaultTimeLimit{90000};
    static constexpr std::size_t kMaxPending = 16;

    // The default tool is RunPageAddressTool with kDefaultTimeLimit.
    explicit WatchPageResolver(VideoQueue& queue, Tool tool = {});
    // Lets the page in hand finish (bounded by the tool's time limit), drops the rest, joins.
    ~WatchPageResolver();
    WatchPageResolver(const WatchPageResolver&) = delete;
    WatchPageResolver& operator=(const WatchPageResolver&) = delete;

    // Sniffer thread. False when the page is already in WatchUrlArr or too many pages wait.
    bool Submit(WatchPageJob job);

    // Copy of WatchUrlArr, in order of submission.
    std::vector<std::string> WatchUrlArr() const;
    // Blocks until no page waits or runs (tests).
    void WaitIdle();

  private:
    void Work();
    void Forget(const std::string& pageUrl);

    VideoQueue& queue_;
    Tool tool_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<WatchPageJob> pending_;
    std::vector<std::string> watch_urls_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;  // started with the first page
};

}  // namespace vz
