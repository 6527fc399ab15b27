// Benchmark driver for the packet parser.
//   parser_bench generate <file.pcap> <packets>   writes mixed traffic: bulk TCP flows with HTTP
//                                                 page, media and image fetches among them
//   parser_bench replay <file.pcap> [seconds]     replays it through ProcessPacket on one core
// replay prints "read_pps=<n> parse_pps=<n>": packets per second reading the file and parsing
// (what tshark does), and parsing alone with the packets in memory (passes repeated for at
// least the given seconds).
#include <pcap/pcap.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/packet_parser.h"
#include "acquisition/sniffer.h"
#include "acquisition/video_queue.h"
#include "acquisition/watch_page_resolver.h"
#include "tests/support/frame_builder.h"

using namespace vz::frames;
using Clock = std::chrono::steady_clock;

namespace {

struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

std::string RandomBytes(Rng& rng, std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t v = rng.Next();
        for (std::size_t k = 0; k < 8 && i + k < n; ++k) out[i + k] = char(v >> (8 * k));
    }
    return out;
}

class Writer {
  public:
    explicit Writer(const char* file) {
        dead_ = pcap_open_dead(DLT_EN10MB, 65536);
        dumper_ = dead_ ? pcap_dump_open(dead_, file) : nullptr;
    }
    ~Writer() {
        if (dumper_) pcap_dump_close(dumper_);
        if (dead_) pcap_close(dead_);
    }
    bool ok() const { return dumper_ != nullptr; }
    void Put(const Segment& s) {
        const auto frame = Build(s);
        pcap_pkthdr h{};
        h.ts.tv_sec = 1700000000 + long(count_ / 100000);
        h.ts.tv_usec = long(count_ % 100000) * 10;
        h.caplen = h.len = std::uint32_t(frame.size());
        pcap_dump(reinterpret_cast<u_char*>(dumper_), &h, frame.data());
        ++count_;
    }
    std::size_t count() const { return count_; }

  private:
    pcap_t* dead_ = nullptr;
    pcap_dumper_t* dumper_ = nullptr;
    std::size_t count_ = 0;
};

Segment Flow(std::uint16_t clientPort, std::uint16_t serverPort, std::uint8_t host) {
    Segment s;
    s.srcIp4 = {10, 0, 0, 2};
    s.dstIp4 = {10, 0, 1, host};
    s.srcPort = clientPort;
    s.dstPort = serverPort;
    s.options = TimestampOptions();
    return s;
}

// One HTTP fetch on its own connection: request, client's ACK, response headers, body segments.
void HttpFetch(Writer& w, Rng& rng, std::uint16_t port, int kind, int id) {
    static const char* kTypes[] = {"text/html; charset=utf-8", "video/mp4", "video/webm",
                                   "image/jpeg"};
    static const char* kPaths[] = {"/articles/page", "/media/clip", "/media/stream", "/img/photo"};
    static const char* kExts[] = {".html", ".mp4", ".webm", ".jpg"};
    Segment req = Flow(port, 80, std::uint8_t(1 + id % 50));
    req.seq = std::uint32_t(rng.Next());
    const std::string path = std::string(kPaths[kind]) + std::to_string(id) + kExts[kind] +
                             "?session=" + std::to_string(id * 7);
    req.payload = BrowserRequest(path, "host" + std::to_string(id % 50) + ".example",
                                 "http://host" + std::to_string(id % 50) + ".example/index.html",
                                 "sid=abcdef; lang=en");
    w.Put(req);
    std::uint32_t serverSeq = std::uint32_t(rng.Next());
    Segment head = Reply(req, serverSeq, Response(kTypes[kind], 8 * 1448));
    w.Put(head);
    serverSeq += std::uint32_t(head.payload.size());
    Segment ack = req;
    ack.seq += std::uint32_t(req.payload.size());
    ack.payload.clear();
    ack.flags = 0x10;
    for (int i = 0; i < 8; ++i) {
        w.Put(Reply(req, serverSeq, RandomBytes(rng, 1448)));
        serverSeq += 1448;
        if (i % 2) {
            ack.ack = serverSeq;
            w.Put(ack);
        }
    }
}

int Generate(const char* file, std::size_t packets) {
    Writer w(file);
    if (!w.ok()) {
        std::fprintf(stderr, "cannot write %s\n", file);
        return 1;
    }
    Rng rng;
    constexpr int kBulkFlows = 8;
    // Bulk downloads over HTTPS: a stream of TLS application-data records of 16 KiB.
    struct Bulk {
        Segment client;  // client to server: carries the ACKs
        std::uint32_t serverSeq;
        std::size_t recordLeft = 0;  // payload bytes still due in the current record
        std::string Next(Rng& rng, std::size_t n) {
            std::string out;
            while (out.size() < n) {
                if (recordLeft == 0) {
                    out += std::string("\x17\x03\x03\x40\x00", 5);
                    recordLeft = 0x4000;
                    continue;
                }
                const std::size_t take = std::min(recordLeft, n - out.size());
                out += RandomBytes(rng, take);
                recordLeft -= take;
            }
            return out.substr(0, n);
        }
    };
    std::vector<Bulk> bulk;
    for (int i = 0; i < kBulkFlows; ++i) {
        Bulk b{Flow(std::uint16_t(40000 + i), 443, std::uint8_t(200 + i)),
               std::uint32_t(rng.Next())};
        b.client.seq = std::uint32_t(rng.Next());
        b.client.flags = 0x10;
        bulk.push_back(b);
    }
    std::uint16_t httpPort = 50000;
    int fetch = 0;
    for (std::size_t n = 0; w.count() < packets; ++n) {
        // Bulk data of a few big downloads, every second segment acknowledged.
        Bulk& b = bulk[n % kBulkFlows];
        w.Put(Reply(b.client, b.serverSeq, b.Next(rng, 1448)));
        b.serverSeq += 1448;
        if ((n / kBulkFlows) % 2) {
            b.client.ack = b.serverSeq;
            w.Put(b.client);
        }
        // Every 40 bulk segments, one fetch: pages and media in turn, some images.
        if (n % 40 == 0) {
            const int kind = fetch % 10 < 5 ? 0 : fetch % 10 < 8 ? 1 + fetch % 2 : 3;
            HttpFetch(w, rng, httpPort, kind, fetch % 1000);
            httpPort = httpPort == 60999 ? 50000 : httpPort + 1;
            ++fetch;
        }
    }
    std::printf("wrote %zu packets (%d fetches) to %s\n", w.count(), fetch, file);
    return 0;
}

std::atomic<unsigned> bareSink;

int Replay(const char* file, double seconds) {
    char error[PCAP_ERRBUF_SIZE] = {};
    vz::VideoQueue queue;
    vz::WatchPageResolver resolver(
        queue, [](const std::string&, const std::string&) { return std::optional<std::string>(); });
    vz::ParserSettings settings;
    settings.strAppTitle = "Vezudidirez - program to Record & Convert";
    vz::PacketParser parser(queue, resolver, [&] { return settings; });

    // Reading the file and parsing (ReplayCaptureFile, the capture loop over a file), in rounds
    // interleaved with a bare libpcap read loop over the same file (medians of both).
    std::size_t count = 0;
    std::size_t records = 0;
    auto bareRead = [&] {
        pcap_t* capture = pcap_open_offline(file, error);
        if (!capture) return -1.0;
        pcap_pkthdr* h;
        const u_char* data;
        std::size_t n = 0;
        unsigned touched = 0;
        const auto start = Clock::now();
        while (pcap_next_ex(capture, &h, &data) == 1) {
            touched += h->caplen ? data[0] : 0;
            ++n;
        }
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        pcap_close(capture);
        count = n;
        bareSink.store(touched, std::memory_order_relaxed);  // keeps the bare loop's reads
        return took;
    };
    const std::atomic<bool> monitoring{true};
    auto parseFile = [&] {
        const auto start = Clock::now();
        const std::optional<vz::CaptureStats> stats =
            vz::ReplayCaptureFile(file, monitoring, parser);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (!stats || stats->passed != count) return -1.0;
        return took;
    };
    std::vector<double> bareTimes, readTimes;
    for (int round = 0; round < 5; ++round) {
        bareTimes.push_back(bareRead());
        readTimes.push_back(parseFile());
        if (round == 0) records = queue.Count();
        if (bareTimes.back() < 0 || readTimes.back() < 0) {
            std::fprintf(stderr, "%s\n", error);
            return 1;
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double bareSeconds = median(bareTimes);
    const double readSeconds = median(readTimes);
    pcap_pkthdr* h;
    const u_char* data;

    // The packets in memory, for parsing alone.
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::size_t, std::size_t>> packets;  // offset, length
    pcap_t* capture = pcap_open_offline(file, error);
    while (capture && pcap_next_ex(capture, &h, &data) == 1) {
        packets.emplace_back(bytes.size(), h->caplen);
        bytes.insert(bytes.end(), data, data + h->caplen);
    }
    if (capture) pcap_close(capture);

    // Then parsing alone, the packets in memory, repeated.
    std::size_t parsed = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        for (const auto& [offset, length] : packets)
            parser.ProcessPacket(bytes.data() + offset, length);
        parsed += packets.size();
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);

    std::printf("packets=%zu bytes=%zu records=%zu history=%zu\n", packets.size(), bytes.size(),
                records, parser.HistoryArr().size());
    std::printf("bare_read_pps=%.0f read_ratio_to_bare=%.2f\n", double(count) / bareSeconds,
                bareSeconds / readSeconds);
    std::printf(
        "seconds, median (min-max) of 5 interleaved rounds: bare read %.3f (%.3f-%.3f), "
        "reading and parsing %.3f (%.3f-%.3f)\n",
        bareSeconds, *std::min_element(bareTimes.begin(), bareTimes.end()),
        *std::max_element(bareTimes.begin(), bareTimes.end()), readSeconds,
        *std::min_element(readTimes.begin(), readTimes.end()),
        *std::max_element(readTimes.begin(), readTimes.end()));
    std::printf("read_pps=%.0f parse_pps=%.0f parse_gbps=%.2f\n", double(count) / readSeconds,
                double(parsed) / elapsed,
                double(bytes.size()) * double(parsed / packets.size()) * 8 / elapsed / 1e9);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4)
        return Generate(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (mode == "replay" && argc >= 3) return Replay(argv[2], argc > 3 ? std::atof(argv[3]) : 3.0);
    std::fprintf(stderr,
                 "usage: %s generate <file.pcap> <packets> | replay <file.pcap> [seconds]\n",
                 argv[0]);
    return 2;
}
