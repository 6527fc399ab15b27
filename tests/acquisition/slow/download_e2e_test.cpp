// From the wire to the library: in a private network namespace (root only), a local client
// fetches a video from a local server on port 8080 while capture runs; the parser queues it,
// the poller probes it and downloads it in four parts, names it after its page, fetches the
// site's icon, and the builder remuxes it into the library folder with its title and page.
// Nothing leaves the namespace's own loopback.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <cstring>

#include "acquisition/download_service.h"
#include "acquisition/packet_parser.h"
#include "acquisition/sniffer.h"
#include "acquisition/watch_page_resolver.h"
#include "common/summary_properties.h"
#include "platform/process.h"
#include "tests/acquisition/download_fixture.h"
#include "tests/support/frame_builder.h"
#include "tests/support/loopback.h"

namespace vz::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a browser does: one request, the whole reply read. Returns the bytes read.
std::size_t BrowserFetch(const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8080);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::size_t got = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buf[65536];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got += std::size_t(n);
    }
    ::close(fd);
    return got;
}

TEST(DownloadEndToEndTest, VideoFetchedByALocalClientLandsInTheLibraryNamedAfterItsPage) {
    if (::geteuid() != 0) GTEST_SKIP() << "live capture needs root";
    testing::TempDir dir;
    const fs::path clip = dir.path() / "clip.mp4";
    ProcessResult made = RunProcess({{"ffmpeg", "-nostdin",
                                      "-v",     "error",
                                      "-f",     "lavfi",
                                      "-i",     "testsrc2=duration=1:size=320x240:rate=25",
                                      "-f",     "lavfi",
                                      "-i",     "sine=duration=1",
                                      "-vf",    "noise=alls=80:allf=t+u",
                                      "-c:v",   "mpeg4",
                                      "-q:v",   "3",
                                      "-c:a",   "aac",
                                      "-y",     clip.string()}});
    ASSERT_EQ(made.exit_status, 0) << made.output;
    const std::string media = ReadFileBytes(clip);
    for (const char* sub : {"Temp", "Videos", "FavIcons"}) fs::create_directories(dir.path() / sub);

    std::string skip, failure;
    std::vector<RecordedRequest> requests;
    std::vector<std::string> log;
    std::optional<VideoFile> record;
    // The namespace belongs to this thread and the threads it starts.
    std::thread inside([&] {
        if (::unshare(CLONE_NEWNET) != 0 || !testing::BringLoopbackUp()) {
            skip = "no private network namespace here";
            return;
        }
        HttpTestServer server(8080);
        Reply video;
        video.body = media;
        video.accept_ranges = true;
        video.content_type = "video/mp4";
        server.Serve("/clips/clip.mp4", video);
        server.Serve("/page.html",
                     Reply::Text("<html><head><title>A local page</title></head></html>"));
        server.Serve("/favicon.ico", Reply::Text("ICO", "image/x-icon"));

        VideoQueue queue;
        WatchPageResolver resolver(
            queue, [](const std::string&, const std::string&) { return std::nullopt; });
        PacketParser parser(queue, resolver, [] {
            ParserSettings s;
            s.strAppTitle = "Vezudidirez - program to Record & Convert";
            return s;
        });
        std::atomic<bool> monitoring{true};
        SnifferControl control;
        std::thread sniffer([&] { SnifferThread(parser, monitoring, SnifferOptions{}, &control); });
        for (int i = 0; i < 100 && !control.Capturing(); ++i) std::this_thread::sleep_for(50ms);

        FakeEvents events;
        DownloadContext ctx;
        ctx.queue = &queue;
        ctx.events = &events;
        ctx.temp_folder = dir.path() / "Temp";
        ctx.videos_folder = dir.path() / "Videos";
        ctx.favicons_folder = dir.path() / "FavIcons";
        ctx.settings = [] {
            return DownloadSettings{
                .accelerator = true, .repair_videos = true, .naming_videos = true};
        };
        DownloadService service(ctx);
        service.Start();

        if (!control.Capturing()) {
            failure = "capture on \"any\" did not start";
        } else if (BrowserFetch(frames::BrowserRequest("/clips/clip.mp4", "127.0.0.1:8080",
                                                       "http://127.0.0.1:8080/page.html")) <
                   media.size()) {
            failure = "the browser's fetch failed";
        } else {
            for (int i = 0; i < 600 && events.Inserted().empty(); ++i)
                std::this_thread::sleep_for(50ms);
            service.WaitIdle(10s);
        }
        control.Stop();
        sniffer.join();
        service.Stop();
        requests = server.RequestsFor("/clips/clip.mp4");
        log = events.Log();
        if (queue.Count() > 0) record = queue.At(0);
        if (queue.Count() != 1) failure += " queued " + std::to_string(queue.Count()) + " records";
    });
    inside.join();
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(failure.empty()) << failure << ::testing::PrintToString(log);
    ASSERT_TRUE(record);

    // The browser's fetch, the probe, then four ranges.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_FALSE(requests[0].HasHeader("Range"));
    EXPECT_EQ(requests[1].Header("Range"), "bytes=10-");
    std::vector<std::string> ranges;
    for (std::size_t i = 2; i < requests.size(); ++i) ranges.push_back(requests[i].Header("Range"));
    EXPECT_EQ(ranges.size(), 4u);
    for (const RecordedRequest& r : requests)
        EXPECT_EQ(r.Header("Referer"), "http://127.0.0.1:8080/page.html");

    const fs::path built = dir.path() / "Videos" / (record->ID + ".mp4");
    EXPECT_TRUE(std::find(log.begin(), log.end(), "insert " + record->ID + ".mp4 127.0.0.1:8080") !=
                log.end())
        << ::testing::PrintToString(log);
    EXPECT_TRUE(fs::exists(built));
    EXPECT_EQ(ReadSummaryProperty(built, "title"), "A local page");
    EXPECT_EQ(ReadSummaryProperty(built, "author"), "http://127.0.0.1:8080/page.html");
    EXPECT_EQ(ReadFileBytes(dir.path() / "FavIcons" / "127.0.0.1:8080"), "ICO");
    ProcessResult probe = RunProcess({{"ffprobe", "-v", "error", "-show_streams", built.string()}});
    EXPECT_EQ(probe.exit_status, 0);
    EXPECT_NE(probe.output.find("codec_type=video"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir.path() / "Temp"));
}

// The program's own probe and part requests replay the browser's headers, and capture sees them
// and their replies. None of them queues anything: parts that always fail give exactly one
// record, no request follows the give-up, and no part file is left.
TEST(DownloadEndToEndTest, PartsThatAlwaysFailGiveOneRecordAndNoRequestAfterTheGiveUp) {
    if (::geteuid() != 0) GTEST_SKIP() << "live capture needs root";
    testing::TempDir dir;
    for (const char* sub : {"Temp", "Videos", "FavIcons"}) fs::create_directories(dir.path() / sub);

    std::string skip, failure;
    std::size_t records = 0, at_give_up = 0, later = 0;
    std::optional<VideoFile> record;
    std::vector<std::string> log;
    std::thread inside([&] {
        if (::unshare(CLONE_NEWNET) != 0 || !testing::BringLoopbackUp()) {
            skip = "no private network namespace here";
            return;
        }
        HttpTestServer server(8080);
        // The browser's fetch and the probe are answered; every part gets a range that is not
        // its own.
        server.Serve("/clips/bad.mp4", [](const RecordedRequest& req, int) {
            Reply r;
            r.body = PatternBody(1000000);
            r.accept_ranges = true;
            r.content_type = "video/mp4";
            const std::string range = req.Header("Range");
            if (!range.empty() && range != "bytes=10-") r.content_range = "bytes 0-999/1000000";
            return r;
        });

        VideoQueue queue;
        WatchPageResolver resolver(
            queue, [](const std::string&, const std::string&) { return std::nullopt; });
        PacketParser parser(queue, resolver, [] { return ParserSettings{}; });
        std::atomic<bool> monitoring{true};
        SnifferControl control;
        std::thread sniffer([&] { SnifferThread(parser, monitoring, SnifferOptions{}, &control); });
        for (int i = 0; i < 100 && !control.Capturing(); ++i) std::this_thread::sleep_for(50ms);

        FakeEvents events;
        DownloadContext ctx;
        ctx.queue = &queue;
        ctx.events = &events;
        ctx.temp_folder = dir.path() / "Temp";
        ctx.videos_folder = dir.path() / "Videos";
        ctx.favicons_folder = dir.path() / "FavIcons";
        ctx.settings = [] { return DownloadSettings{.naming_videos = false}; };
        ctx.tuning.poll_period = 20ms;
        ctx.tuning.probe_timeouts = {2000ms, 2000ms, {}};
        ctx.tuning.part_timeouts = {2000ms, 2000ms, {}};
        DownloadService service(ctx);
        service.Start();

        auto given_up = [&] {
            std::optional<VideoFile> r = queue.At(0);
            return r && r->Status == "Canceled";
        };
        if (!control.Capturing()) {
            failure = "capture on \"any\" did not start";
        } else if (BrowserFetch(frames::BrowserRequest("/clips/bad.mp4", "127.0.0.1:8080",
                                                       "http://127.0.0.1:8080/page.html")) <
                   1000000) {
            failure = "the browser's fetch failed";
        } else {
            for (int i = 0; i < 600 && !given_up(); ++i) std::this_thread::sleep_for(50ms);
            if (!given_up()) failure = "the record was not given up";
            service.WaitIdle(10s);
            at_give_up = server.RequestsFor("/clips/bad.mp4").size();
            // Long enough for captured replies to reach the parser and for the poller to take
            // anything they might have queued.
            std::this_thread::sleep_for(3s);
            service.WaitIdle(10s);
            later = server.RequestsFor("/clips/bad.mp4").size();
        }
        control.Stop();
        sniffer.join();
        service.Stop();
        log = events.Log();
        records = queue.Count();
        if (records > 0) record = queue.At(0);
    });
    inside.join();
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(failure.empty()) << failure << ::testing::PrintToString(log);

    EXPECT_EQ(records, 1u);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->URL, "Canceled");
    EXPECT_TRUE(std::find(log.begin(), log.end(), "state " + record->ID + " Timeout") != log.end())
        << ::testing::PrintToString(log);
    // The browser's fetch, the probe and three attempts of at most four parts.
    EXPECT_GE(at_give_up, 3u);
    EXPECT_LE(at_give_up, 14u);
    EXPECT_EQ(later, at_give_up);
    EXPECT_TRUE(fs::is_empty(dir.path() / "Temp"));
}

}  // namespace
}  // namespace vz::test
