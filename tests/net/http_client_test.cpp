/*
 * Exercises PerformHttp against a local HttpTestServer. It covers which headers and HTTP version
 * go out, how ranged replies and their Content-Range are reported, redirects and the cookies they
 * carry, the timeouts, broken connections, cancelling and stopping by callback, and parallel
 * ranged downloads that rejoin into the whole body. Each test serves canned Reply objects by path
 * and runs requests built by the fixture's Get. It then compares either the server's recorded
 * requests or the returned HttpResult. The last tests use raw sockets: one checks that
 * OwnConnections learns each connection a request opens, and one checks IP address parsing.
 */
#include "net/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "net/http_limits.h"
#include "net/own_connections.h"
#include "tests/support/http_test_server.h"

namespace vz {
namespace {

using namespace std::chrono_literals;
using test::HttpTestServer;
using test::PatternBody;
using test::Reply;
using Names = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Short limits, so failures show within a second.
constexpr HttpTimeouts kShort{.connect = 2000ms, .idle = 2000ms, .total = 10000ms};

// The fixture owns one server per test. Get builds a request to a path on it with the program's
// agent and the short limits, and Fetch gathers the delivered body into a string.
class HttpClientTest : public ::testing::Test {
  protected:
    HttpRequest Get(const std::string& path) {
        HttpRequest r;
        r.url = server.Url(path);
        r.agent = std::string(kProgramAgent);
        r.timeouts = kShort;
        return r;
    }
    // Runs the request and collects the body.
    HttpResult Fetch(HttpRequest r, std::string* body) {
        body->clear();
        // The sink always returns true, so only the server, a limit or a cancel can end the body.
        r.on_body = [body](std::string_view chunk) {
            body->append(chunk);
            return true;
        };
        return PerformHttp(r);
    }
    HttpTestServer server;
};

// The cookies of a Cookie line in name order: the line's own order is the cookie store's.
std::string SortedCookies(std::string line) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Splits on "; ", keeping empty pieces; when no separator is left, npos − start makes substr
    // take the rest. For example, "b=2; a=1" becomes "a=1; b=2". The <= lets an empty line give
    // one empty piece.
    while (start <= line.size()) {
        std::size_t semi = line.find("; ", start);
        pieces.push_back(line.substr(start, semi - start));
        if (semi == std::string::npos) break;
        start = semi + 2;
    }
    std::sort(pieces.begin(), pieces.end());
    std::string out;
    for (const auto& p : pieces) out += (out.empty() ? "" : "; ") + p;
    return out;
}

// The probe's headers as a captured browser request would give them.
HttpHeaders ProbeHeaders() {
    // A Range header plus a full browser set, including User-Agent, Referer and Connection, used
    // where a request must send captured headers unchanged.
    return {{"Range", "bytes=10-"},
            {"User-Agent", "Mozilla/5.0 (X11)"},
            {"Referer", "http://site.example/watch"},
            {"Accept", "*/*"},
            {"Accept-Language", "en-US,en;q=0.5"},
            {"Accept-Encoding", "identity"},
            {"Connection", "keep-alive"}};
}

TEST_F(HttpClientTest, SendsExactlyTheGivenHeadersInOrder) {
    server.Serve("/m", Reply::Text("x"));
    struct Case {
        const char* what;
        HttpHeaders headers;
        std::string cookie;
        test::Headers expected;  // after Host
    };
    // Host always comes first, then a single Cookie line if there is any cookie, then the
    // program's agent unless the headers carry one, then the given headers in order. Repeats keep
    // only the first; empty values, values with line breaks and names with spaces are dropped.
    // Cookie pieces without '=' are dropped, and a Cookie header is merged into the same line.
    const Case cases[] = {
        {"captured headers replace the agent",
         ProbeHeaders(),
         "",
         {{"Range", "bytes=10-"},
          {"User-Agent", "Mozilla/5.0 (X11)"},
          {"Referer", "http://site.example/watch"},
          {"Accept", "*/*"},
          {"Accept-Language", "en-US,en;q=0.5"},
          {"Accept-Encoding", "identity"},
          {"Connection", "keep-alive"}}},
        {"no captured agent: the program's agent, nothing else added",
         {{"Range", "bytes=0-250000"}},
         "",
         {{"User-Agent", "Vezudidirez"}, {"Range", "bytes=0-250000"}}},
        {"empty values, repeated names and line breaks are not sent",
         {{"Referer", ""},
          {"Range", "bytes=5-"},
          {"Range", "bytes=7-"},
          {"X-Evil", "a\r\nInjected: 1"},
          {"Bad Name", "v"}},
         "",
         {{"User-Agent", "Vezudidirez"}, {"Range", "bytes=5-"}}},
        {"cookies go in one Cookie line after Host",
         {{"Range", "bytes=10-"}, {"Cookie", "c=3"}},
         "a=1; noequals; b=",
         {{"Cookie", "a=1; b=; c=3"}, {"User-Agent", "Vezudidirez"}, {"Range", "bytes=10-"}}},
    };
    for (const Case& c : cases) {
        server.ClearRequests();
        HttpRequest r = Get("/m");
        r.headers = c.headers;
        r.cookie = c.cookie;
        HttpResult res = PerformHttp(r);
        ASSERT_EQ(res.error, HttpError::kOk) << c.what << ": " << res.detail;
        auto seen = server.RequestsFor("/m");
        ASSERT_EQ(seen.size(), 1u) << c.what;
        test::Headers expected = c.expected;
        // Host is added here because its value depends on the server's port.
        expected.insert(expected.begin(), {"Host", server.Host()});
        test::Headers got = seen[0].headers;
        for (auto& [name, value] : got) {
            // The Cookie line's order follows the cookie store, so only the sorted pieces are
            // compared.
            if (name == "Cookie") value = SortedCookies(value);
        }
        EXPECT_EQ(got, expected) << c.what;
        EXPECT_EQ(seen[0].method, "GET");
        // With no version set, the request line says HTTP/1.0.
        EXPECT_EQ(seen[0].version, "HTTP/1.0") << c.what;
    }
}

TEST_F(HttpClientTest, SpeaksTheRequestedHttpVersion) {
    server.Serve("/v", Reply::Text("x"));
    HttpRequest r = Get("/v?q=1");
    // The version field alone chooses the request line's version; the target keeps its query
    // string.
    r.version = HttpVersion::k1_1;
    ASSERT_EQ(PerformHttp(r).error, HttpError::kOk);
    r.version = HttpVersion::k1_0;
    ASSERT_EQ(PerformHttp(r).error, HttpError::kOk);
    auto seen = server.RequestsFor("/v");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].version, "HTTP/1.1");
    EXPECT_EQ(seen[1].version, "HTTP/1.0");
    EXPECT_EQ(seen[1].target, "/v?q=1");
}

TEST_F(HttpClientTest, RangesAndContentRange) {
    const std::string media = PatternBody(100000);
    Reply ranged;
    ranged.body = media;
    ranged.accept_ranges = true;
    Reply ignoring;
    ignoring.body = media;
    Reply wrong = ranged;
    // wrong announces a range starting at 0 though 10 was asked; the client reports that header as
    // sent and still delivers the body. broken's header cannot be parsed, so no content range is
    // reported.
    wrong.content_range = "bytes 0-99989/100000";
    Reply broken = ranged;
    broken.content_range = "bytes ten-twenty/100000";
    server.Serve("/ranged", ranged);
    server.Serve("/ignoring", ignoring);
    server.Serve("/wrong", wrong);
    server.Serve("/broken", broken);

    struct Case {
        const char* path;
        const char* range;
        int status;
        std::optional<ContentRange> content_range;
        std::string body;
    };
    // content_length is this reply's own body length. For example, bytes=10- of 100000 gives
    // ContentRange{10, 99999, 100000} and 99990 bytes. A server that ignores the range answers 200
    // with the whole body and no content range.
    const Case cases[] = {
        {"/ranged", "bytes=10-", 206, ContentRange{10, 99999, 100000}, media.substr(10)},
        {"/ranged", "bytes=25001-50000", 206, ContentRange{25001, 50000, 100000},
         media.substr(25001, 25000)},
        {"/ranged", "bytes=75001-", 206, ContentRange{75001, 99999, 100000}, media.substr(75001)},
        {"/ignoring", "bytes=10-", 200, std::nullopt, media},
        {"/wrong", "bytes=10-", 206, ContentRange{0, 99989, 100000}, media.substr(10)},
        {"/broken", "bytes=10-", 206, std::nullopt, media.substr(10)},
    };
    for (const Case& c : cases) {
        HttpRequest r = Get(c.path);
        r.headers = {{"Range", c.range}};
        std::string body;
        HttpResult res = Fetch(r, &body);
        SCOPED_TRACE(std::string(c.path) + " " + c.range);
        ASSERT_EQ(res.error, HttpError::kOk) << res.detail;
        ASSERT_TRUE(res.has_head);
        EXPECT_EQ(res.head.status, c.status);
        EXPECT_EQ(res.head.content_range, c.content_range);
        EXPECT_EQ(res.head.content_length, c.body.size());
        EXPECT_EQ(res.body_bytes, c.body.size());
        EXPECT_TRUE(body == c.body);
    }
    // The raw header stays available when it cannot be parsed.
    HttpRequest r = Get("/broken");
    r.headers = {{"Range", "bytes=10-"}};
    EXPECT_EQ(HeaderValue(PerformHttp(r).head.headers, "Content-Range"), "bytes ten-twenty/100000");
}

TEST_F(HttpClientTest, ReportsHeadInfo) {
    Reply page = Reply::Text("<html></html>", "text/html; charset=windows-1251");
    page.headers = {{"X-One", "1"}, {"Set-Cookie", "s=1"}, {"X-Two", "2"}};
    server.Serve("/page", page);
    Reply bare;
    bare.body = "abc";
    // No Content-Type and no Content-Length: the length stays unset, the type is empty, and the
    // body is read until the server closes.
    bare.content_type.clear();
    bare.send_content_length = false;
    server.Serve("/bare", bare);

    HttpResult res = PerformHttp(Get("/page"));
    ASSERT_EQ(res.error, HttpError::kOk);
    EXPECT_EQ(res.head.status, 200);
    EXPECT_EQ(res.head.version, "HTTP/1.1");
    EXPECT_EQ(res.head.content_type, "text/html; charset=windows-1251");
    // Without redirects, final_url is the requested URL.
    EXPECT_EQ(res.head.final_url, server.Url("/page"));
    Names names;
    for (const auto& h : res.head.headers) names.push_back(h.name);
    // Reply headers keep the server's order and include Set-Cookie and the closing Connection
    // header.
    EXPECT_EQ(names, (Names{"Content-Type", "Content-Length", "X-One", "Set-Cookie", "X-Two",
                            "Connection"}));

    std::string body;
    res = Fetch(Get("/bare"), &body);
    ASSERT_EQ(res.error, HttpError::kOk);
    EXPECT_EQ(res.head.content_length, std::nullopt);
    EXPECT_EQ(res.head.content_type, "");
    EXPECT_EQ(body, "abc");

    res = PerformHttp(Get("/missing"));
    EXPECT_EQ(res.error, HttpError::kOk);  // a 404 is a reply, not a failure
    EXPECT_EQ(res.head.status, 404);
}

TEST_F(HttpClientTest, FollowsRedirectsWithTheSameHeaders) {
    server.Serve("/start", Reply::Redirect(302, "/middle?x=1"));
    server.Serve("/middle", Reply::Redirect(301, server.Url("/end")));
    Reply end;
    end.body = PatternBody(5000);
    end.accept_ranges = true;
    server.Serve("/end", end);

    HttpRequest r = Get("/start");
    r.headers = ProbeHeaders();
    int heads = 0;
    // on_head sees only the final reply's head, so it runs once and sees the 206, never the 302 or
    // 301.
    r.on_head = [&](const HttpResponseHead& h) {
        ++heads;
        EXPECT_EQ(h.status, 206);
        return true;
    };
    std::string body;
    HttpResult res = Fetch(r, &body);
    ASSERT_EQ(res.error, HttpError::kOk) << res.detail;
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(res.head.final_url, server.Url("/end"));
    // The Range header survived both hops, so the final reply starts at byte 10.
    EXPECT_EQ(res.head.content_range, (ContentRange{10, 4999, 5000}));
    EXPECT_TRUE(body == end.body.substr(10));  // the redirects' own bodies are not delivered

    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].target, "/middle?x=1");
    // All three hops carry the captured headers unchanged, and each uses HTTP/1.0.
    for (const auto& s : seen) {
        EXPECT_EQ(s.version, "HTTP/1.0");
        EXPECT_EQ(s.Header("Range"), "bytes=10-");
        EXPECT_EQ(s.Header("User-Agent"), "Mozilla/5.0 (X11)");
        EXPECT_EQ(s.Header("Referer"), "http://site.example/watch");  // not rewritten per hop
    }
}

TEST_F(HttpClientTest, TooManyRedirectsAndForeignSchemesFail) {
    server.Serve("/loop", Reply::Redirect(302, "/loop"));
    server.Serve("/ftp", Reply::Redirect(302, "ftp://127.0.0.1/file"));
    EXPECT_EQ(PerformHttp(Get("/loop")).error, HttpError::kOther);
    // The loop ends with at most 11 requests: the first plus up to ten redirects.
    EXPECT_LE(server.RequestsFor("/loop").size(), 11u);
    // A redirect to a non-HTTP scheme fails as kOther, as do a file URL and text that is no URL.
    EXPECT_EQ(PerformHttp(Get("/ftp")).error, HttpError::kOther);

    HttpRequest r = Get("/x");
    r.url = "file:///etc/passwd";
    EXPECT_EQ(PerformHttp(r).error, HttpError::kOther);
    r.url = "not an address";
    EXPECT_EQ(PerformHttp(r).error, HttpError::kOther);
}

TEST_F(HttpClientTest, CookiesFollowTheirHostOnly) {
    // A redirect that sets a cookie, then a hop to the same server under another host name.
    Reply set = Reply::Redirect(302, "/same");
    // A Set-Cookie on a redirect is kept for the later hops to the same host.
    set.headers.emplace_back("Set-Cookie", "session=xyz; Path=/");
    server.Serve("/set", set);
    server.Serve("/same", Reply::Redirect(
                              302, "http://localhost:" + std::to_string(server.Port()) + "/other"));
    server.Serve("/other", Reply::Text("done"));

    HttpRequest r = Get("/set");
    r.cookie = "a=1";
    HttpResult res = PerformHttp(r);
    ASSERT_EQ(res.error, HttpError::kOk) << res.detail;
    EXPECT_EQ(res.head.status, 200);

    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Header("Cookie"), "a=1");
    // The second hop carries both the given cookie and the one set by the redirect.
    EXPECT_EQ(SortedCookies(seen[1].Header("Cookie")), "a=1; session=xyz");
    EXPECT_FALSE(seen[2].HasHeader("Cookie")) << seen[2].Header("Cookie");

    // Nothing is remembered between requests.
    server.ClearRequests();
    ASSERT_EQ(PerformHttp(Get("/same")).error, HttpError::kOk);
    // Each PerformHttp starts with an empty cookie store, so the earlier session cookie is gone.
    EXPECT_FALSE(server.Requests().at(0).HasHeader("Cookie"));
}

TEST_F(HttpClientTest, IdleWatchdogAndDeadline) {
    Reply stall;
    stall.body = PatternBody(50000);
    stall.stall_after = 1000;
    stall.stall_for = 30000ms;
    server.Serve("/stall", stall);
    Reply silent = Reply::Text("late");
    silent.head_delay = 30000ms;
    server.Serve("/silent", silent);
    Reply drip;
    drip.body = PatternBody(100000);
    drip.chunk_size = 100;
    drip.chunk_delay = 20ms;
    server.Serve("/drip", drip);

    struct Case {
        const char* path;
        HttpTimeouts timeouts;
        std::uint64_t least_bytes, most_bytes;  // what arrived before the limit ended it
    };
    // /stall sends 1000 bytes and then nothing, so the idle limit ends it at exactly 1000. /silent
    // never sends a head. /drip would need 1000 chunks × 20 ms = 20 s, so the 400 ms total ends
    // it.
    const Case cases[] = {
        {"/stall", {.connect = 300ms, .idle = 300ms}, 1000, 1000},
        {"/silent", {.connect = 300ms, .idle = 300ms}, 0, 0},
        {"/drip", {.connect = 300ms, .idle = 300ms, .total = 400ms}, 0, 99999},
    };
    for (const Case& c : cases) {
        HttpRequest r = Get(c.path);
        r.timeouts = c.timeouts;
        std::string body;
        auto t0 = Clock::now();
        HttpResult res = Fetch(r, &body);
        auto took = Clock::now() - t0;
        SCOPED_TRACE(c.path);
        EXPECT_EQ(res.error, HttpError::kTimeout) << res.detail;
        // Taking close to the limit shows the failure came from the timeout, not from an immediate
        // error.
        EXPECT_GE(took, 250ms);
        // The limit ended it, not the server: each would send all only after 20 s or more.
        EXPECT_GE(res.body_bytes, c.least_bytes);
        EXPECT_LE(res.body_bytes, c.most_bytes);
    }
}

TEST_F(HttpClientTest, BrokenConnectionsAreCutShort) {
    const std::string media = PatternBody(100000);
    Reply early;
    early.body = media;
    // early closes after 40000 of 100000 bytes, reset resets after stalling there, the two at_once
    // replies end before any head, and over_announced claims 200000 but sends 100000. Each is
    // reported as kCutShort.
    early.end = Reply::End::kClose;
    early.end_after = 40000;
    Reply reset = early;
    reset.end = Reply::End::kReset;
    reset.stall_after = 40000;  // let the client read the bytes before the reset arrives
    reset.stall_for = 200ms;
    Reply reset_at_once;
    reset_at_once.end = Reply::End::kReset;
    reset_at_once.end_before_head = true;
    Reply closed_at_once = reset_at_once;
    closed_at_once.end = Reply::End::kClose;
    Reply over_announced;
    over_announced.body = media;
    over_announced.content_length = 200000;
    server.Serve("/early", early);
    server.Serve("/reset", reset);
    server.Serve("/reset0", reset_at_once);
    server.Serve("/closed0", closed_at_once);
    server.Serve("/over", over_announced);

    for (const char* path : {"/early", "/reset", "/reset0", "/closed0", "/over"}) {
        std::string body;
        HttpResult res = Fetch(Get(path), &body);
        EXPECT_EQ(res.error, HttpError::kCutShort) << path << ": " << res.detail;
        // Whatever arrived is a prefix of the media, so a cut never delivers wrong bytes.
        EXPECT_TRUE(body == media.substr(0, body.size())) << path;
    }
    std::string body;
    // The close came after exactly 40000 bytes, and all of them were delivered.
    EXPECT_EQ(Fetch(Get("/early"), &body).body_bytes, 40000u);
}

TEST_F(HttpClientTest, CancelStopsAMidwayTransfer) {
    Reply slow;
    slow.body = PatternBody(200000);
    slow.stall_after = 20000;
    slow.stall_for = 30000ms;
    server.Serve("/slow", slow);

    std::atomic<bool> cancel{false};
    HttpRequest r = Get("/slow");
    r.cancel = &cancel;
    // The flag is set from another thread 200 ms in, while the server stalls for 30 s after 20000
    // bytes; the client must notice it during the stall.
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        cancel = true;
    });
    std::string body;
    auto t0 = Clock::now();
    HttpResult res = Fetch(r, &body);
    canceller.join();
    EXPECT_EQ(res.error, HttpError::kCancelled);
    EXPECT_LT(Clock::now() - t0, 5000ms);  // the cancel ends the transfer, not its end
    // The 20000 bytes sent before the stall were all delivered before the cancel.
    EXPECT_EQ(body.size(), 20000u);

    // The callback form, asked between chunks.
    Reply steady;
    steady.body = PatternBody(200000);
    steady.chunk_size = 1000;
    steady.chunk_delay = 5ms;
    server.Serve("/steady", steady);
    HttpRequest r2 = Get("/steady");
    std::size_t got = 0;
    // should_cancel is polled between chunks and turns true once 5000 bytes are counted, long
    // before the 200000-byte body ends.
    r2.should_cancel = [&] { return got >= 5000; };
    r2.on_body = [&](std::string_view chunk) {
        got += chunk.size();
        return true;
    };
    res = PerformHttp(r2);
    EXPECT_EQ(res.error, HttpError::kCancelled);
    EXPECT_LT(got, 200000u);
}

TEST_F(HttpClientTest, SinkAndHeadCanStopTheBody) {
    Reply big;
    big.body = PatternBody(3000000);
    server.Serve("/big", big);

    HttpRequest r = Get("/big");
    std::uint64_t got = 0;
    // A sink returning false ends the transfer as kWriteError.
    r.on_body = [&](std::string_view chunk) {
        got += chunk.size();
        return got < 100000;  // a full disk after some data
    };
    HttpResult res = PerformHttp(r);
    EXPECT_EQ(res.error, HttpError::kWriteError);
    EXPECT_LT(got, 3000000u);

    HttpRequest probe = Get("/big");
    bool body_seen = false;
    // on_head returning false skips the body. The result is still kOk with body_skipped set, the
    // sink is never called, and the head keeps the announced length.
    probe.on_head = [](const HttpResponseHead& h) { return h.status == 404; };
    probe.on_body = [&](std::string_view) { return body_seen = true; };
    res = PerformHttp(probe);
    EXPECT_EQ(res.error, HttpError::kOk);
    EXPECT_TRUE(res.body_skipped);
    EXPECT_FALSE(body_seen);
    EXPECT_EQ(res.head.content_length, 3000000u);

    std::string text;
    // HttpGetText stops at the given cap: 65536 bytes of 3000000, and the result is still kOk.
    res = HttpGetText(Get("/big"), &text, 65536);
    EXPECT_EQ(res.error, HttpError::kOk);
    EXPECT_EQ(text.size(), 65536u);
}

TEST_F(HttpClientTest, RefusedConnectionIsOther) {
    // Binds an ephemeral port and closes it, so a connect there is refused; the result is kOther
    // with no head.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // nobody listens on that port now
    HttpRequest r = Get("/");
    r.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    HttpResult res = PerformHttp(r);
    EXPECT_EQ(res.error, HttpError::kOther);
    EXPECT_FALSE(res.has_head);
}

TEST_F(HttpClientTest, ParallelRangedParts) {
    Reply media;
    media.body = PatternBody(1000000);
    media.accept_ranges = true;
    media.chunk_size = 4096;
    server.Serve("/media", media);
    // Ranges are inclusive: 0-250000 is 250001 bytes, and 750001 to the last byte, 999999, is
    // 249999. Joined in order, the parts must equal the body.
    const char* ranges[] = {"bytes=0-250000", "bytes=250001-500000", "bytes=500001-750000",
                            "bytes=750001-"};
    std::string parts[4];
    HttpError errors[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // Each thread writes only its own slot, and the joins come before any slot is read.
        threads.emplace_back([&, i] {
            HttpRequest r = Get("/media");
            r.headers = {{"Range", ranges[i]}};
            errors[i] = Fetch(r, &parts[i]).error;
        });
    }
    for (auto& t : threads) t.join();
    std::string joined;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(errors[i], HttpError::kOk);
        joined += parts[i];
    }
    EXPECT_EQ(parts[0].size(), 250001u);
    EXPECT_EQ(parts[3].size(), 249999u);
    EXPECT_TRUE(joined == media.body);
}

// Every connection a request makes is known by both its ends while the request runs, so that
// capture can pass over the program's own traffic; it stays known after the request. Another
// connection from the same local port, to another server, is not the program's.
TEST(HttpOwnConnectionsTest, EachConnectionIsKnownByBothEndsWhileItRuns) {
    // A hand-made server shows the peer port of each accepted connection and can query
    // OwnConnections while the client still waits for its reply.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::uint16_t server_port = ntohs(addr.sin_port);
    const std::string base = "http://127.0.0.1:" + std::to_string(server_port);
    const IpAddress loopback = *ParseIpAddress("127.0.0.1");
    // Builds the connection with the client's end first and the server's end second, matching how
    // they are looked up below.
    auto connection = [&](std::uint16_t client_port, std::uint16_t to_port) {
        return TcpConnection{{loopback, client_port}, {loopback, to_port}};
    };

    // Two connections: a redirect, then the reply. Each checks its peer before answering.
    std::vector<std::uint16_t> peers;
    std::vector<bool> known_while_running;
    std::thread server([&] {
        for (int n = 0; n < 2; ++n) {
            sockaddr_in peer{};
            socklen_t plen = sizeof peer;
            int c = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &plen);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            // Reads until the blank line that ends the request head.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = ::recv(c, buf, sizeof buf, 0);
                if (got <= 0) break;
                request.append(buf, std::size_t(got));
            }
            peers.push_back(ntohs(peer.sin_port));
            // Checked before replying, while PerformHttp is still waiting on this connection.
            known_while_running.push_back(
                OwnConnections::Program().Contains(connection(peers.back(), server_port)));
            // The first reply redirects to /b and closes, so the client opens a second connection
            // for the 200.
            const std::string reply =
                n == 0 ? "HTTP/1.0 302 Found\r\nLocation: " + base +
                             "/b\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                       : std::string("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    });
    HttpRequest r;
    r.url = base + "/a";
    r.timeouts = kShort;
    HttpResult result = PerformHttp(r);
    // Joined before peers and known_while_running are read, since the server thread fills them.
    server.join();
    ::close(listener);
    EXPECT_EQ(result.error, HttpError::kOk);
    EXPECT_EQ(result.head.status, 200);
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(known_while_running, (std::vector<bool>{true, true}));
    for (std::uint16_t port : peers) {
        EXPECT_TRUE(OwnConnections::Program().Contains(connection(port, server_port))) << port;
        // ContainsLocalPort matches on the local port alone.
        EXPECT_TRUE(OwnConnections::Program().ContainsLocalPort(port)) << port;
        // The same local port with another remote end is not counted as the program's connection.
        EXPECT_FALSE(OwnConnections::Program().Contains(
            TcpConnection{{loopback, port}, {*ParseIpAddress("203.0.113.7"), 80}}))
            << port;
    }
}

TEST(IpAddressTest, BothKindsAndTheirTexts) {
    const std::uint8_t v4[4] = {10, 1, 2, 3};
    EXPECT_EQ(ParseIpAddress("10.1.2.3"), Ipv4Address(v4));
    // The IPv4-mapped IPv6 text gives the same IPv4 address.
    EXPECT_EQ(ParseIpAddress("::ffff:10.1.2.3"), Ipv4Address(v4));
    // First byte 0xfd, last byte 0x14, all others zero: the bytes of fd00::14.
    std::uint8_t v6[16] = {0xfd};
    v6[15] = 0x14;
    EXPECT_EQ(ParseIpAddress("fd00::14"), Ipv6Address(v6));
    // ::1 is not mapped, so it differs from 127.0.0.1.
    EXPECT_NE(ParseIpAddress("::1"), ParseIpAddress("127.0.0.1"));
    // Rejected: empty text, a host name, too few or too many parts, a zone suffix and a part over
    // 255.
    for (const char* bad : {"", "localhost", "10.1.2", "10.1.2.3.4", "fd00::14%eth0", "1.2.3.256"})
        EXPECT_EQ(ParseIpAddress(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace vz
