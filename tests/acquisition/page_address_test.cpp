/*
 * Tests the step that turns a page address into a downloadable media address. Pure checks call
 * ParsePageAddressAnswer, TrimPageAddress, PageAddressCommand and MakePageAddressRecord directly.
 * Tool checks start ResolveUrlThread through the ToolRun helper, which stores the answer that
 * on_done delivers under a mutex and lets the test wait on a condition variable. The stop checks
 * require that KillYoutubeDlProcess ends the child process before it returns, and that no answer
 * is reported afterwards.
 */
#include "acquisition/page_address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/process.h"
#include "tests/acquisition/page_media.h"

namespace vz {
namespace {

using namespace std::chrono_literals;

TEST(PageAddressTest, AnswersAreReadByTheirFirstAddressAndTheProtocolLine) {
    struct Case {
        const char* printed;
        const char* media;
        const char* protocol;
        const char* extension;
        bool usable;
    };
    // The first address line becomes the media URL, and the protocol line supplies protocol and
    // extension. Only plain http or https counts as usable; "https+https", m3u8_native and
    // http_dash_segments are not. An extension other than webm, mp4 or mp3 ("unknown_video",
    // "ogg") becomes ".mkv". With no protocol line, or with only ERROR lines, the answer is not
    // usable.
    const Case cases[] = {
        {"http://h/a.webm\nhttp webm\n", "http://h/a.webm", "http", ".webm", true},
        // yt-dlp warns about the generic extractor before every page it reads
        {"WARNING: [generic] Falling back on generic information extractor\n"
         "http://h/v.mp4\nhttp mp4\n",
         "http://h/v.mp4", "http", ".mp4", true},
        {"https://h/a.mp3\r\nhttps mp3\r\n", "https://h/a.mp3", "https", ".mp3", true},
        // separate picture and sound: the first address is queued
        {"https://h/v.mp4\nhttps://h/a.m4a\nhttps+https mp4\n", "https://h/v.mp4", "https+https",
         ".mp4", false},
        {"http://h/s.m3u8\nm3u8_native mp4\n", "http://h/s.m3u8", "m3u8_native", ".mp4", false},
        {"http://h/d.mpd\nhttp_dash_segments webm\n", "http://h/d.mpd", "http_dash_segments",
         ".webm", false},
        // an extension the queue does not know goes into Matroska
        {"http://h/x\nhttp unknown_video\n", "http://h/x", "http", ".mkv", true},
        {"http://h/x.ogg\nhttp ogg\n", "http://h/x.ogg", "http", ".mkv", true},
        {"http://h/x.mp4\n", "http://h/x.mp4", "", "", false},  // no protocol line
        {"WARNING: [generic] Falling back on generic information extractor\n"
         "ERROR: Unsupported URL: http://h/empty.html\n",
         "", "", "", false},
        {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found\n", "", "",
         "", false},
        {"ERROR: [generic] '' is not a valid URL. Set --default-search \"ytsearch\"\n", "", "", "",
         false},
        {"", "", "", "", false},
        {"http webm\n", "", "http", ".webm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        const PageAddressAnswer a = ParsePageAddressAnswer(c.printed);
        EXPECT_EQ(a.mediaUrl, c.media);
        EXPECT_EQ(a.protocol, c.protocol);
        EXPECT_EQ(a.extension, c.extension);
        EXPECT_EQ(a.Usable(), c.usable);
    }
}

TEST(PageAddressTest, AddressIsTrimmedAndFollowsTheOptionEnd) {
    const std::pair<const char*, const char*> trims[] = {
        {"http://h/p\n", "http://h/p"},
        {"  \thttps://h/p?a=1&b=2 \r\n", "https://h/p?a=1&b=2"},
        {"\n\n", ""},
        {"two words", "two words"},
    };
    // Spaces, tabs, CR and LF are removed only at the ends; inner spaces stay, so "two words" is
    // kept whole.
    for (const auto& [in, out] : trims) EXPECT_EQ(TrimPageAddress(in), out) << in;

    // An address that begins with "-" must land after "--" so the tool cannot read it as an
    // option. args[0] is the tool name, and the format selector is "best" for youtube-dl and "b"
    // otherwise.
    const ToolArgs args = PageAddressCommand("-x http://h/p");
    ASSERT_FALSE(args.empty());
    const ToolArgs tail(args.begin() + 1, args.end());
    // "-g" prints the media address and "--get-filename" with this "-o" template prints the
    // "protocol ext" line, giving the two lines the parser expects.
    EXPECT_EQ(tail,
              (ToolArgs{"-f", args[0] == "youtube-dl" ? "best" : "b", "-g", "--get-filename", "-o",
                        "%(protocol)s %(ext)s", "--no-playlist", "--", "-x http://h/p"}));
}

TEST(PageAddressTest, RecordIsNewWithTheTwoAddressesTitleAndExtension) {
    // The page address goes to PageURL and the media address to URL; both byte counts start at
    // zero and every header and history field starts empty.
    const VideoFile r =
        MakePageAddressRecord("http://h/page", "http://h/v.webm", ".webm", "Unnamed media file");
    EXPECT_EQ(r.Status, "New");
    EXPECT_EQ(r.URL, "http://h/v.webm");
    EXPECT_EQ(r.PageURL, "http://h/page");
    EXPECT_EQ(r.Title, "Unnamed media file");
    EXPECT_EQ(r.Extension, ".webm");
    EXPECT_EQ(r.TotalBytes, 0);
    EXPECT_EQ(r.RecivedBytes, 0);
    for (const std::string* empty :
         {&r.ID, &r.Referer, &r.Cookie, &r.UserAgent, &r.Accept, &r.AcceptLanguage,
          &r.AcceptEncoding, &r.Connection, &r.History})
        EXPECT_EQ(*empty, "");
}

// One run of the real tool; the answer, or nullopt when on_done was not called.
class ToolRun {
  public:
    // on_done runs on the worker thread, so the answer is stored under the lock before waiters are
    // woken.
    explicit ToolRun(const std::string& address)
        : thread_(PageAddressCommand(address), [this](PageAddressAnswer a) {
              std::lock_guard lock(mutex_);
              answer_ = std::move(a);
              done_.notify_all();
          }) {}
    std::optional<PageAddressAnswer> Wait(std::chrono::seconds limit = 120s) {
        std::unique_lock lock(mutex_);
        // The predicate also covers an answer that arrived before Wait was called. After the
        // limit, answer_ is still nullopt and is returned as such.
        done_.wait_for(lock, limit, [&] { return answer_.has_value(); });
        return answer_;
    }
    ResolveUrlThread& Thread() { return thread_; }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<PageAddressAnswer> answer_;
    ResolveUrlThread thread_;  // last: its worker uses the members above
};

TEST(PageAddressToolTest, RealToolAnswersForServedPages) {
    testing::PageMedia media;
    test::Reply mp4;
    mp4.body = test::PatternBody(60000);
    mp4.content_type = "video/mp4";
    media.Server().Serve("/v.mp4", mp4);
    test::Reply mp3;
    mp3.body = test::PatternBody(60000);
    mp3.content_type = "audio/mpeg";
    media.Server().Serve("/a.mp3", mp3);

    struct Case {
        std::string address;
        std::string media;  // "" for no usable answer
        std::string extension;
    };
    const Case cases[] = {
        {media.Url("/v.mp4"), media.Url("/v.mp4"), ".mp4"},
        {media.Url("/clip.webm"), media.Url("/clip.webm"), ".webm"},
        {media.Url("/a.mp3"), media.Url("/a.mp3"), ".mp3"},
        {media.Url("/page.html"), media.Url("/clip.webm"), ".webm"},
        {"  " + media.Url("/page.html") + "\n", media.Url("/clip.webm"), ".webm"},
        {media.Url("/empty.html"), "", ""},
        {media.Url("/missing.html"), "", ""},
        {media.Url("/hls/s.m3u8"), "", ""},
        {media.Url("/dash/d.mpd"), "", ""},
        {"", "", ""},
        {"some words", "", ""},
    };
    // All at once: each run of the tool takes seconds on a loaded machine.
    std::vector<std::unique_ptr<ToolRun>> runs;
    // Every run starts before any wait, so the tool runs overlap instead of adding up.
    for (const Case& c : cases) runs.push_back(std::make_unique<ToolRun>(c.address));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].address);
        std::optional<PageAddressAnswer> a = runs[i]->Wait();
        // Even failing addresses must produce an answer; only its usability is checked.
        ASSERT_TRUE(a.has_value());
        if (cases[i].media.empty()) {
            EXPECT_FALSE(a->Usable()) << a->mediaUrl << " " << a->protocol;
        } else {
            EXPECT_TRUE(a->Usable()) << a->protocol;
            EXPECT_EQ(a->mediaUrl, cases[i].media);
            EXPECT_EQ(a->extension, cases[i].extension);
        }
    }
}

TEST(PageAddressToolTest, StoppingDuringAStallEndsTheToolAtOnceAndReportsNothing) {
    testing::UnsetProxyVariables();
    test::HttpTestServer server;
    test::Reply stall = test::Reply::Text("<html></html>");
    // The server holds back the response head for 60 s, keeping the tool blocked on the request.
    stall.head_delay = 60s;
    server.Serve("/stall.html", stall);
    auto run = std::make_unique<ToolRun>(server.Url("/stall.html"));
    // Waiting for the first request ensures the stop lands during the stall and not before the
    // tool starts.
    ASSERT_TRUE(server.WaitForRequests(1, 120s));
    run->Thread().KillYoutubeDlProcess();
    // The stop has ended the tool by the time it returns; left alone it would wait for the
    // stalled page for 20 s.
    const std::vector<std::string> running = RunningStartedProcesses();
    // Any process whose name contains either tool's name counts as still running.
    EXPECT_TRUE(std::none_of(running.begin(), running.end(), [](const std::string& n) {
        return n.find("yt-dlp") != std::string::npos || n.find("youtube-dl") != std::string::npos;
    })) << ::testing::PrintToString(running);
    // Joining first means a late on_done would already have run before the one-second check.
    run->Thread().Join();
    EXPECT_FALSE(run->Wait(1s).has_value());
}

TEST(PageAddressToolTest, StoppingBeforeTheToolStartsStartsNothing) {
    std::atomic<bool> called{false};
    // A 30 s sleep stands in for the tool; stopping at once must prevent it from starting and must
    // suppress the callback.
    ResolveUrlThread thread({"/bin/sleep", "30"}, [&](PageAddressAnswer) { called = true; });
    thread.KillYoutubeDlProcess();
    thread.Join();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vz
