#include "acquisition/sniffer.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/packet_parser.h"
#include "acquisition/video_queue.h"
#include "acquisition/watch_page_resolver.h"
#include "tests/support/frame_builder.h"
#include "tests/support/temp_dir.h"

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

TEST_F(CaptureReplayTest, ReplayedFileGivesTheCaptureLoopsCountsAndRecord) {
    const fs::path file =
        fs::path(VZ_TEST_SOURCE_DIR) / "tests/acquisition/data/browser_fetch.pcap";
    std::atomic<bool> monitoring{true};
    const std::optional<CaptureStats> stats = ReplayCaptureFile(file, monitoring, parser);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->read, 24u);
    EXPECT_EQ(stats->passed, 24u);
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.At(0)->URL, "http://127.0.0.1:8080/media/cat.mp4");
    EXPECT_FALSE(ReplayCaptureFile(file.string() + ".missing", monitoring, parser));
}

// A capture file written byte by byte, odd and damaged ones too.
struct RawPcap {
    std::uint32_t magic = 0xa1b2c3d4;
    std::uint16_t major = 2, minor = 4;
    std::uint32_t snap = 262144;
    std::uint32_t link = 1;  // Ethernet
    bool swapped = false;    // written in the other byte order
    std::string bytes;

    void U32(std::uint32_t v) {
        if (swapped) v = __builtin_bswap32(v);
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    }
    void U16(std::uint16_t v) {
        if (swapped) v = __builtin_bswap16(v);
        bytes.append(reinterpret_cast<const char*>(&v), 2);
    }
    RawPcap& Head() {
        U32(magic);
        U16(major);
        U16(minor);
        U32(0);
        U32(0);
        U32(snap);
        U32(link);
        return *this;
    }
    // A record of `stored` bytes (a pattern that differs from record to record).
    RawPcap& Record(std::uint32_t stored, std::uint32_t length = 0) {
        U32(1700000000);
        U32(bytes.size() % 1000);
        U32(stored);
        U32(length ? length : stored);
        for (std::uint32_t i = 0; i < stored; ++i) bytes += char((i * 7 + bytes.size()) & 0xFF);
        return *this;
    }
    RawPcap& Cut(std::size_t bytes_off) {
        bytes.resize(bytes.size() - bytes_off);
        return *this;
    }
};

using Packets = std::vector<std::string>;

std::optional<Packets> ReadWithLibpcap(const fs::path& file) {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* capture = pcap_open_offline(file.c_str(), error);
    if (!capture) return std::nullopt;
    Packets out;
    pcap_pkthdr* h = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(capture, &h, &data) == 1)
        out.emplace_back(reinterpret_cast<const char*>(data), h->caplen);
    pcap_close(capture);
    return out;
}

// The block reader hands on exactly what libpcap does, packet for packet, on plain files and on
// the cases where it cuts, stops or leaves the file to libpcap.
TEST(CapturedPacketsTest, SameAsLibpcapPacketForPacket) {
    auto plain = [] { return RawPcap{}; };
    std::vector<std::pair<const char*, RawPcap>> cases;
    {
        RawPcap r = plain();
        r.Head();
        for (std::uint32_t n : {60u, 1514u, 0u, 66000u, 1u, 262144u, 9000u}) r.Record(n);
        cases.emplace_back("plain, up to the largest snapshot", r);
    }
    {
        // More than one read block of packets, so records cross the blocks' ends.
        RawPcap r = plain();
        r.Head();
        for (int i = 0; i < 3000; ++i) r.Record(1 + (i * 811) % 1600);
        cases.emplace_back("many packets across read blocks", r);
    }
    {
        RawPcap r = plain();
        r.magic = 0xa1b23c4d;
        r.Head().Record(100).Record(200);
        cases.emplace_back("nanosecond time stamps", r);
    }
    {
        RawPcap r = plain();
        r.snap = 100;
        r.Head().Record(60).Record(300).Record(100).Record(101);
        cases.emplace_back("records longer than the snapshot are cut to it", r);
    }
    {
        RawPcap r = plain();
        r.Head().Record(60).Record(262145).Record(60);
        cases.emplace_back("a record longer than any snapshot ends the file", r);
    }
    {
        RawPcap r = plain();
        r.Head().Record(60).Record(500).Cut(1);
        cases.emplace_back("last record's data cut short", r);
    }
    {
        RawPcap r = plain();
        r.Head().Record(60).Record(500).Cut(500 + 3);
        cases.emplace_back("last record's header cut short", r);
    }
    {
        RawPcap r = plain();
        r.snap = 100;
        r.Head().Record(60).Record(300).Cut(150);
        cases.emplace_back("a record cut to the snapshot whose rest is missing", r);
    }
    {
        RawPcap r = plain();
        r.swapped = true;
        r.snap = 100;
        r.Head().Record(60).Record(300).Record(1514);
        cases.emplace_back("the other byte order (libpcap)", r);
    }
    {
        RawPcap r = plain();
        r.snap = 0;
        r.Head().Record(60).Record(70000);
        cases.emplace_back("no snapshot length (libpcap)", r);
    }
    {
        RawPcap r = plain();
        r.snap = 300000;
        r.Head().Record(60).Record(270000);
        cases.emplace_back("snapshot length above the largest (libpcap)", r);
    }
    {
        RawPcap r = plain();
        r.minor = 2;
        r.Head().Record(60);
        cases.emplace_back("an old version (libpcap)", r);
    }
    {
        RawPcap r = plain();
        r.Head();
        cases.emplace_back("no packets", r);
    }
    {
        RawPcap r = plain();
        r.Head().Cut(4);
        cases.emplace_back("a cut-short file header", r);
    }
    {
        RawPcap r = plain();
        r.bytes = "<html>no capture at all</html>";
        cases.emplace_back("no capture file", r);
    }
    testing::TempDir dir;
    for (const auto& [what, raw] : cases) {
        SCOPED_TRACE(what);
        const fs::path file = dir.path() / "case.pcap";
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << raw.bytes;
        }
        const std::optional<Packets> want = ReadWithLibpcap(file);
        Packets got;
        const bool read = ForEachCapturedPacket(file, [&](const std::uint8_t* data, std::size_t n) {
            got.emplace_back(reinterpret_cast<const char*>(data), n);
        });
        ASSERT_EQ(read, want.has_value());
        if (!want) continue;
        ASSERT_EQ(got.size(), want->size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], (*want)[i]) << "packet " << i;
    }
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
