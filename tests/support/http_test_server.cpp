#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vz::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A head still lacking its blank line beyond 64 KiB is refused; the check runs before each read,
// so the buffer can exceed it by less than one 4096-byte chunk.
constexpr std::size_t kMaxHead = 64 * 1024;
// Polls are cut into 20 ms slices so connection threads notice a stop within about that time.
constexpr milliseconds kSlice{20};
// Deadline for the whole request head, counted from the start of reading, not per read.
constexpr milliseconds kHeadReadLimit{5000};

// ASCII only, so header names compare the same under any locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// Strips spaces and tabs at both ends and a trailing carriage return, which header values and
// range parts may carry.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Any status outside this list gets the phrase "Status"; Reply::Status also uses the phrase as its
// body.
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// The whole text must be digits: "", "12a", " 12" and values over 64 bits all fail, which is why
// callers trim first.
bool ParseNumber(std::string_view s, std::uint64_t* out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && p == s.data() + s.size();
}

// A single "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of `size` bytes.
// Returns false when the header is not one such range (then Range is ignored); *satisfiable
// tells whether it fits the body.
bool ParseRange(std::string_view value, std::uint64_t size, std::uint64_t* first,
                std::uint64_t* last, bool* satisfiable) {
    // With a 100-byte body: "bytes=-30" gives 70-99, "bytes=-200" gives 0-99, "bytes=-0" is
    // unsatisfiable, "bytes=10-" gives 10-99, "bytes=50-500" is clamped to 50-99, "bytes=100-" is
    // unsatisfiable, and "bytes=20-10" or any list with a comma is not a range at all.
    value = Trim(value);
    if (value.substr(0, 6) != "bytes=") return false;
    value.remove_prefix(6);
    if (value.find(',') != std::string_view::npos) return false;
    std::size_t dash = value.find('-');
    if (dash == std::string_view::npos) return false;
    std::string_view a = Trim(value.substr(0, dash)), b = Trim(value.substr(dash + 1));
    std::uint64_t x = 0, y = 0;
    if (a.empty()) {  // the last n bytes
        if (!ParseNumber(b, &y)) return false;
        *satisfiable = y > 0 && size > 0;
        *first = y >= size ? 0 : size - y;
        *last = size ? size - 1 : 0;
        return true;
    }
    if (!ParseNumber(a, &x)) return false;
    if (b.empty()) {
        y = size ? size - 1 : 0;
    } else if (!ParseNumber(b, &y) || y < x) {
        return false;
    }
    *satisfiable = x < size;
    *first = x;
    *last = std::min<std::uint64_t>(y, size ? size - 1 : 0);
    return true;
}

// Tests talk to 127.0.0.1 only: a proxy named in the environment must not carry that traffic
// elsewhere. Set once, before the first server exists and so before any request.
void KeepLoopbackOffProxies() {
    // call_once keeps the variables from growing on every server; an existing value is extended
    // rather than replaced, under both the lower and upper case names.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* name : {"no_proxy", "NO_PROXY"}) {
            const char* old = std::getenv(name);
            std::string value =
                old && *old ? std::string(old) + ",127.0.0.1,localhost" : "127.0.0.1,localhost";
            ::setenv(name, value.c_str(), 1);
        }
    });
}

}  // namespace

// The first matching header wins, compared without case; an absent header and an empty one both
// give "", and HasHeader tells them apart.
std::string RecordedRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (SameNoCase(n, name)) return v;
    }
    return {};
}

bool RecordedRequest::HasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return SameNoCase(h.first, name); });
}

// Names come in arrival order with their original case, duplicates kept.
std::vector<std::string> RecordedRequest::HeaderNames() const {
    std::vector<std::string> names;
    for (const auto& h : headers) names.push_back(h.first);
    return names;
}

Reply Reply::Text(std::string body, std::string content_type) {
    Reply r;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    return r;
}

// The reason phrase doubles as the plain-text body, e.g. 404 sends "Not Found".
Reply Reply::Status(int status) {
    Reply r;
    r.status = status;
    r.content_type = "text/plain";
    r.body = Reason(status);
    return r;
}

// The target goes out as an extra Location header; Handle writes those after its own headers.
Reply Reply::Redirect(int status, std::string location) {
    Reply r;
    r.status = status;
    r.content_type = "text/plain";
    r.body = "moved";
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

// Every byte depends on its index: i*7 repeats every 256 bytes and i/251 shifts it, so byte 0 is
// 0, byte 1 is 7 and byte 251 is 222, and a served range can be checked against its offset.
std::string PatternBody(std::size_t n) {
    std::string body(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return body;
}

struct HttpTestServer::Impl {
    int listen_fd = -1;
    // Writing a byte to the second descriptor makes the acceptor's endless poll return.
    int wake_pipe[2] = {-1, -1};
    std::uint16_t port = 0;
    std::thread acceptor;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // new requests, or stopping
    bool stopping = false;
    // Keyed by the exact path with the query removed.
    std::map<std::string, Handler> routes;
    // Counted only for routed paths; ClearRequests leaves these counts alone.
    std::map<std::string, int> hits;
    // Every request whose head was read, in the order Decide took the lock, including those
    // answered 404.
    std::vector<RecordedRequest> requests;
    // Kept so the destructor can join each one.
    std::vector<std::thread> connections;

    bool Stopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Sleeps, waking early when the server stops; false when it stops.
    bool Pause(milliseconds d) {
        std::unique_lock lock(mutex);
        // The predicate is true once stopping is set, so the result is false on stop and true when
        // the full time has passed.
        return !changed.wait_for(lock, d, [&] { return stopping; });
    }

    void AcceptLoop() {
        while (true) {
            // Polls forever on both descriptors; a readable wake pipe or a poll error other than
            // EINTR ends the loop, and a failed accept is just skipped.
            pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
            int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (fds[1].revents & POLLIN)) return;
            if (!(fds[0].revents & POLLIN)) continue;
            int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Checking stopping under the same lock that guards connections keeps a late
            // connection from gaining a thread after the stop began.
            std::lock_guard lock(mutex);
            if (stopping) {
                ::close(fd);
                return;
            }
            connections.emplace_back([this, fd] { Handle(fd); });
        }
    }

    // Waits until fd is readable (or writable); false when the server stops or time runs out.
    bool WaitFor(int fd, short events, Clock::time_point until) {
        // Any poll event, including an error or hang-up, counts as ready; the following recv or
        // send then reports it.
        while (!Stopping()) {
            if (Clock::now() >= until) return false;
            pollfd p{fd, events, 0};
            int n = ::poll(&p, 1, static_cast<int>(kSlice.count()));
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) return false;
        }
        return false;
    }

    bool SendAll(int fd, std::string_view data) {
        while (!data.empty()) {
            if (!WaitFor(fd, POLLOUT, Clock::now() + std::chrono::seconds(30))) return false;
            // MSG_NOSIGNAL turns a peer that went away into an error return instead of SIGPIPE
            // killing the test.
            ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    static void Reset(int fd) {
        // A zero linger time makes close reset the connection at once and drop unsent data.
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
    }

    // Closes after the peer had the chance to read everything: half-close, then wait for its end.
    void CloseGently(int fd) {
        ::shutdown(fd, SHUT_WR);
        // Drains and discards what the peer still sends for up to 2 s, until it closes its side or
        // errors, so the peer is not reset before reading the reply.
        auto until = Clock::now() + std::chrono::seconds(2);
        char buf[4096];
        while (WaitFor(fd, POLLIN, until)) {
            ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
        }
        ::close(fd);
    }

    bool ReadRequest(int fd, RecordedRequest* req) {
        std::string buf;
        auto until = Clock::now() + kHeadReadLimit;
        std::size_t end = std::string::npos;
        // Bytes after the blank line, such as a request body, may be read into buf but are never
        // used.
        while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
            if (buf.size() > kMaxHead || !WaitFor(fd, POLLIN, until)) return false;
            char chunk[4096];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n == 0) return false;
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return false;
            }
            buf.append(chunk, static_cast<std::size_t>(n));
        }
        std::string_view head(buf.data(), end);
        std::size_t eol = head.find("\r\n");
        std::string_view line = head.substr(0, eol);
        // Splits at the first and last space, so "GET /a b HTTP/1.1" keeps "/a b" as the target; a
        // line with a single space is refused.
        std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
        if (s1 == std::string_view::npos || s2 == s1) return false;
        req->method = std::string(line.substr(0, s1));
        req->target = std::string(line.substr(s1 + 1, s2 - s1 - 1));
        req->version = std::string(line.substr(s2 + 1));
        // "/v?x=1" is looked up as "/v", while target keeps the query.
        req->path = req->target.substr(0, req->target.find('?'));
        std::string_view rest =
            eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
        while (!rest.empty()) {
            std::size_t e = rest.find("\r\n");
            std::string_view h = rest.substr(0, e);
            rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 2);
            std::size_t colon = h.find(':');
            // Header lines without a colon are skipped, not treated as errors.
            if (colon == std::string_view::npos) continue;
            req->headers.emplace_back(std::string(h.substr(0, colon)),
                                      std::string(Trim(h.substr(colon + 1))));
        }
        return true;
    }

    // Records the request and counts the hit under the lock, then runs the handler outside it, so
    // a handler can call Serve or Requests without deadlocking; earlier is 0 on a path's first
    // request, 1 on its second.
    Reply Decide(const RecordedRequest& req) {
        Handler handler;
        int earlier = 0;
        {
            std::lock_guard lock(mutex);
            requests.push_back(req);
            auto it = routes.find(req.path);
            if (it != routes.end()) {
                handler = it->second;
                earlier = hits[req.path]++;
            }
        }
        // Wakes WaitForRequests for the newly recorded request.
        changed.notify_all();
        return handler ? handler(req, earlier) : Reply::Status(404);
    }

    void Handle(int fd) {
        RecordedRequest req;
        if (!ReadRequest(fd, &req)) {
            ::close(fd);
            return;
        }
        Reply reply = Decide(req);
        // A stop during the head delay closes the connection with nothing sent.
        if (reply.head_delay.count() > 0 && !Pause(reply.head_delay)) {
            ::close(fd);
            return;
        }
        // Ends the connection before any byte of the head, but only for an abnormal end; with a
        // normal end the flag does nothing.
        if (reply.end_before_head && reply.end != Reply::End::kNormal) {
            if (reply.end == Reply::End::kReset) {
                Reset(fd);
            } else {
                CloseGently(fd);
            }
            return;
        }

        int status = reply.status;
        std::string_view body = reply.body;
        std::optional<std::string> content_range = reply.content_range;
        std::string range = req.Header("Range");
        std::uint64_t first = 0, last = 0;
        bool fits = false;
        if (reply.accept_ranges && !range.empty() &&
            ParseRange(range, reply.body.size(), &first, &last, &fits)) {
            std::string total = std::to_string(reply.body.size());
            if (fits) {
                status = 206;
                body = body.substr(first, last - first + 1);
                if (!content_range) {
                    content_range =
                        "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + total;
                }
            } else {
                status = 416;
                body = {};
                if (!content_range) content_range = "bytes */" + total;
            }
        }
        // Cleared after range handling, so a HEAD reply's Content-Length is 0 unless the reply
        // sets content_length.
        if (req.method == "HEAD") body = {};

        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
        if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "\r\n";
        // content_length lets a reply advertise a length other than the bytes actually sent.
        if (reply.send_content_length) {
            head +=
                "Content-Length: " + std::to_string(reply.content_length.value_or(body.size())) +
                "\r\n";
        }
        if (reply.accept_ranges) head += "Accept-Ranges: bytes\r\n";
        if (content_range) head += "Content-Range: " + *content_range + "\r\n";
        for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
        // Each connection carries one request and reply.
        head += "Connection: close\r\n\r\n";
        if (!SendAll(fd, head)) {
            ::close(fd);
            return;
        }

        std::size_t limit = body.size();
        // An abnormal end cuts the body at end_after bytes, or at its own size if that is smaller.
        if (reply.end != Reply::End::kNormal) limit = std::min(limit, reply.end_after);
        std::size_t sent = 0;
        bool stalled = false;
        // A chunk size of 0 is treated as 1 byte per send.
        std::size_t piece_size = std::max<std::size_t>(reply.chunk_size, 1);
        while (sent < limit) {
            // The stall happens once; pieces before it are clipped so it falls exactly at
            // stall_after, e.g. chunks of 100 with stall_after 150 send 100, 50, pause, then 100
            // at a time.
            if (!stalled && sent >= reply.stall_after) {
                stalled = true;
                if (!Pause(reply.stall_for)) break;
            }
            std::size_t piece = std::min(piece_size, limit - sent);
            if (!stalled && reply.stall_after > sent)
                piece = std::min(piece, reply.stall_after - sent);
            if (!SendAll(fd, body.substr(sent, piece))) {
                ::close(fd);
                return;
            }
            sent += piece;
            // The chunk delay runs between pieces, not after the last, and a stop during it ends
            // the body early.
            if (reply.chunk_delay.count() > 0 && sent < limit && !Pause(reply.chunk_delay)) break;
        }
        // When the stall point is the body's end (stall_after equal to the bytes sent), the pause
        // comes after the body and before closing.
        if (!stalled && sent >= reply.stall_after && reply.stall_for.count() > 0)
            Pause(reply.stall_for);
        if (reply.end == Reply::End::kReset) {
            Reset(fd);
        } else {
            CloseGently(fd);
        }
    }
};

// Port 0 lets the kernel choose a free port, read back with getsockname; any socket, pipe, bind or
// listen failure throws.
HttpTestServer::HttpTestServer(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    KeepLoopbackOffProxies();
    Impl& s = *impl_;
    s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.listen_fd < 0 || ::pipe2(s.wake_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("test server: no socket");
    }
    int one = 1;
    ::setsockopt(s.listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(s.listen_fd, 64) != 0) {
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    s.port = ntohs(addr.sin_port);
    // Started last, once the socket listens; it holds a reference to Impl, which the unique_ptr
    // keeps in place until the destructor has joined it.
    s.acceptor = std::thread([&s] { s.AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    Impl& s = *impl_;
    {
        std::lock_guard lock(s.mutex);
        // Set under the lock so waiters in Pause and the acceptor's check see it consistently.
        s.stopping = true;
    }
    s.changed.notify_all();
    char byte = 1;
    // Wakes the acceptor's poll, which otherwise waits without limit.
    [[maybe_unused]] ssize_t w = ::write(s.wake_pipe[1], &byte, 1);
    s.acceptor.join();
    // The acceptor is joined first, so no thread can be added; the list is swapped out under the
    // lock and joined outside it, because connection threads need the lock in Stopping and Pause.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(s.mutex);
        connections.swap(s.connections);
    }
    for (std::thread& t : connections) t.join();
    ::close(s.listen_fd);
    ::close(s.wake_pipe[0]);
    ::close(s.wake_pipe[1]);
}

std::uint16_t HttpTestServer::Port() const { return impl_->port; }

std::string HttpTestServer::Host() const { return "127.0.0.1:" + std::to_string(impl_->port); }

std::string HttpTestServer::Url(std::string_view path) const {
    return "http://" + Host() + std::string(path);
}

void HttpTestServer::Serve(const std::string& path, Reply reply) {
    // Every request to the path gets a copy of the same reply, whatever its hit count.
    Serve(path, Handler([reply = std::move(reply)](const RecordedRequest&, int) { return reply; }));
}

void HttpTestServer::Serve(const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    // Replaces any earlier handler for the path; later requests use the new one even while others
    // are being served.
    impl_->routes[path] = std::move(handler);
}

std::vector<RecordedRequest> HttpTestServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

// Matches the path without its query, as recorded by ReadRequest.
std::vector<RecordedRequest> HttpTestServer::RequestsFor(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : impl_->requests) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

void HttpTestServer::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

bool HttpTestServer::WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    // Counts every recorded request since the last ClearRequests; returns at once when there are
    // already n, and false if the limit passes first.
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->requests.size() >= n; });
}

}  // namespace vz::test
