// A scriptable HTTP server for tests, on 127.0.0.1 and a port the system picks.
//
// Usage:
//   vz::test::HttpTestServer server;                       // listening once constructed
//   vz::test::Reply media;
//   media.body = vz::test::PatternBody(1000000);
//   media.accept_ranges = true;                            // 206 + Content-Range for "Range:"
//   server.Serve("/media.mp4", media);
//   ... request server.Url("/media.mp4") ...
//   auto seen = server.RequestsFor("/media.mp4");          // method, target, version, headers
//
// Every connection gets its own thread, so parallel clients (four range parts) are served at
// once. Each reply ends the connection ("Connection: close"). The request is recorded before the
// reply starts, so it is there even when the reply stalls, resets or never comes.
// Paths are matched on the target without its query; an unknown path gets 404.
// The destructor wakes every stall, closes every connection and joins all threads.
// The first server adds 127.0.0.1 and localhost to no_proxy, so a proxy set in the environment
// never carries the tests' requests off the machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;   // "GET"
    std::string target;   // as on the request line: "/a/b?x=1"
    std::string path;     // target without its query: "/a/b"
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    Headers headers;      // every header line in the order received, names as written
    std::string Header(std::string_view name) const;  // first of that name (case-blind), or ""
    bool HasHeader(std::string_view name) const;
    std::vector<std::string> HeaderNames() const;  // in order
};

// What the server does for one request.
struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/octet-stream";  // empty: no Content-Type line
    Headers headers;  // further lines after the standard ones (Set-Cookie, Location, ...)

    // true: a single "Range: bytes=a-b" / "a-" / "-n" gets 206 with the right Content-Range and
    // that slice of the body; an unsatisfiable range gets 416. false: Range is ignored.
    bool accept_ranges = false;
    std::optional<std::string> content_range;  // sent as given, whatever was asked (a wrong one)

    bool send_content_length = true;
    std::optional<std::uint64_t> content_length;  // announced instead of the true length

    std::chrono::milliseconds head_delay{0};   // wait before sending anything
    std::size_t stall_after = SIZE_MAX;        // body bytes sent before the stall...
    std::chrono::milliseconds stall_for{0};    // ...and how long it lasts
    std::size_t chunk_size = 16384;            // body written in pieces of this size...
    std::chrono::milliseconds chunk_delay{0};  // ...with this pause after each

    enum class End {
        kNormal,  // send everything, then close
        kClose,   // after end_after body bytes, close quietly (early close)
        kReset,   // after end_after body bytes, reset the connection (RST)
    };
    End end = End::kNormal;
    std::size_t end_after = 0;
    bool end_before_head = false;  // kClose/kReset before the status line is sent

    static Reply Text(std::string body, std::string content_type = "text/html");
    static Reply Status(int status);
    static Reply Redirect(int status, std::string location);
};

// Decides the reply per request; the count is how many requests this path had before this one.
using Handler = std::function<Reply(const RecordedRequest& request, int earlier_requests)>;

// n deterministic bytes (all 256 values occur), so slices can be checked byte for byte.
std::string PatternBody(std::size_t n);

class HttpTestServer {
  public:
    // port 0: a port the system picks. A fixed port (such as 8080, which the packet parser
    // watches) throws when it is taken.
    explicit HttpTestServer(std::uint16_t port = 0);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::uint16_t Port() const;
    std::string Host() const;                      // "127.0.0.1:<port>"
    std::string Url(std::string_view path) const;  // "http://127.0.0.1:<port>" + path

    void Serve(const std::string& path, Reply reply);
    void Serve(const std::string& path, Handler handler);

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsFor(std::string_view path) const;
    void ClearRequests();

    // Blocks until at least n requests have arrived in all, or the time passes.
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vz::test
