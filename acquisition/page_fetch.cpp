/*
 * Performs the small blocking HTTP fetches for a download's page: page text, a content type, a
 * site's favicon file, and the first-run probe. PageRequest gives each fetch the same HTTP/1.0
 * request with the given agent and one time-out, and each on_head callback decides whether the
 * body is read at all. A favicon takes the path FavIconSourceOfPage, then FavIconExists, then
 * GetFavIcon. GetFavIcon writes into a temporary file that is renamed to the host's name only when
 * the transfer is accepted. The probe thread sleeps and then makes a single FetchUrlText call.
 */
#include "acquisition/page_fetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "common/texts/ui_texts.h"
#include "net/http_client.h"
#include "net/http_limits.h"
#include "platform/settings_store.h"

namespace vz {
namespace {

// This agent is used only by FetchUrlText, the probe's fetch; the other fetches send the program's
// title.
constexpr std::string_view kPingAgent = "XXX";

HttpRequest PageRequest(const std::string& url, std::string_view agent,
                        std::chrono::milliseconds timeout) {
    HttpRequest r;
    r.url = url;
    r.agent = std::string(agent);
    r.version = HttpVersion::k1_0;
    r.timeouts = PageFetchTimeouts(timeout);
    return r;
}

std::string FetchText(const std::string& url, std::string_view agent,
                      std::chrono::milliseconds timeout) {
    HttpRequest r = PageRequest(url, agent, timeout);
    // Returning false for any status but 200 keeps the body of an error page from being read.
    r.on_head = [](const HttpResponseHead& head) { return head.status == 200; };
    std::string body;
    HttpResult result = HttpGetText(std::move(r), &body, kPageTextLimit);
    // A failure part-way keeps what arrived: a page cut short still has its title.
    if (!result.has_head || result.head.status != 200) return {};
    return DecodePageText(body, result.head.content_type);
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A file descriptor closed on every path out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // A short write is followed by another one for the rest. EINTR retries the write, and any
        // other error fails the whole call.
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string FetchUrlText(const std::string& url, std::chrono::milliseconds timeout) {
    return FetchText(url, kPingAgent, timeout);
}

std::string GetTextContent(const std::string& url, std::chrono::milliseconds timeout) {
    return FetchText(url, Texts().m_strAppTitle, timeout);
}

std::string GetContentType(const std::string& url, std::chrono::milliseconds timeout) {
    HttpRequest r = PageRequest(url, Texts().m_strAppTitle, timeout);
    // Returning false from on_head ends the request after the head, whatever its status.
    r.on_head = [](const HttpResponseHead&) { return false; };  // the head is all we need
    HttpResult result = PerformHttp(r);
    if (!result.has_head || result.head.content_type.empty())
        return std::string(kUnknownContentType);
    return result.head.content_type;
}

bool IsValidFavIconHost(std::string_view host) {
    std::size_t colon = host.find(':');
    std::string_view name = host.substr(0, colon);
    if (colon != std::string_view::npos) {
        std::string_view port = host.substr(colon + 1);
        // At most five digits keeps value under 100000, so it cannot overflow before the range
        // check. For example, "8080" passes, while "0" and "70000" fail.
        if (port.empty() || port.size() > 5) return false;
        unsigned value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
    }
    if (name.empty() || name.size() > 253) return false;
    std::size_t label = 0;  // length of the current label
    // Labels are counted between dots: "a..b" fails at the second dot and "a.com." fails on its
    // empty last label. A name starting with '.' fails at once, so a valid host never begins with
    // a dot.
    for (char c : name) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
        } else if (IsHostChar(c)) {
            ++label;
        } else {
            return false;
        }
    }
    return label > 0;
}

std::optional<FavIconSource> FavIconSourceOfPage(std::string_view page_url) {
    std::string_view scheme = "http";
    std::string_view rest = page_url;
    if (StartsWithNoCase(page_url, "http://")) {
        rest.remove_prefix(7);
    } else if (StartsWithNoCase(page_url, "https://")) {
        scheme = "https";
        rest.remove_prefix(8);
    }
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!IsValidFavIconHost(host)) return std::nullopt;
    FavIconSource source;
    source.host = std::string(host);
    source.url = std::string(scheme) + "://" + source.host + "/favicon.ico";
    return source;
}

bool FavIconExists(const std::string& host, const std::filesystem::path& favicons_folder) {
    if (!IsValidFavIconHost(host)) return false;
    std::error_code ec;
    // The error_code overload reports failures in ec instead of throwing.
    auto status = std::filesystem::status(favicons_folder / host, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool GetFavIcon(std::chrono::milliseconds timeout, const std::string& url, const std::string& name,
                const std::filesystem::path& favicons_folder) {
    if (!IsValidFavIconHost(name)) return false;
    // The pid and the counter keep temporary names apart between processes and between calls in
    // one process. O_EXCL below still refuses any name that already exists.
    static std::atomic<unsigned> counter{0};
    // A leading dot keeps the temporary name from ever equalling a host.
    std::filesystem::path temp = favicons_folder / ("." + name + "." + std::to_string(::getpid()) +
                                                    "." + std::to_string(counter++) + ".part");
    Fd file;
    std::size_t stored = 0;
    bool full = false;
    bool write_failed = false;

    HttpRequest r = PageRequest(url, Texts().m_strAppTitle, timeout);
    r.on_head = [&](const HttpResponseHead& head) {
        if (head.status != 200) return false;
        // The file is created only after a 200 head, so other statuses leave nothing on disk. If
        // open fails, on_head returns false and the call returns false below.
        file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        return file.fd >= 0;
    };
    r.on_body = [&](std::string_view chunk) {
        // Each chunk is clipped to what the limit still allows. With stored at 60000 and a
        // 10000-byte chunk, 5536 bytes are written, stored reaches 65536, and returning false ends
        // the transfer.
        std::string_view part = chunk.substr(0, kFavIconLimit - stored);
        if (!WriteAll(file.fd, part)) {
            write_failed = true;
            return false;
        }
        stored += part.size();
        if (part.size() < chunk.size() || stored == kFavIconLimit) {
            full = true;
            return false;
        }
        return true;
    };
    HttpResult result = PerformHttp(r);
    if (file.fd < 0) return false;
    bool whole = result.error == HttpError::kOk && !result.body_skipped;
    // A transfer cut short is kept only when on_body stopped it at the limit and PerformHttp
    // reports that stop as kWriteError. A write failure, any other error or a skipped body
    // discards the file.
    bool keep = !write_failed && (whole || (full && result.error == HttpError::kWriteError));
    // A failed close may mean the data never reached the file, so that file is discarded too.
    if (::close(file.fd) != 0) keep = false;
    file.fd = -1;
    std::error_code ec;
    if (keep) {
        // The rename puts the finished file under the host's name, replacing an older favicon of
        // that host; on failure the temporary file is removed below.
        std::filesystem::rename(temp, favicons_folder / name, ec);
        if (!ec) return true;
    }
    std::filesystem::remove(temp, ec);
    return false;
}

bool FetchFavIconOfPage(std::string_view page_url, const std::filesystem::path& favicons_folder,
                        std::chrono::milliseconds timeout) {
    std::optional<FavIconSource> source = FavIconSourceOfPage(page_url);
    // The result is false both when the icon is already stored and when the fetch fails.
    if (!source || FavIconExists(source->host, favicons_folder)) return false;
    return GetFavIcon(timeout, source->url, source->host, favicons_folder);
}

std::string PingAddress(std::string_view setting_value) {
    return setting_value.empty() ? std::string(kDefaultPingAddress) : std::string(setting_value);
}

FirstRunPingOptions FirstRunPingOptionsFromSettings() {
    FirstRunPingOptions options;
    options.address = PingAddress(ReadSetting(kPingAddressSetting));
    return options;
}

int FirstRunPingThread(const FirstRunPingOptions& options) {
    // The probe waits out the whole delay before its single fetch, drops the text and any failure,
    // and returns 0 either way.
    std::this_thread::sleep_for(options.delay);
    FetchUrlText(options.address, options.timeout);
    return 0;
}

}  // namespace vz
