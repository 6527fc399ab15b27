#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "acquisition/page_fetch.h"
#include "tests/support/http_test_server.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Reply;

TEST(FavIconNameTest, HostCheck) {
    struct Case {
        const char* host;
        bool valid;
    };
    const Case cases[] = {
        {"www.example.com", true},
        {"video-site.co.uk", true},
        {"127.0.0.1:8080", true},
        {"localhost", true},
        {"EXAMPLE.com", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../etc", false},
        {"a/b", false},
        {".hidden", false},
        {"a..b", false},
        {"trailing.", false},
        {"host:", false},
        {"host:0", false},
        {"host:65536", false},
        {"host:80:80", false},
        {"user@host", false},
        {"[::1]", false},
        {"host name", false},
        {"h\xc3\xa9.com", false},
        {"https:", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidFavIconHost(c.host), c.valid) << c.host;
    }
}

TEST(FavIconNameTest, SourceOfPage) {
    struct Case {
        const char* page;
        std::optional<std::string> host;
        std::string url;
    };
    const Case cases[] = {
        {"http://www.site.com/a/b", "www.site.com", "http://www.site.com/favicon.ico"},
        {"https://www.site.com/watch?v=1", "www.site.com", "https://www.site.com/favicon.ico"},
        {"HTTPS://Site.com/", "Site.com", "https://Site.com/favicon.ico"},
        {"http://127.0.0.1:8080/x", "127.0.0.1:8080", "http://127.0.0.1:8080/favicon.ico"},
        {"www.site.com/page", "www.site.com", "http://www.site.com/favicon.ico"},
        {"http://www.site.com", std::nullopt, ""},  // no "/" after the host
        {"", std::nullopt, ""},
        {"http://../x", std::nullopt, ""},
        {"http://evil.com:80@x/y", std::nullopt, ""},
        {"ftp://files.site.com/x", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        auto source = FavIconSourceOfPage(c.page);
        ASSERT_EQ(source.has_value(), c.host.has_value()) << c.page;
        if (source) {
            EXPECT_EQ(source->host, *c.host) << c.page;
            EXPECT_EQ(source->url, c.url) << c.page;
        }
    }
}

class FavIconTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("vz_favicons_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Read(const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
    test::HttpTestServer server;
};

TEST_F(FavIconTest, ExistsIsExactAndIgnoresFolders) {
    std::ofstream(folder / "www.site.com") << "icon";
    fs::create_directories(folder / "dir.site.com");
    EXPECT_TRUE(FavIconExists("www.site.com", folder));
    EXPECT_FALSE(FavIconExists("WWW.site.com", folder));  // letter case counts
    EXPECT_FALSE(FavIconExists("dir.site.com", folder));
    EXPECT_FALSE(FavIconExists("other.com", folder));
    EXPECT_FALSE(FavIconExists("..", folder));
    EXPECT_FALSE(FavIconExists("www.site.com", folder / "missing"));
}

TEST_F(FavIconTest, StoresOnlyWholeReplies) {
    const std::string icon = test::PatternBody(3000);
    server.Serve("/favicon.ico", [&](const test::RecordedRequest&, int n) {
        Reply r;
        r.body = icon;
        r.content_type = "image/x-icon";
        if (n == 1) return Reply::Status(404);
        if (n == 2) {  // announces the whole icon, sends half
            r.end = Reply::End::kClose;
            r.end_after = 1500;
        }
        if (n == 3) {  // stalls past the time-out
            r.stall_after = 100;
            r.stall_for = 3000ms;
        }
        return r;
    });
    const std::string host = server.Host();
    const std::string url = server.Url("/favicon.ico");

    ASSERT_TRUE(GetFavIcon(2000ms, url, host, folder));
    EXPECT_TRUE(Read(host) == icon);
    auto request = server.RequestsFor("/favicon.ico").at(0);
    EXPECT_EQ(request.Header("User-Agent"), "Vezudidirez - program to Record & Convert");
    EXPECT_EQ(request.version, "HTTP/1.0");

    fs::remove(folder / host);
    EXPECT_FALSE(GetFavIcon(2000ms, url, host, folder));  // 404
    EXPECT_FALSE(GetFavIcon(2000ms, url, host, folder));  // cut short
    EXPECT_FALSE(GetFavIcon(300ms, url, host, folder));   // timed out
    EXPECT_TRUE(Entries().empty()) << "no icon and no temporary file left";
}

TEST_F(FavIconTest, ReplacesAnOlderIconAndCapsTheSize) {
    const std::string big = test::PatternBody(200000);
    Reply r;
    r.body = big;
    server.Serve("/favicon.ico", r);
    std::ofstream(folder / server.Host()) << "old";
    ASSERT_TRUE(GetFavIcon(2000ms, server.Url("/favicon.ico"), server.Host(), folder));
    EXPECT_TRUE(Read(server.Host()) == big.substr(0, kFavIconLimit));
    EXPECT_EQ(Entries(), std::vector<std::string>{server.Host()});
}

TEST_F(FavIconTest, RefusesNamesThatLeaveTheFolder) {
    server.Serve("/favicon.ico", Reply::Text("icon", "image/x-icon"));
    for (const char* name : {"../escaped", "..", "a/b", ""}) {
        EXPECT_FALSE(GetFavIcon(2000ms, server.Url("/favicon.ico"), name, folder)) << name;
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escaped"));
}

TEST_F(FavIconTest, PageStepFetchesOncePerHost) {
    server.Serve("/favicon.ico", Reply::Text("icon", "image/x-icon"));
    const std::string page = server.Url("/watch/page.html");
    EXPECT_TRUE(FetchFavIconOfPage(page, folder, 2000ms));
    EXPECT_EQ(Read(server.Host()), "icon");
    EXPECT_FALSE(FetchFavIconOfPage(page, folder, 2000ms));  // already there
    EXPECT_EQ(server.RequestsFor("/favicon.ico").size(), 1u);
    EXPECT_FALSE(FetchFavIconOfPage(server.Url(""), folder, 2000ms));  // no "/" after the host
    EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
}  // namespace vz
