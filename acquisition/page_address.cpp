/*
 * Turns a page address into a yt-dlp or youtube-dl run, and the tool's printed answer into queue
 * data. PageAddressCommand builds the arguments and ResolveUrlThread runs them on its own worker
 * thread. ParsePageAddressAnswer reads the output into a PageAddressAnswer, and
 * MakePageAddressRecord turns an accepted answer into a "New" VideoFile. The worker and the
 * owner's thread share stopped_ and child_ under mutex_. Setting stopped_ keeps a tool that has
 * not yet started from starting, and keeps a run stopped before its output is checked from
 * reaching on_done.
 */
#include "acquisition/page_address.h"

#include <csignal>
#include <utility>

#include "platform/process.h"

namespace vz {
namespace {

bool IsBlankOrLineEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A token of the "<protocol> <extension>" line: letters, digits, '_', '+' and '-'.
bool IsAnswerToken(std::string_view token) {
    if (token.empty()) return false;
    for (char c : token) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Only ASCII blanks and line ends at the two ends are removed; inner ones stay, and an all-blank
// text gives "".
std::string TrimPageAddress(std::string_view text) {
    while (!text.empty() && IsBlankOrLineEnd(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrLineEnd(text.back())) text.remove_suffix(1);
    return std::string(text);
}

ToolArgs PageAddressCommand(std::string_view page_address) {
    const std::string tool = MediaAddressTool();
    // The "-o" template makes the file name line print as "<protocol> <extension>", the line
    // ParsePageAddressAnswer looks for. "--" ends the options, so a page address that starts with
    // '-' is still taken as the address.
    ToolArgs args{tool,
                  "-f",
                  tool == "youtube-dl" ? "best" : "b",
                  "-g",
                  "--get-filename",
                  "-o",
                  "%(protocol)s %(ext)s",
                  "--no-playlist",
                  "--",
                  std::string(page_address)};
    return args;
}

bool PageAddressAnswer::Usable() const {
    // The protocol must match exactly: "https" passes, while "m3u8_native" or "HTTPS" do not. An
    // empty mediaUrl fails whatever the protocol is.
    return !mediaUrl.empty() && (protocol == "http" || protocol == "https");
}

std::string ExtensionFromTool(std::string_view ext) {
    static constexpr std::string_view kKnown[] = {"mp4", "flv", "webm", "m4v", "mov", "ogv", "mpg",
                                                  "mkv", "wmv", "avi",  "f4f", "mp3", "m4a"};
    // The match is exact and case-sensitive: "webm" gives ".webm", while "WEBM" or "3gp" gives
    // ".mkv".
    for (std::string_view known : kKnown)
        if (ext == known) return "." + std::string(known);
    return ".mkv";
}

PageAddressAnswer ParsePageAddressAnswer(std::string_view output) {
    PageAddressAnswer answer;
    answer.mediaUrl = ParseMediaAddress(output);
    std::string_view ext;
    bool have_line = false;
    // Each line is split at its first space. For example, "https webm\r" trims to "https webm" and
    // gives protocol "https" and ext "webm". An address line fails IsAnswerToken on ':' or '/',
    // and a line with two spaces fails on the space left in rest.
    while (!output.empty()) {
        const auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        while (!line.empty() && IsBlankOrLineEnd(line.back())) line.remove_suffix(1);
        const auto space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view protocol = line.substr(0, space);
        const std::string_view rest = line.substr(space + 1);
        if (!IsAnswerToken(protocol) || !IsAnswerToken(rest)) continue;
        answer.protocol = std::string(protocol);  // the last such line wins
        ext = rest;
        have_line = true;
    }
    // With no such line, extension stays "" rather than becoming ".mkv".
    if (have_line) answer.extension = ExtensionFromTool(ext);
    return answer;
}

VideoFile MakePageAddressRecord(const std::string& page_url, const std::string& media_url,
                                const std::string& extension, const std::string& title) {
    VideoFile record;
    record.Status = std::string(kStatusNew);
    record.URL = media_url;
    record.PageURL = page_url;
    record.Title = title;
    record.Extension = extension;
    return record;
}

ResolveUrlThread::ResolveUrlThread(ToolArgs command, Done on_done)
    : command_(std::move(command)), on_done_(std::move(on_done)) {
    // The thread starts in the body, after command_ and on_done_ are set, so Run always sees them
    // filled.
    worker_ = std::thread([this] { Run(); });
}

ResolveUrlThread::~ResolveUrlThread() {
    // Stopping the tool first lets Join return once the tool ends, instead of waiting for the run
    // to finish on its own.
    KillYoutubeDlProcess();
    Join();
}

void ResolveUrlThread::Run() {
    const std::string output = RunResolverCommand(command_);
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;  // a stopped tool prints nothing useful; the owner has gone on
    }
    // on_done_ runs on the worker without mutex_ held.
    on_done_(ParsePageAddressAnswer(output));
}

std::string ResolveUrlThread::RunResolverCommand(const ToolArgs& command) {
    ChildProcess* child = nullptr;
    {
        std::lock_guard lock(mutex_);
        // The child is started under mutex_, so KillYoutubeDlProcess either sets stopped_ before
        // this check or finds child_ to stop.
        if (stopped_ || command.empty()) return {};
        child_ = ChildProcess::Start(ProcessSpec{command, {}, {}});
        child = child_.get();
    }
    if (!child) return {};
    std::string output;
    child->ReadOutput([&](std::string_view chunk) { output.append(chunk); });
    child->Wait();
    return output;
}

void ResolveUrlThread::KillYoutubeDlProcess() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    ChildProcess* child = child_.get();
    // The lock is dropped before Stop, so the worker, which takes mutex_ once its output ends, is
    // not held up while the tool is stopped.
    lock.unlock();
    // child_ is set once and lives until this object goes, so it stays valid unlocked.
    if (child) child->Stop(SIGTERM);
}

void ResolveUrlThread::Join() {
    // joinable() makes a second call, such as the destructor's after the owner's Join, do nothing.
    if (worker_.joinable()) worker_.join();
}

}  // namespace vz
