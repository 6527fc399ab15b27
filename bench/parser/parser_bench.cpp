// Benchmark driver for packet capture and the packet parser.
//   parser_bench generate <file.pcap> <packets>
//       writes mixed traffic (bulk TCP and UDP flows with HTTP page, media and image fetches among
//       them) and, beside it, <file.pcap>.media: the media addresses a capture must catch
//   parser_bench file <file.pcap> [rounds]
//       the program's capture path (CaptureLoop) over the file, in rounds interleaved with a bare
//       libpcap read loop (wall and CPU seconds); then the parser alone with the packets in memory
//   parser_bench loop <file.pcap> [rounds]
//       the capture loop alone, round after round (for a profiler)
//   parser_bench live <file.pcap> <device> <workdir> <rounds> <rate>...
//       replays the file with tcpreplay onto <device> at each rate ("top" or Mbit/s) while the
//       program's capture thread reads the "any" device, and again while `tcpdump -i any -w`
//       does, in interleaved rounds; reports packets received and dropped, CPU per packet and
//       the media caught (tcpdump's from the file it wrote, through the same parser)
// Every mode checks what it caught against <file.pcap>.media and prints "MISMATCH" when a side
// missed a media request or read another number of packets.
#include <fcntl.h>
#include <pcap/pcap.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/packet_parser.h"
#include "acquisition/sniffer.h"
#include "acquisition/video_queue.h"
#include "acquisition/watch_page_resolver.h"
#include "tests/support/frame_builder.h"

extern char** environ;

using namespace vz::frames;
using Clock = std::chrono::steady_clock;
using Urls = std::set<std::string>;

namespace {

// Xorshift generator with a fixed starting state, so every run of generate writes the same packets
// and payloads; a nonzero state stays nonzero under these shifts, so the sequence never sticks at
// zero.
struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

// Fills n bytes from successive 64-bit draws, lowest byte first; the last draw is only partly
// used, so n = 10 takes two draws and keeps two bytes of the second.
std::string RandomBytes(Rng& rng, std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t v = rng.Next();
        for (std::size_t k = 0; k < 8 && i + k < n; ++k) out[i + k] = char(v >> (8 * k));
    }
    return out;
}

// Writes Ethernet frames to a capture file through a dead pcap handle, which needs no device. Put
// and PutFrame dereference the dumper, so they may only be called when ok() is true.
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
    void Put(const Segment& s) { PutFrame(Build(s)); }
    void PutFrame(const std::vector<std::uint8_t>& frame) {
        pcap_pkthdr h{};
        // Timestamps advance 10 microseconds per packet from a fixed base, 100000 packets to the
        // second: packet 123456 gets base + 1 s and 234560 µs, so times keep rising for any count.
        h.ts.tv_sec = 1700000000 + long(count_ / 100000);
        h.ts.tv_usec = long(count_ % 100000) * 10;
        // Frames are stored whole, so captured length and wire length are the same.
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

// Builds a TCP segment template from the single client to the server numbered host; callers set
// sequence numbers, flags and payload afterwards.
Segment Flow(std::uint16_t clientPort, std::uint16_t serverPort, std::uint8_t host) {
    Segment s;
    s.srcIp4 = {10, 0, 0, 2};
    s.dstIp4 = {10, 0, 1, host};
    s.srcPort = clientPort;
    s.dstPort = serverPort;
    s.options = TimestampOptions();
    return s;
}

// A UDP datagram (QUIC traffic of a browser) from server to client over Ethernet and IPv4.
std::vector<std::uint8_t> UdpFrame(std::uint8_t host, std::uint16_t clientPort,
                                   const std::string& payload) {
    std::vector<std::uint8_t> out = {0x02, 0, 0, 0, 0, 0x02, 0x02, 0, 0, 0, 0, 0x01, 0x08, 0x00};
    // ip remembers where the IPv4 header starts, so the checksum loop below can address its bytes
    // after the insert.
    const std::size_t ip = out.size();
    // The IPv4 total length counts its header, the UDP header and the payload: a 1252-byte payload
    // gives 1280.
    const std::uint16_t total = std::uint16_t(20 + 8 + payload.size());
    const std::uint8_t head[20] = {0x45,
                                   0,
                                   std::uint8_t(total >> 8),
                                   std::uint8_t(total),
                                   0,
                                   0,
                                   0x40,
                                   0,
                                   64,
                                   17,
                                   0,
                                   0,
                                   10,
                                   0,
                                   1,
                                   host,
                                   10,
                                   0,
                                   0,
                                   2};
    out.insert(out.end(), head, head + 20);
    // Header checksum: sum the 16-bit big-endian words of the 20-byte header while its checksum
    // bytes are still zero, fold carries back into the low 16 bits, and store the complement at
    // header offsets 10 and 11.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        sum += std::uint32_t(out[ip + i]) << 8 | out[ip + i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    out[ip + 10] = std::uint8_t(~sum >> 8);
    out[ip + 11] = std::uint8_t(~sum);
    // The UDP length covers its own 8-byte header plus the payload.
    const std::uint16_t length = std::uint16_t(8 + payload.size());
    const std::uint8_t udp[8] = {0x01,
                                 0xBB,
                                 std::uint8_t(clientPort >> 8),
                                 std::uint8_t(clientPort),
                                 std::uint8_t(length >> 8),
                                 std::uint8_t(length),
                                 0,
                                 0};
    out.insert(out.end(), udp, udp + 8);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// One HTTP fetch on its own connection: request, client's ACK, response headers, body segments.
// Returns the address when the reply is media.
std::optional<std::string> HttpFetch(Writer& w, Rng& rng, std::uint16_t port, int kind, int id) {
    // The three tables are indexed together by kind: 0 page, 1 and 2 media, 3 image.
    static const char* kTypes[] = {"text/html; charset=utf-8", "video/mp4", "video/webm",
                                   "image/jpeg"};
    static const char* kPaths[] = {"/articles/page", "/media/clip", "/media/stream", "/img/photo"};
    static const char* kExts[] = {".html", ".mp4", ".webm", ".jpg"};
    // The server host cycles through 50 values with id, so fetches with the same id % 50 share a
    // host name and address.
    Segment req = Flow(port, 80, std::uint8_t(1 + id % 50));
    req.seq = std::uint32_t(rng.Next());
    const std::string host = "host" + std::to_string(id % 50) + ".example";
    const std::string path = std::string(kPaths[kind]) + std::to_string(id) + kExts[kind] +
                             "?session=" + std::to_string(id * 7);
    req.payload =
        BrowserRequest(path, host, "http://" + host + "/index.html", "sid=abcdef; lang=en");
    w.Put(req);
    std::uint32_t serverSeq = std::uint32_t(rng.Next());
    // The reply header is given 8 * 1448, the exact body size the loop below sends.
    Segment head = Reply(req, serverSeq, Response(kTypes[kind], 8 * 1448));
    w.Put(head);
    serverSeq += std::uint32_t(head.payload.size());
    // The client's ACK reuses the request's connection but starts after the request payload and
    // carries only the ACK flag.
    Segment ack = req;
    ack.seq += std::uint32_t(req.payload.size());
    ack.payload.clear();
    ack.flags = 0x10;
    for (int i = 0; i < 8; ++i) {
        w.Put(Reply(req, serverSeq, RandomBytes(rng, 1448)));
        serverSeq += 1448;
        // After every second body segment (i = 1, 3, 5, 7) the client acknowledges all data so
        // far, so each fetch writes 14 frames: request, header, eight body segments and four ACKs.
        if (i % 2) {
            ack.ack = serverSeq;
            w.Put(ack);
        }
    }
    // Only kinds 1 and 2 return an address; pages and images return nothing and stay off the media
    // list.
    if (kind == 1 || kind == 2) return "http://" + host + path;
    return std::nullopt;
}

// Writes the whole capture and its .media list. The loop checks the count only at the top of each
// pass, so the file may end several frames past `packets`.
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
        // Returns n bytes of the stream, opening a new record with its 5-byte header whenever the
        // current one is used up. Example: on a fresh flow, n = 1448 yields the header plus 1443
        // random bytes and leaves 16384 - 1443 = 14941 due.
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
            // Caps the result at n bytes when a record header was appended near the end.
            return out.substr(0, n);
        }
    };
    std::vector<Bulk> bulk;
    for (int i = 0; i < kBulkFlows; ++i) {
        // Each bulk flow gets its own client port and server host, and random starting sequence
        // numbers on both sides.
        Bulk b{Flow(std::uint16_t(40000 + i), 443, std::uint8_t(200 + i)),
               std::uint32_t(rng.Next())};
        b.client.seq = std::uint32_t(rng.Next());
        // Client segments of a bulk flow only acknowledge; they carry no data.
        b.client.flags = 0x10;
        bulk.push_back(b);
    }
    Urls media;
    std::uint16_t httpPort = 50000;
    int fetch = 0;
    for (std::size_t n = 0; w.count() < packets; ++n) {
        // Bulk data of a few big downloads, every second segment acknowledged.
        Bulk& b = bulk[n % kBulkFlows];
        w.Put(Reply(b.client, b.serverSeq, b.Next(rng, 1448)));
        b.serverSeq += 1448;
        // Flow i is served at n = i, i + 8, i + 16 and so on, and n / 8 counts those turns, so
        // each flow's segments are acknowledged every other time.
        if ((n / kBulkFlows) % 2) {
            b.client.ack = b.serverSeq;
            w.Put(b.client);
        }
        // A QUIC stream beside them: one datagram for every four bulk segments.
        if (n % 4 == 0)
            w.PutFrame(UdpFrame(std::uint8_t(100 + n % 3), 45000, RandomBytes(rng, 1252)));
        // Every 40 bulk segments, one fetch: pages and media in turn, some images.
        if (n % 40 == 0) {
            // Per ten fetches: fetch % 10 of 0 to 4 are pages, 5 to 7 media (5 and 7 webm, 6 mp4),
            // 8 and 9 images.
            const int kind = fetch % 10 < 5 ? 0 : fetch % 10 < 8 ? 1 + fetch % 2 : 3;
            // Ids repeat after 1000 fetches and then produce the same addresses again; the set
            // keeps each one once.
            if (auto url = HttpFetch(w, rng, httpPort, kind, fetch % 1000)) media.insert(*url);
            // Each fetch uses a fresh client port, wrapping from 60999 to 50000, so 11000 fetches
            // pass before a port is reused.
            httpPort = httpPort == 60999 ? 50000 : httpPort + 1;
            ++fetch;
        }
    }
    // The list sits beside the capture and is read back by ReadMediaList in every other mode, one
    // address per line in the set's sorted order.
    std::ofstream list(std::string(file) + ".media");
    for (const std::string& url : media) list << url << '\n';
    std::printf("wrote %zu packets (%d fetches, %zu media addresses) to %s\n", w.count(), fetch,
                media.size(), file);
    return 0;
}

// A missing list file reads as an empty set, and the modes then expect no media to be caught.
Urls ReadMediaList(const std::string& capture) {
    std::ifstream in(capture + ".media");
    Urls urls;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) urls.insert(line);
    return urls;
}

// A parser of its own with the program's settings, and what it queued.
struct Catch {
    // Members are initialised in declaration order: the resolver and parser take the queue, and
    // the parser the resolver, so this order must stay.
    vz::VideoQueue queue;
    vz::WatchPageResolver resolver{
        queue, [](const std::string&, const std::string&) { return std::optional<std::string>(); }};
    vz::ParserSettings settings = [] {
        vz::ParserSettings s;
        s.strAppTitle = "Vezudidirez - program to Record & Convert";
        return s;
    }();
    // The parser reads settings through a lambda that captures this, so a Catch must stay at one
    // address; it is never copied or moved here.
    vz::PacketParser parser{queue, resolver, [this] { return settings; }};

    // Collects the URL of every queued record under the queue's lock; duplicate addresses collapse
    // in the set.
    Urls Caught() {
        Urls urls;
        queue.WithLock([&](std::vector<vz::VideoFile>& records) {
            for (const vz::VideoFile& r : records) urls.insert(r.URL);
        });
        return urls;
    }
};

// The capture file through the program's capture loop, as the capture thread reads an adapter.
std::optional<vz::CaptureStats> CaptureFile(const std::string& file, Catch& c) {
    // error receives libpcap's message when opening fails.
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* capture = pcap_open_offline(file.c_str(), error);
    if (!capture) {
        std::fprintf(stderr, "%s\n", error);
        return std::nullopt;
    }
    // monitoring stays true throughout, so only CaptureLoop's own end condition stops the run; its
    // stats carry passed, the packet count compared with the bare loop.
    const std::atomic<bool> monitoring{true};
    vz::CaptureStats stats = vz::CaptureLoop(capture, monitoring, c.parser);
    pcap_close(capture);
    return stats;
}

// Takes a copy to sort; for an even count it returns the upper of the two middle values, and the
// vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// format receives median, minimum and maximum in that order; output longer than 127 characters is
// truncated.
std::string Spread(const std::vector<double>& v, const char* format) {
    char text[128];
    std::snprintf(text, sizeof text, format, Median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

// Prints only on a mismatch; missed counts expected addresses absent from caught, while extra
// addresses show only in the caught total.
bool SameMedia(const char* who, const Urls& caught, const Urls& expected) {
    if (caught == expected) return true;
    std::size_t missed = 0;
    for (const std::string& url : expected) missed += caught.count(url) == 0;
    std::printf("MISMATCH: %s caught %zu media addresses, missed %zu of %zu\n", who, caught.size(),
                missed, expected.size());
    return false;
}

std::atomic<unsigned> bareSink;

// CPU time of the calling thread only, so Timed and the capture thread each measure their own
// work, not the whole process.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall and CPU seconds of one run; negative when it could not run.
struct Took {
    double wall = -1;
    double cpu = -1;
};

// Runs body once on the calling thread and returns elapsed wall time and thread CPU time; both
// fields are then non-negative.
template <class Body>
Took Timed(Body body) {
    const auto start = Clock::now();
    const double cpu = ThreadCpuSeconds();
    body();
    return {std::chrono::duration<double>(Clock::now() - start).count(), ThreadCpuSeconds() - cpu};
}

// Returns 0 only when every round read as many packets as the bare loop and caught exactly the
// expected media.
int File(const std::string& file, int rounds) {
    const Urls expected = ReadMediaList(file);
    char error[PCAP_ERRBUF_SIZE] = {};
    std::size_t bareCount = 0;
    // One pass of pcap_next_ex over the file with minimal work per packet; returns Took{}
    // (negative times) when the file cannot be opened.
    auto bareRead = [&] {
        pcap_t* capture = pcap_open_offline(file.c_str(), error);
        if (!capture) return Took{};
        std::size_t n = 0;
        unsigned touched = 0;
        const Took took = Timed([&] {
            pcap_pkthdr* h;
            const u_char* data;
            while (pcap_next_ex(capture, &h, &data) == 1) {
                // Reading the first byte of each packet makes the loop touch its data.
                touched += h->caplen ? data[0] : 0;
                ++n;
            }
        });
        pcap_close(capture);
        bareCount = n;
        bareSink.store(touched, std::memory_order_relaxed);  // keeps the bare loop's reads
        return took;
    };
    bool same = true;
    // One capture-loop pass with a fresh Catch, checking the packet count and the media; any
    // mismatch sets same to false for the whole run.
    auto ours = [&] {
        Catch c;
        std::optional<vz::CaptureStats> stats;
        const Took took = Timed([&] { stats = CaptureFile(file, c); });
        if (!stats) return Took{};
        // bareCount comes from an earlier bare read; round 0, and any round while bareCount is
        // still zero, runs the bare loop first so it is set here.
        if (stats->passed != bareCount) {
            std::printf("MISMATCH: the capture loop read %llu packets, the bare loop %zu\n",
                        static_cast<unsigned long long>(stats->passed), bareCount);
            same = false;
        }
        same = SameMedia("the capture loop", c.Caught(), expected) && same;
        return took;
    };
    // Wall and CPU seconds of each side, and their ratios round by round. The side that goes
    // first alternates (the bare loop's count is known from the first round on).
    std::vector<double> bareTimes, oursTimes, ratios, bareCpu, oursCpu, cpuRatios;
    for (int round = 0; round < rounds; ++round) {
        Took bare, mine;
        if (round % 2 == 0 || bareCount == 0) {
            bare = bareRead();
            mine = ours();
        } else {
            mine = ours();
            bare = bareRead();
        }
        // A failed open ends the mode with 1 before any partial timings are printed.
        if (bare.wall < 0 || mine.wall < 0) return 1;
        bareTimes.push_back(bare.wall);
        oursTimes.push_back(mine.wall);
        // Ratios above 1 mean the capture loop was faster: bare 0.20 s and capture 0.25 s give
        // 0.8.
        ratios.push_back(bare.wall / mine.wall);
        bareCpu.push_back(bare.cpu);
        oursCpu.push_back(mine.cpu);
        cpuRatios.push_back(bare.cpu / mine.cpu);
    }

    // The parser alone, the packets in memory.
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::size_t, std::size_t>> packets;  // offset, length
    pcap_t* capture = pcap_open_offline(file.c_str(), error);
    pcap_pkthdr* h;
    const u_char* data;
    // All packet bytes go into one buffer indexed by offsets, so the timed loop below reads no
    // file; if the file cannot be opened, packets stays empty.
    while (capture && pcap_next_ex(capture, &h, &data) == 1) {
        packets.emplace_back(bytes.size(), h->caplen);
        bytes.insert(bytes.end(), data, data + h->caplen);
    }
    if (capture) pcap_close(capture);
    // One Catch for all passes, so the parser sees the same flows again on each pass.
    Catch c;
    std::size_t parsed = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    // Whole passes repeat until at least 2 s have gone by, with at least one pass; with no packets
    // it spins for 2 s and parsed stays 0.
    do {
        for (const auto& [offset, length] : packets)
            c.parser.ProcessPacket(bytes.data() + offset, length);
        parsed += packets.size();
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 2.0);

    std::printf("packets=%zu bytes=%zu media=%zu caught_same=%s\n", bareCount, bytes.size(),
                expected.size(), same ? "yes" : "no");
    std::printf(
        "seconds, median (min-max) of %d interleaved rounds: bare read %s, capture loop %s\n",
        rounds, Spread(bareTimes, "%.3f (%.3f-%.3f)").c_str(),
        Spread(oursTimes, "%.3f (%.3f-%.3f)").c_str());
    // Both packet rates divide the bare loop's count by the median seconds of each side.
    std::printf("capture_pps=%.0f bare_pps=%.0f ratio_to_bare=%.3f ratio_spread=%s\n",
                double(bareCount) / Median(oursTimes), double(bareCount) / Median(bareTimes),
                Median(ratios), Spread(ratios, "%.3f (%.3f-%.3f)").c_str());
    std::printf("CPU seconds, median (min-max): bare read %s, capture loop %s\n",
                Spread(bareCpu, "%.3f (%.3f-%.3f)").c_str(),
                Spread(oursCpu, "%.3f (%.3f-%.3f)").c_str());
    std::printf("cpu_ratio_to_bare=%.3f cpu_ratio_spread=%s\n", Median(cpuRatios),
                Spread(cpuRatios, "%.3f (%.3f-%.3f)").c_str());
    // parse_pps counts packets fed to ProcessPacket per wall second, including every repeated
    // pass.
    std::printf("parse_pps=%.0f\n", double(parsed) / elapsed);
    return same ? 0 : 1;
}

// The capture loop alone, round after round (for a profiler).
int Loop(const std::string& file, int rounds) {
    const Urls expected = ReadMediaList(file);
    std::vector<double> times;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        Catch c;
        // The timing includes opening and closing the file but not constructing the Catch.
        const auto start = Clock::now();
        // A file that cannot be opened ends the mode with 1.
        if (!CaptureFile(file, c)) return 1;
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        same = SameMedia("the capture loop", c.Caught(), expected) && same;
    }
    std::printf("capture loop seconds, median (min-max) of %d rounds: %s\n", rounds,
                Spread(times, "%.3f (%.3f-%.3f)").c_str());
    return same ? 0 : 1;
}

// ---- live ---------------------------------------------------------------------------------

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Starts argv[0], searched on PATH, with stdin from /dev/null and stdout and stderr both going to
// output, truncated first; returns -1 when the spawn fails. The args pointers borrow argv's
// strings, which outlive the call.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The whole file as text; empty when it cannot be opened.
std::string ReadText(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The number before `words` in a tool's report ("123 packets received by filter").
std::uint64_t NumberBefore(const std::string& text, const std::string& words) {
    // Example: in "123 packets received by filter", words is found at 3, start steps back from 2
    // to 0, and strtoull reads 123; missing words give 0.
    const std::size_t at = text.find(words);
    if (at == std::string::npos || at < 2) return 0;
    std::size_t start = at - 1;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    return std::strtoull(text.c_str() + start, nullptr, 10);
}

struct Replay {
    bool ok = false;
    std::uint64_t sent = 0;  // packets tcpreplay put on the wire
};

// Runs tcpreplay to completion; ok only when it started, exited normally and returned 0. Its log
// in workdir is overwritten on every call.
Replay RunReplay(const std::string& file, const std::string& device, const std::string& rate,
                 const std::string& workdir) {
    std::vector<std::string> argv = {"tcpreplay", "-q", "-i", device};
    // "top" replays as fast as possible; any other rate string is passed on as Mbit/s unchecked.
    if (rate == "top")
        argv.push_back("--topspeed");
    else
        argv.push_back("--mbps=" + rate);
    argv.push_back(file);
    const std::string log = workdir + "/tcpreplay.log";
    const pid_t pid = Spawn(argv, log);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status))
        return {};
    Replay r;
    r.ok = true;
    const std::string text = ReadText(log);
    const std::size_t at = text.find("Actual: ");
    // sent is the number following "Actual: " in the log, 0 when that text is absent.
    if (at != std::string::npos) r.sent = std::strtoull(text.c_str() + at + 8, nullptr, 10);
    return r;
}

struct LiveResult {
    bool ok = false;
    std::uint64_t sent = 0, received = 0, dropped = 0;
    double cpu = 0;  // seconds
    Urls caught;
};

// Time for the last packets to leave the kernel's ring: its blocks are handed over when full or
// after the read time-out (1 s).
constexpr auto kSettle = std::chrono::milliseconds(1500);

// Runs the program's sniffer thread on a fresh Catch, replays once while it captures, and takes
// received and dropped counts from the control after the thread has ended.
LiveResult LiveOurs(const std::string& file, const std::string& device, const std::string& rate,
                    const std::string& workdir) {
    LiveResult result;
    Catch c;
    std::atomic<bool> monitoring{true};
    vz::SnifferControl control;
    // Written by the capture thread and read only after join.
    std::atomic<double> cpu{0};
    std::thread capture([&] {
        // This thread CPU time covers only the capture thread, not the replay or the waiting done
        // here.
        const double start = ThreadCpuSeconds();
        vz::SnifferThread(c.parser, monitoring, vz::SnifferOptions{}, &control);
        cpu = ThreadCpuSeconds() - start;
    });
    // Waits up to 200 × 10 ms = 2 s for the sniffer to start; if it never does, no replay runs and
    // the result stays not ok.
    for (int i = 0; i < 200 && !control.Capturing(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Replay replay = control.Capturing() ? RunReplay(file, device, rate, workdir) : Replay{};
    // Stop comes only after the settle time, so packets still in the ring reach the parser.
    std::this_thread::sleep_for(kSettle);
    // The thread is stopped and joined even when the replay failed, so it never outlives the
    // locals it references.
    control.Stop();
    capture.join();
    if (!replay.ok) return result;
    // The counts are read only once the capture thread has finished.
    const vz::SnifferControl::Counts counts = control.Ended();
    result.ok = true;
    result.sent = replay.sent;
    result.received = counts.received;
    result.dropped = counts.dropped;
    result.cpu = cpu;
    result.caught = c.Caught();
    return result;
}

// tcpdump writes every packet of the "any" device to a file; its counts come from its log, its CPU
// from the kernel's accounting of the child, and its media from running the written file through
// the program's capture loop afterwards.
LiveResult LiveTcpdump(const std::string& file, const std::string& device, const std::string& rate,
                       const std::string& workdir) {
    LiveResult result;
    const std::string written = workdir + "/tcpdump.pcap";
    const std::string log = workdir + "/tcpdump.log";
    const pid_t pid = Spawn({"tcpdump", "-i", "any", "-n", "-w", written}, log);
    if (pid < 0) return result;
    // Waits up to 500 × 10 ms = 5 s for tcpdump to report it is listening, then replays either
    // way.
    for (int i = 0; i < 500 && ReadText(log).find("listening on") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Replay replay = RunReplay(file, device, rate, workdir);
    std::this_thread::sleep_for(kSettle);
    // SIGINT makes tcpdump stop and print its packet counts before it exits.
    kill(pid, SIGINT);
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and fills usage with its user and system time.
    if (wait4(pid, &status, 0, &usage) != pid || !replay.ok) return result;
    const std::string text = ReadText(log);
    result.ok = true;
    result.sent = replay.sent;
    result.received = NumberBefore(text, " packets received by filter");
    result.dropped = NumberBefore(text, " packets dropped by kernel");
    result.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    Catch c;
    // A written file that cannot be read marks the run failed, though its counts were already
    // filled in.
    if (!CaptureFile(written, c)) result.ok = false;
    result.caught = c.Caught();
    // The written capture is removed each round; the log stays in workdir until the next round
    // overwrites it.
    std::remove(written.c_str());
    return result;
}

// For each rate, runs rounds of the program and then tcpdump, back to back in that order, and
// returns 0 only if at every rate the program drops no more than tcpdump, uses no more CPU per
// packet, and every checked capture caught the expected media.
int Live(const std::string& file, const std::string& device, const std::string& workdir, int rounds,
         const std::vector<std::string>& rates) {
    const Urls expected = ReadMediaList(file);
    bool met = true;
    for (const std::string& rate : rates) {
        std::vector<double> oursCpu, dumpCpu, oursDrop, dumpDrop;
        std::uint64_t sent = 0, oursReceived = 0, dumpReceived = 0;
        bool sameMedia = true;
        for (int round = 0; round < rounds; ++round) {
            const LiveResult ours = LiveOurs(file, device, rate, workdir);
            const LiveResult dump = LiveTcpdump(file, device, rate, workdir);
            // One failed run ends the mode with 1 and no report for that rate.
            if (!ours.ok || !dump.ok) {
                std::printf("rate %s: a run failed (tcpreplay, tcpdump or the capture)\n",
                            rate.c_str());
                return 1;
            }
            // The packet counts printed are those of the last round only.
            sent = ours.sent;
            oursReceived = ours.received;
            dumpReceived = dump.received;
            // CPU in nanoseconds per replayed packet: 0.5 s over 1000000 packets gives 500.
            oursCpu.push_back(ours.cpu / double(ours.sent) * 1e9);
            dumpCpu.push_back(dump.cpu / double(dump.sent) * 1e9);
            oursDrop.push_back(double(ours.dropped));
            dumpDrop.push_back(double(dump.dropped));
            sameMedia = SameMedia("the program", ours.caught, expected) && sameMedia;
            // tcpdump's media are checked only in rounds where it dropped nothing.
            if (dump.dropped == 0)
                sameMedia = SameMedia("tcpdump", dump.caught, expected) && sameMedia;
        }
        const double cpuRatio = Median(oursCpu) / Median(dumpCpu);
        std::printf(
            "rate %s: %llu packets replayed; received ours %llu, tcpdump %llu; dropped ours %s, "
            "tcpdump %s; CPU ns per replayed packet ours %s, tcpdump %s, ratio %.2f; media %s\n",
            rate.c_str(), static_cast<unsigned long long>(sent),
            static_cast<unsigned long long>(oursReceived),
            static_cast<unsigned long long>(dumpReceived),
            Spread(oursDrop, "%.0f (%.0f-%.0f)").c_str(),
            Spread(dumpDrop, "%.0f (%.0f-%.0f)").c_str(),
            Spread(oursCpu, "%.0f (%.0f-%.0f)").c_str(),
            Spread(dumpCpu, "%.0f (%.0f-%.0f)").c_str(), cpuRatio,
            sameMedia ? "all caught" : "MISSED");
        // The program's worst round must drop no more than tcpdump's best round.
        if (*std::max_element(oursDrop.begin(), oursDrop.end()) >
            *std::min_element(dumpDrop.begin(), dumpDrop.end())) {
            std::printf("MISSED: more drops than tcpdump at rate %s\n", rate.c_str());
            met = false;
        }
        // Compares median CPU per packet; a ratio of exactly 1 passes.
        if (cpuRatio > 1.0) {
            std::printf("MISSED: more CPU per packet than tcpdump at rate %s\n", rate.c_str());
            met = false;
        }
        met = met && sameMedia;
        // Flushes each rate's report before the next rate's runs begin, even when stdout is a pipe
        // or file.
        std::fflush(stdout);
    }
    return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // The packet count goes through strtoull; a non-numeric argument gives 0, which writes a
    // capture with no packets.
    if (mode == "generate" && argc == 4)
        return Generate(argv[2], std::strtoull(argv[3], nullptr, 10));
    // rounds default to 7 when not given.
    if (mode == "file" && argc >= 3) return File(argv[2], argc > 3 ? std::atoi(argv[3]) : 7);
    if (mode == "loop" && argc >= 3) return Loop(argv[2], argc > 3 ? std::atoi(argv[3]) : 7);
    if (mode == "live" && argc >= 7) {
        // A write to a closed pipe then fails with an error instead of ending the process.
        signal(SIGPIPE, SIG_IGN);
        return Live(argv[2], argv[3], argv[4], std::atoi(argv[5]),
                    std::vector<std::string>(argv + 6, argv + argc));
    }
    std::fprintf(stderr,
                 "usage: %s generate <file.pcap> <packets> | file <file.pcap> [rounds] |\n"
                 "       live <file.pcap> <device> <workdir> <rounds> <rate>...\n",
                 argv[0]);
    // 2 marks wrong usage, apart from 1 for failed runs or mismatches.
    return 2;
}
