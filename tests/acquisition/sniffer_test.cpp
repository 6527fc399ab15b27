#include "acquisition/sniffer.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/packet_parser.h"
#include "acquisition/video_queue.h"
#include "acquisition/watch_page_resolver.h"
#include "tests/support/frame_builder.h"

namespace fs = std::filesystem;

namespace vz {
namespace {

// Capture files replayed through the capture loop, as the capture thread reads a live adapter.
class CaptureReplayTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (!file_.empty()) fs::remove(file_);
    }

    CaptureStats Replay(const fs::path& file, bool monitoring) {
        char error[PCAP_ERRBUF_SIZE] = {};
        pcap_t* adapter = pcap_open_offline(file.c_str(), error);
        EXPECT_NE(adapter, nullptr) << error;
        if (!adapter) return {};
        std::atomic<bool> flag{monitoring};
        CaptureStats stats = CaptureLoop(adapter, flag, parser);
        pcap_close(adapter);
        return stats;
    }

    fs::path Write(const std::vector<std::vector<std::uint8_t>>& packets, frames::Link link) {
        file_ = fs::temp_directory_path() /
                ("vz_capture_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pcap");
        EXPECT_TRUE(frames::WritePcap(file_, packets, link));
        return file_;
    }

    VideoQueue queue{[] { return std::int64_t{1700000000}; }};
    WatchPageResolver resolver{queue,
                               [](const std::string&, const std::string&) { return std::nullopt; }};
    ParserSettings settings = [] {
        ParserSettings s;
        s.nNamingDepth = 10;
        s.strAppTitle = "Vezudidirez - program to Record & Convert";
        return s;
    }();
    PacketParser parser{queue, resolver, [this] { return settings; }};
    fs::path file_;
};

// A real capture: curl, with a browser's headers, opens a page and then the video it embeds,
// from a local server (tests/acquisition/data/make_browser_fetch.sh).
TEST_F(CaptureReplayTest, RecordedBrowserFetchQueuesExactlyOneRecord) {
    const auto stats =
        Replay(fs::path(VZ_TEST_SOURCE_DIR) / "tests/acquisition/data/browser_fetch.pcap", true);
    EXPECT_EQ(stats.read, 24u);
    EXPECT_EQ(stats.passed, 24u);
    ASSERT_EQ(queue.Count(), 1u);
    const VideoFile r = *queue.At(0);
    EXPECT_EQ(r.Status, "New");
    EXPECT_EQ(r.ID, "1700000000");
    EXPECT_EQ(r.URL, "http://127.0.0.1:8080/media/cat.mp4");
    EXPECT_EQ(r.Extension, ".mp4");
    EXPECT_EQ(r.Referer, "http://127.0.0.1:8080/watch/cats.html");
    EXPECT_EQ(r.PageURL, "http://127.0.0.1:8080/watch/cats.html");
    EXPECT_EQ(r.Cookie, "sid=42; theme=dark");
    EXPECT_EQ(r.UserAgent,
              "Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0");
    EXPECT_EQ(r.Accept, "video/webm,video/ogg,video/*;q=0.9,*/*;q=0.5");
    EXPECT_EQ(r.AcceptLanguage, "en-US,en;q=0.5");
    EXPECT_EQ(r.AcceptEncoding, "identity");
    EXPECT_EQ(r.Connection, "keep-alive");
    EXPECT_EQ(r.History, "http://127.0.0.1:8080/watch/cats.html^");
    EXPECT_EQ(r.Title, "Unnamed media file");
    EXPECT_EQ(r.TotalBytes, 0);
}

TEST_F(CaptureReplayTest, PacketsAreReadButNotPassedWhileMonitoringIsOff) {
    const auto stats =
        Replay(fs::path(VZ_TEST_SOURCE_DIR) / "tests/acquisition/data/browser_fetch.pcap", false);
    EXPECT_EQ(stats.read, 24u);
    EXPECT_EQ(stats.passed, 0u);
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_TRUE(parser.GetArr().empty());
}

// Linux cooked frames (what the "any" device delivers), over IPv6, one frame beyond 64 KiB.
TEST_F(CaptureReplayTest, CookedFramesOfAnyLengthReachTheParserWhole) {
    frames::Segment request;
    request.link = frames::Link::LinuxCooked;
    request.ipv6 = true;
    request.options = frames::TimestampOptions();
    request.dstPort = 8080;
    request.payload =
        frames::BrowserRequest("/big.webm", "[fd00::14]:8080", "http://[fd00::14]:8080/");
    // A response that ends a 66000-byte segment of an earlier one: its own TCP header stands
    // just before it. A length cut to 16 bits would lose it.
    frames::Segment response = frames::Reply(request, 9, std::string(66000, 'b'));
    std::string inner(20, '\0');
    inner[0] = 0x1F;
    inner[1] = char(0x90);  // from 8080
    inner[2] = char(request.srcPort >> 8);
    inner[3] = char(request.srcPort & 0xFF);
    inner[12] = 0x50;
    response.payload += inner + frames::Response("video/webm", 5 << 20);
    const auto frame = frames::Build(response);
    ASSERT_GT(frame.size(), 65536u);
    const auto stats =
        Replay(Write({frames::Build(request), frame}, frames::Link::LinuxCooked), true);
    EXPECT_EQ(stats.passed, 2u);
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.At(0)->URL, "http://[fd00::14]:8080/big.webm");
    EXPECT_EQ(queue.At(0)->Extension, ".webm");
}

TEST(SnifferThreadTest, EndsAtOnceWhenTheDeviceCannotBeOpened) {
    VideoQueue queue;
    WatchPageResolver resolver{queue,
                               [](const std::string&, const std::string&) { return std::nullopt; }};
    PacketParser parser{queue, resolver, [] { return ParserSettings{}; }};
    std::atomic<bool> monitoring{true};
    SnifferOptions options;
    options.device = "vz-no-such-device";
    SnifferControl control;
    EXPECT_EQ(SnifferThread(parser, monitoring, options, &control), 0);
    EXPECT_FALSE(control.Capturing());
    EXPECT_EQ(queue.Count(), 0u);
}

}  // namespace
}  // namespace vz
