#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "net/own_connections.h"

namespace vz {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long kMaxRedirects = 10;
constexpr milliseconds kPollSlice{50};

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsTokenChar(unsigned char c) {
    return c > 0x20 && c < 0x7f && c != ':' && c != '(' && c != ')' && c != ',' && c != ';' &&
           c != '"' && c != '/' && c != '[' && c != ']' && c != '?' && c != '=' && c != '{' &&
           c != '}' && c != '\\' && c != '<' && c != '>' && c != '@';
}

bool IsSendableName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return IsTokenChar(static_cast<unsigned char>(c));
    });
}

bool IsSendableValue(std::string_view value) {
    if (TrimBlanks(value).empty()) return false;
    return std::none_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool Append(Slist& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    list.release();
    list.reset(grown);
    return true;
}

// The header lines handed to curl, and the cookies that go through its per-request store.
struct OutgoingHeaders {
    Slist lines;
    std::vector<std::pair<std::string, std::string>> cookies;
};

OutgoingHeaders BuildHeaders(const HttpRequest& request) {
    OutgoingHeaders out;
    out.cookies = ParseCookieText(request.cookie);
    std::vector<std::string> sent;  // names already on the list
    auto already = [&](std::string_view name) {
        return std::any_of(sent.begin(), sent.end(),
                           [&](const std::string& s) { return EqualsNoCase(s, name); });
    };
    auto add = [&](const std::string& name, const std::string& value) {
        if (!IsSendableName(name) || !IsSendableValue(value) || already(name)) return;
        if (EqualsNoCase(name, "Cookie")) {
            for (auto& c : ParseCookieText(value)) out.cookies.push_back(std::move(c));
            return;
        }
        sent.push_back(name);
        Append(out.lines, name + ": " + std::string(TrimBlanks(value)));
    };

    const HttpHeader* own_agent = FindHeader(request.headers, "User-Agent");
    bool agent_in_list = own_agent && IsSendableValue(own_agent->value);
    if (!agent_in_list) add("User-Agent", request.agent);
    for (const HttpHeader& h : request.headers) add(h.name, h.value);
    // curl would add "Accept: */*" by itself; an empty entry removes it.
    if (!already("Accept")) Append(out.lines, "Accept:");
    return out;
}

std::string HostOf(const std::string& url) {
    std::string host;
    CURLU* u = curl_url();
    if (!u) return host;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) host = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
    return host;
}

// State shared between the transfer loop and curl's callbacks; lives on PerformHttp's stack.
struct Transfer {
    const HttpRequest* request = nullptr;
    CURL* easy = nullptr;
    Clock::time_point start;
    Clock::time_point last_byte;
    bool any_byte = false;

    HttpResponseHead pending;  // the reply whose header lines are arriving
    bool head_delivered = false;
    bool head_declined = false;
    bool sink_refused = false;
    bool cancelled = false;
    HttpResult result;

    void Touch() {
        last_byte = Clock::now();
        any_byte = true;
    }

    bool CancelRequested() const {
        if (request->cancel && request->cancel->load(std::memory_order_relaxed)) return true;
        return request->should_cancel && request->should_cancel();
    }

    // Called as bytes arrive: feeds the idle watchdog; false (and marked cancelled) when the
    // caller asked to stop, which the curl callbacks turn into an aborted transfer.
    bool Arrived() {
        Touch();
        if (!CancelRequested()) return true;
        cancelled = true;
        return false;
    }

    // Hands the final reply's head to the caller; false when the caller declines the body.
    bool DeliverHead() {
        if (head_delivered) return !head_declined;
        head_delivered = true;
        HttpResponseHead& h = pending;
        if (const HttpHeader* len = FindHeader(h.headers, "Content-Length")) {
            h.content_length = ParseContentLength(len->value);
        }
        if (const HttpHeader* range = FindHeader(h.headers, "Content-Range")) {
            h.content_range = ParseContentRange(range->value);
        }
        h.content_type = HeaderValue(h.headers, "Content-Type");
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
            h.final_url = url;
        }
        result.head = h;
        result.has_head = true;
        if (request->on_head && !request->on_head(result.head)) head_declined = true;
        return !head_declined;
    }
};

// A request's connections, known to OwnConnections from the moment each stands until the
// request ends.
class OwnConnectionHolds {
  public:
    OwnConnectionHolds() = default;
    OwnConnectionHolds(const OwnConnectionHolds&) = delete;
    OwnConnectionHolds& operator=(const OwnConnectionHolds&) = delete;
    ~OwnConnectionHolds() {
        for (const TcpConnection& c : held_) OwnConnections::Program().Release(c);
    }

    // Addresses as curl writes them; a pair that is not one is never ours to hold.
    void Hold(const char* local_ip, int local_port, const char* remote_ip, int remote_port) {
        if (!local_ip || !remote_ip || !IsPort(local_port) || !IsPort(remote_port)) return;
        const std::optional<IpAddress> local = ParseIpAddress(local_ip);
        const std::optional<IpAddress> remote = ParseIpAddress(remote_ip);
        if (!local || !remote) return;
        const TcpConnection c{{*local, static_cast<std::uint16_t>(local_port)},
                              {*remote, static_cast<std::uint16_t>(remote_port)}};
        OwnConnections::Program().Hold(c);
        held_.push_back(c);
    }

  private:
    static bool IsPort(int port) { return port > 0 && port <= 65535; }
    std::vector<TcpConnection> held_;
};

// Called by curl once a connection stands, right before each request on it is sent.
int OnConnectionReady(void* user, char* remote_ip, char* local_ip, int remote_port,
                      int local_port) {
    static_cast<OwnConnectionHolds*>(user)->Hold(local_ip, local_port, remote_ip, remote_port);
    return CURL_PREREQFUNC_OK;
}

void StartReply(HttpResponseHead& head, std::string_view line) {
    head = HttpResponseHead();
    std::size_t space = line.find(' ');
    head.version = std::string(line.substr(0, space));
    if (space != std::string_view::npos) {
        std::string_view rest = TrimBlanks(line.substr(space + 1));
        int status = 0;
        for (std::size_t i = 0; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) {
            status = status * 10 + (rest[i] - '0');
        }
        head.status = status;
    }
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (!t->Arrived()) return 0;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    if (line.substr(0, 5) == "HTTP/") {
        StartReply(t->pending, line);
        return bytes;
    }
    if (line.empty()) {
        int status = t->pending.status;
        if (status >= 100 && status < 200) return bytes;  // an interim reply; the real one follows
        // A redirect that curl will follow: its head is not the caller's business.
        if (status >= 300 && status < 400 && FindHeader(t->pending.headers, "Location"))
            return bytes;
        return t->DeliverHead() ? bytes : 0;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !t->pending.headers.empty()) {
        std::string& value = t->pending.headers.back().value;
        value += ' ';
        value += TrimBlanks(line);
        return bytes;
    }
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        t->pending.headers.push_back(
            {std::string(line.substr(0, colon)), std::string(TrimBlanks(line.substr(colon + 1)))});
    }
    return bytes;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (!t->Arrived()) return 0;
    if (!t->DeliverHead()) return 0;
    if (t->request->on_body && !t->request->on_body(std::string_view(data, bytes))) {
        t->sink_refused = true;
        return 0;
    }
    t->result.body_bytes += bytes;
    return bytes;
}

HttpError ClassifyCurlCode(CURLcode code, const Transfer& t, bool* body_skipped) {
    switch (code) {
        case CURLE_OK:
            return HttpError::kOk;
        case CURLE_WRITE_ERROR:
            if (t.cancelled) return HttpError::kCancelled;
            if (t.head_declined) {
                *body_skipped = true;
                return HttpError::kOk;
            }
            if (t.sink_refused) return HttpError::kWriteError;
            return HttpError::kOther;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::kTimeout;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return HttpError::kCutShort;
        default:
            return HttpError::kOther;
    }
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The easy handle on the multi handle for as long as the guard lives.
class MultiAttachment {
  public:
    MultiAttachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        curl_multi_add_handle(multi_, easy_);
    }
    ~MultiAttachment() { curl_multi_remove_handle(multi_, easy_); }
    MultiAttachment(const MultiAttachment&) = delete;
    MultiAttachment& operator=(const MultiAttachment&) = delete;

  private:
    CURLM* multi_;
    CURL* easy_;
};

// Everything curl is told before the transfer: address, protocols, redirects, headers,
// cookies, time-outs and the callbacks. `out`, `errbuf`, `t` and `own` must outlive the
// transfer.
void ConfigureEasy(CURL* e, const HttpRequest& request, const OutgoingHeaders& out, char* errbuf,
                   Transfer& t, OwnConnectionHolds& own) {
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A proxy's tunnel reply must not pass for the server's head.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (request.read_size > 0)
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(request.read_size));
    curl_easy_setopt(
        e, CURLOPT_HTTP_VERSION,
        request.version == HttpVersion::k1_0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, out.lines.get());
    if (request.timeouts.connect.count() > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request.timeouts.connect.count()));
    }
    // A cookie store of this request alone: it holds the caller's cookies for the address's
    // host and whatever a redirect sets, and sends each only to the host it belongs to.
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    if (!out.cookies.empty()) {
        std::string host = HostOf(request.url);
        if (!host.empty()) {
            for (const auto& [name, value] : out.cookies) {
                std::string line = host + "\tFALSE\t/\tFALSE\t0\t" + name + "\t" + value;
                curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
            }
        }
    }
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &OnConnectionReady);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &own);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
}

// How the transfer loop ended: curl finished it (`code`), or our own checks stopped it.
struct LoopEnd {
    CURLcode code = CURLE_OK;
    std::optional<HttpError> stopped;
};

// The cancel, the overall deadline and the idle watchdog. Sets `end` and returns nullopt when
// one of them stops the transfer; otherwise how long the next wait may last.
std::optional<milliseconds> CheckLimits(Transfer& t, LoopEnd& end) {
    const HttpTimeouts& limits = t.request->timeouts;
    const Clock::time_point now = Clock::now();
    if (t.CancelRequested()) {
        end.stopped = HttpError::kCancelled;
        t.result.detail = "cancelled";
        return std::nullopt;
    }
    milliseconds wait = kPollSlice;
    if (limits.total.count() > 0) {
        auto left_total = limits.total - std::chrono::duration_cast<milliseconds>(now - t.start);
        if (left_total.count() <= 0) {
            end.stopped = HttpError::kTimeout;
            t.result.detail = "overall deadline passed";
            return std::nullopt;
        }
        wait = std::min(wait, left_total);
    }
    if (limits.idle.count() > 0) {
        // Before the first byte the connect time-out may be the longer wait.
        milliseconds limit = t.any_byte ? limits.idle : std::max(limits.idle, limits.connect);
        auto quiet = std::chrono::duration_cast<milliseconds>(now - t.last_byte);
        if (quiet >= limit) {
            end.stopped = HttpError::kTimeout;
            t.result.detail = "no data within the idle time-out";
            return std::nullopt;
        }
        wait = std::min(wait, limit - quiet);
    }
    return std::max(wait, milliseconds(1));
}

// Drives the transfer until curl reports it done or CheckLimits stops it.
LoopEnd RunTransfer(CURLM* multi, Transfer& t) {
    LoopEnd end;
    while (true) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        int left = 0;
        bool done = false;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                end.code = msg->data.result;
            }
        }
        if (done) return end;
        if (mc != CURLM_OK) {
            end.stopped = HttpError::kOther;
            t.result.detail = curl_multi_strerror(mc);
            return end;
        }
        std::optional<milliseconds> wait = CheckLimits(t, end);
        if (!wait) return end;
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait->count()), nullptr);
    }
}

// The result's error and detail from how the loop ended.
void Conclude(Transfer& t, const LoopEnd& end, const char* errbuf) {
    if (end.stopped) {
        t.result.error = *end.stopped;
        return;
    }
    t.result.error = ClassifyCurlCode(end.code, t, &t.result.body_skipped);
    if (end.code != CURLE_OK && !t.result.body_skipped) {
        t.result.detail = errbuf[0] ? errbuf : curl_easy_strerror(end.code);
    }
    // A reply without body bytes whose head was held back (a redirect curl did not follow).
    if (t.result.error == HttpError::kOk && !t.head_delivered && t.pending.status != 0) {
        t.DeliverHead();
    }
}

}  // namespace

const char* HttpErrorName(HttpError error) {
    switch (error) {
        case HttpError::kOk:
            return "ok";
        case HttpError::kTimeout:
            return "timeout";
        case HttpError::kCutShort:
            return "cut short";
        case HttpError::kWriteError:
            return "write error";
        case HttpError::kCancelled:
            return "cancelled";
        case HttpError::kOther:
            return "other";
    }
    return "other";
}

HttpResult PerformHttp(const HttpRequest& request) {
    GlobalInitOnce();
    Transfer t;
    t.request = &request;
    t.start = t.last_byte = Clock::now();

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        t.result.detail = "curl could not be initialised";
        return t.result;
    }
    t.easy = easy.get();
    char errbuf[CURL_ERROR_SIZE] = {};
    const OutgoingHeaders out = BuildHeaders(request);
    OwnConnectionHolds own;  // released when the request is over, after the handles are detached
    ConfigureEasy(easy.get(), request, out, errbuf, t, own);

    LoopEnd end;
    {
        MultiAttachment attached(multi.get(), easy.get());
        end = RunTransfer(multi.get(), t);
    }
    Conclude(t, end, errbuf);
    return t.result;
}

HttpResult HttpGetText(HttpRequest request, std::string* body, std::size_t max_body) {
    body->clear();
    bool full = false;
    request.on_body = [&](std::string_view chunk) {
        std::size_t room = max_body - body->size();
        body->append(chunk.substr(0, room));
        if (chunk.size() > room) {
            full = true;
            return false;
        }
        return true;
    };
    HttpResult result = PerformHttp(request);
    if (full && result.error == HttpError::kWriteError) {
        result.error = HttpError::kOk;
        result.detail.clear();
    }
    return result;
}

}  // namespace vz
