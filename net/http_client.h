// One HTTP GET over libcurl, run to its end on the calling thread.
//
// Each call builds its own curl handles and drops them before it returns; nothing is kept
// between calls (no connection reuse, no shared cookie store). Any thread may call, and many
// threads may call at once. The only process-wide step is curl_global_init, made once.
//
// What goes on the wire, in this order after the request line:
//   Host (from the address),
//   Cookie (the request's cookies plus any a redirect set, only to the host they belong to;
//     one line, cookies in the store's order),
//   User-Agent: agent (only when `headers` holds no User-Agent of its own),
//   every entry of `headers`, in the order given.
// Nothing else: no Accept, no Accept-Encoding, no Connection, unless `headers` has them.
// The first header of each name wins (later ones of the same name are dropped, like an
// add-if-new header list); entries with an empty value, or with a line break or other control
// character in the name or value, are never sent. A "Cookie" entry in `headers` is merged into
// the cookies instead of being sent twice.
//
// Redirects (http and https only, at most 10) are followed; the same headers go with each hop.
//
// Every connection a request makes is known to OwnConnections::Program() by both its ends while
// the request runs and for a while after (own_connections.h), so packet capture can pass over it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_types.h"

namespace vz {

enum class HttpError {
    kOk,          // the reply ended normally, whatever its status (or on_head declined the body)
    kTimeout,     // connect time-out, idle watchdog, or the overall deadline
    kCutShort,    // connection reset or closed early; body shorter than announced
    kWriteError,  // the body callback refused a chunk
    kCancelled,   // the cancel flag or callback asked to stop
    kOther,       // refused connection, unknown host, bad address, TLS failure, too many redirects
};
const char* HttpErrorName(HttpError error);

enum class HttpVersion { k1_0, k1_1 };

// Time limits of one request; zero means "none" for each.
struct HttpTimeouts {
    std::chrono::milliseconds connect{0};  // name lookup, TCP and TLS set-up
    // The idle watchdog: the request fails with kTimeout when no byte arrives for this long.
    // Before the first byte of the reply the limit is the larger of this and `connect`.
    std::chrono::milliseconds idle{0};
    std::chrono::milliseconds total{0};  // overall deadline of the whole request
};

struct HttpResponseHead {
    int status = 0;
    std::string version;  // "HTTP/1.0", "HTTP/1.1" as the server wrote it
    HttpHeaders headers;  // the final reply's headers, in the order received
    std::optional<std::uint64_t> content_length;
    std::optional<ContentRange> content_range;  // nullopt when absent or malformed
    std::string content_type;                   // the Content-Type value as sent, "" if none
    std::string final_url;                      // the address after redirects
};

struct HttpRequest {
    std::string url;  // http:// or https://; anything else fails with kOther
    std::string agent;
    HttpHeaders headers;
    // Cookie text in the form "a=1; b=2" (see ParseCookieText); sent to the address's host.
    std::string cookie;
    HttpVersion version = HttpVersion::k1_0;
    HttpTimeouts timeouts;

    // Stop requests, checked at least every 50 ms and before each chunk; either may be unset.
    const std::atomic<bool>* cancel = nullptr;
    std::function<bool()> should_cancel;  // true: stop

    // Called once with the final reply's head, before any of its body. Return false to skip
    // the body: the request then ends at once with kOk and `body_skipped`.
    std::function<bool(const HttpResponseHead&)> on_head;
    // Called with the body bytes as they arrive (any chunk size). Return false to refuse a
    // chunk: the request ends with kWriteError. Unset: the body is read and dropped.
    std::function<bool(std::string_view)> on_body;
    // Largest piece read from the connection at once (and so the largest on_body chunk);
    // 0 keeps curl's default (16 KiB). Bulk downloads read 64 KiB at a time.
    std::size_t read_size = 0;
};

struct HttpResult {
    HttpError error = HttpError::kOther;
    bool has_head = false;  // a final reply's head arrived; `head` is valid
    HttpResponseHead head;
    bool body_skipped = false;
    std::uint64_t body_bytes = 0;  // body bytes handed to on_body (or dropped)
    std::string detail;            // what went wrong, for diagnostics only; never holds cookies
};

HttpResult PerformHttp(const HttpRequest& request);

// Convenience for small replies: collects at most max_body bytes of the body into *body
// (bytes past the limit are not read: the request stops there and still counts as kOk).
HttpResult HttpGetText(HttpRequest request, std::string* body, std::size_t max_body);

}  // namespace vz
