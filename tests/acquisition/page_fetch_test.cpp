/*
 * Checks the page-fetching calls against a local HTTP test server that records every request it
 * gets. The tests cover which User-Agent each call sends, that only a 200 reply gives text and
 * that the text is capped, and how the replied charset drives decoding. They also check that the
 * content type comes from the reply head alone, that an overall deadline bounds a slow page, and
 * how the first-run ping finds its address and waits before asking. Each test registers replies
 * with Serve, calls the function under test, then inspects RequestsFor to see what was actually
 * sent.
 */
#include "acquisition/page_fetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/settings_store.h"
#include "tests/support/http_test_server.h"

namespace vz {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using Clock = std::chrono::steady_clock;
using Headers = test::Headers;

class PageFetchTest : public ::testing::Test {
  protected:
    // A fresh server for each test, so RequestsFor sees only that test's requests.
    test::HttpTestServer server;
};

TEST_F(PageFetchTest, AgentsHeadersAndVersion) {
    server.Serve("/page", Reply::Text("<title>Hi</title>"));
    EXPECT_EQ(FetchUrlText(server.Url("/page"), 2000ms), "<title>Hi</title>");
    EXPECT_EQ(GetTextContent(server.Url("/page"), 2000ms), "<title>Hi</title>");
    EXPECT_EQ(GetContentType(server.Url("/page"), 2000ms), "text/html");
    auto seen = server.RequestsFor("/page");
    ASSERT_EQ(seen.size(), 3u);
    const std::string title_agent = "Vezudidirez - program to Record & Convert";
    // FetchUrlText sends its own short agent, while GetTextContent and GetContentType both send
    // the title agent. No header other than Host and User-Agent is expected.
    EXPECT_EQ(seen[0].headers, (Headers{{"Host", server.Host()}, {"User-Agent", "XXX"}}));
    EXPECT_EQ(seen[1].headers, (Headers{{"Host", server.Host()}, {"User-Agent", title_agent}}));
    EXPECT_EQ(seen[2].headers, (Headers{{"Host", server.Host()}, {"User-Agent", title_agent}}));
    // Every one of the three requests is HTTP/1.0.
    for (const auto& s : seen) EXPECT_EQ(s.version, "HTTP/1.0");
}

TEST_F(PageFetchTest, TextOnlyFromA200ReplyAndAtMost64KiB) {
    server.Serve("/missing", Reply::Status(404));
    server.Serve("/moved", Reply::Redirect(302, "/page"));
    server.Serve("/page", Reply::Text("<title>Moved here</title>"));
    Reply big = Reply::Text(std::string(100000, 'a'));
    server.Serve("/big", big);
    Reply cut = Reply::Text("<title>Cut</title>" + std::string(5000, 'b'));
    // The server closes after 1000 bytes, well past the title but far short of the 5018-byte body.
    cut.end = Reply::End::kClose;
    cut.end_after = 1000;
    server.Serve("/cut", cut);

    // A non-200 reply gives an empty string rather than the error page, while a redirect is
    // followed to its 200 target.
    EXPECT_EQ(GetTextContent(server.Url("/missing"), 2000ms), "");
    EXPECT_EQ(GetTextContent(server.Url("/moved"), 2000ms), "<title>Moved here</title>");
    // A 100000-byte body comes back cut to exactly kPageTextLimit bytes.
    EXPECT_EQ(GetTextContent(server.Url("/big"), 2000ms).size(), kPageTextLimit);
    // What arrived before the connection broke still names the download.
    EXPECT_EQ(GetPageTitle(GetTextContent(server.Url("/cut"), 2000ms), true), "Cut");
    // Port 1 refuses the connection and "no address" cannot be parsed, so both give an empty
    // string within the shorter limit.
    EXPECT_EQ(GetTextContent("http://127.0.0.1:1/", 500ms), "");
    EXPECT_EQ(GetTextContent("no address", 500ms), "");
}

TEST_F(PageFetchTest, DecodesByTheRepliedCharset) {
    server.Serve("/cp1251", Reply::Text("<title>\xcf\xf0\xe8\xe2\xe5\xf2 &amp; co</title>",
                                        "text/html; charset=windows-1251"));
    server.Serve("/meta",
                 Reply::Text("<meta charset=koi8-r><title>\xf0\xd2\xc9\xd7\xc5\xd4</title>"));
    const std::string privet = "\u041f\u0440\u0438\u0432\u0435\u0442";
    // The header charset decodes the title bytes and &amp; becomes &. On /meta the charset is
    // found only in the page's meta tag.
    EXPECT_EQ(GetPageTitle(GetTextContent(server.Url("/cp1251"), 2000ms), true), privet + " & co");
    EXPECT_EQ(GetPageTitle(GetTextContent(server.Url("/meta"), 2000ms), true), privet);
}

TEST_F(PageFetchTest, ContentTypeOfAnyStatus) {
    Reply none = Reply::Status(404);
    none.content_type.clear();
    server.Serve("/none", none);
    Reply typed = Reply::Status(404);
    typed.content_type = "text/html; charset=utf-8";
    server.Serve("/typed", typed);
    Reply huge;
    huge.body = test::PatternBody(5000000);
    huge.content_type = "video/mp4";
    huge.chunk_size = 1000;  // the whole body would take over an hour and a half
    huge.chunk_delay = 1ms;
    server.Serve("/video", huge);

    // A reply with no Content-Type header gives the literal "UnKnown". A 404 that names a type
    // still gives it, parameters included.
    EXPECT_EQ(GetContentType(server.Url("/none")), "UnKnown");
    EXPECT_EQ(GetContentType(server.Url("/typed")), "text/html; charset=utf-8");
    auto t0 = Clock::now();
    EXPECT_EQ(GetContentType(server.Url("/video")), "video/mp4");
    EXPECT_LT(Clock::now() - t0, 60s);  // the body is not read: it would take far longer
    // A refused connection also gives "UnKnown".
    EXPECT_EQ(GetContentType("http://127.0.0.1:1/"), "UnKnown");
}

TEST_F(PageFetchTest, OverallDeadlineBoundsASlowPage) {
    // A page that keeps sending a little, never idle long enough for the per-wait limit.
    Reply drip = Reply::Text("<title>Slow</title>" + std::string(600000, ' '));
    // 200-byte chunks every 20 ms send about 10 KB a second, so the 600019-byte body would need
    // about a minute, yet no single wait is long.
    drip.chunk_size = 200;
    drip.chunk_delay = 20ms;
    server.Serve("/drip", drip);
    Reply silent = Reply::Text("<title>Late</title>");
    // The head arrives only after 30 s, far past the 400 ms deadline.
    silent.head_delay = 30000ms;
    server.Serve("/silent", silent);

    for (const char* path : {"/drip", "/silent"}) {
        auto t0 = Clock::now();
        std::string text = GetTextContent(server.Url(path), 400ms);
        // The call is expected to use most of its 400 ms before it gives up.
        EXPECT_GE(Clock::now() - t0, 350ms) << path;
        // Cut at the deadline: the drip would take a minute to send all, the silent page
        // answers after 30 s.
        EXPECT_LT(text.size(), 600000u) << path;
        EXPECT_EQ(text.find("Late"), std::string::npos) << path;
        if (std::string_view(path) == "/drip") {
            // What the drip sent before the deadline already holds the title.
            EXPECT_EQ(GetPageTitle(text, true), "Slow");
        }
    }
}

TEST_F(PageFetchTest, FirstRunPingFetchesTheConfiguredAddress) {
    server.Serve("/", Reply::Text("<html></html>"));
    // An empty address falls back to a fixed default, and any other address is used as given.
    EXPECT_EQ(PingAddress(""), "http://www.google.com/");
    EXPECT_EQ(PingAddress(server.Url("/")), server.Url("/"));

    // The address comes from the settings value "pingurl".
    std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("vz_ping_settings_" + std::to_string(::getpid()));
    // The file name carries the process id, so concurrent runs do not share it. Any leftover from
    // an earlier failed run is removed first.
    std::filesystem::remove(settings);
    SetSettingsFilePath(settings);
    ASSERT_TRUE(CreateSettingsKey({{"pingurl", server.Url("/")}}));
    FirstRunPingOptions options = FirstRunPingOptionsFromSettings();
    // The settings path is reset and the file removed before any check, so a failing check leaves
    // no test settings in place.
    SetSettingsFilePath({});
    std::filesystem::remove(settings);
    EXPECT_EQ(options.address, server.Url("/"));
    // The default delay is 20 s; it is cut to 50 ms so the test does not wait that long.
    EXPECT_EQ(options.delay, 20000ms);
    options.delay = 50ms;
    auto t0 = Clock::now();
    EXPECT_EQ(FirstRunPingThread(options), 0);
    // The thread waits at least its delay, then sends exactly one request with the short agent.
    EXPECT_GE(Clock::now() - t0, 50ms);
    auto seen = server.RequestsFor("/");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("User-Agent"), "XXX");
}

}  // namespace
}  // namespace vz
