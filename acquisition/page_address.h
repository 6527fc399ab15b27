// Download by page address, without the window: the tool's command line, the reading of its
// answer, the queue record it becomes, and the worker that runs the tool.
//
// The tool (yt-dlp, or youtube-dl) is asked for one file with picture and sound and prints its
// address, then "<protocol> <extension>" ("http webm"). Only http and https addresses are
// downloadable by the queue: an HLS or DASH answer names a manifest, not the media.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "acquisition/video_queue.h"
#include "common/media_tools.h"

namespace vz {

class ChildProcess;

// The address as typed or pasted, without leading and trailing blanks and line ends.
std::string TrimPageAddress(std::string_view text);

// <tool> -f b -g --get-filename -o "%(protocol)s %(ext)s" --no-playlist -- <page address>
// ("-f best" for youtube-dl, which has no "b").
ToolArgs PageAddressCommand(std::string_view page_address);

// What the tool's answer (standard output and error together) says.
struct PageAddressAnswer {
    std::string mediaUrl;   // the first http(s) address line; "" when there is none
    std::string protocol;   // from the "<protocol> <extension>" line; "" when there is none
    std::string extension;  // with its dot; see ExtensionFromTool
    // An address that the queue can download: an address and an http or https protocol.
    bool Usable() const;
};
PageAddressAnswer ParsePageAddressAnswer(std::string_view output);

// The record's extension for the tool's: one of the queue's own (".mp4", ".webm", ".mp3", ...)
// as it is; any other (or none) ".mkv", since Matroska takes every codec a stream copy brings.
std::string ExtensionFromTool(std::string_view ext);

// The "New" record of a resolved page: URL = media address, PageURL = page address, the title
// and extension given, everything else empty. The caller appends it with AppendWithNewId.
VideoFile MakePageAddressRecord(const std::string& page_url, const std::string& media_url,
                                const std::string& extension, const std::string& title);

// One run of the tool on a worker thread. The owner (the dialog, main thread) starts it, may stop
// it with KillYoutubeDlProcess() and must Join() it before it goes. on_done runs on the worker
// with the parsed answer, unless the run was stopped; it must only hand the answer on (post it).
class ResolveUrlThread {
  public:
    using Done = std::function<void(PageAddressAnswer answer)>;

    ResolveUrlThread(ToolArgs command, Done on_done);
    ~ResolveUrlThread();  // stops the tool and joins
    ResolveUrlThread(const ResolveUrlThread&) = delete;
    ResolveUrlThread& operator=(const ResolveUrlThread&) = delete;

    // Ends this run's tool (SIGTERM, SIGKILL after a grace period) and keeps on_done from being
    // called. Only the process this object started is touched. Any thread; safe to repeat.
    void KillYoutubeDlProcess();
    // Waits for the worker to end. Owner's thread.
    void Join();

  private:
    void Run();
    // Runs the command as a child kept in child_ and returns all it printed; "" when it could
    // not start or was stopped first.
    std::string RunResolverCommand(const ToolArgs& command);

    ToolArgs command_;
    Done on_done_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::unique_ptr<ChildProcess> child_;
    std::thread worker_;
};

}  // namespace vz
