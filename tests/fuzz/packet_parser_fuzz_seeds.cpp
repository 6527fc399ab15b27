// Writes the seed corpus of the packet parser harness: the frames of the parser's tests (browser
// fetches over every link and IP kind, split requests, watch pages, audio, pages) and the packets
// of the recorded browser fetch given on the command line.
// Usage: packet_parser_fuzz_seeds <corpus folder> [capture.pcap ...]
#include <pcap/pcap.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/fuzz/packet_input.h"
#include "tests/support/frame_builder.h"

namespace fs = std::filesystem;
using namespace vz::frames;
using Packets = std::vector<std::vector<std::uint8_t>>;

namespace {

// Every setting bit except best quality, so these seeds run with format code "22" and every video,
// audio, download and naming switch on.
constexpr std::uint8_t kAll = 0xFF & ~vz::fuzz::kBestQuality;

// One fetch is two frames: the request and the server's reply to it, whose payload is a response
// header with the given content type.
Packets FetchOf(Segment request, std::string contentType) {
    return {Build(request), Build(Reply(request, 77, Response(contentType, 1234567)))};
}

// Defaults are Ethernet, IPv4 and port 80. The timestamp options lengthen the TCP header, so the
// parser must find the payload from the data offset and not from a fixed size.
Segment Req(std::string path, std::string host, Link link = Link::Ethernet, bool ipv6 = false,
            std::uint16_t port = 80) {
    Segment s;
    s.link = link;
    s.ipv6 = ipv6;
    s.dstPort = port;
    s.options = TimestampOptions();
    s.payload = BrowserRequest(path, host, "http://site.example/page.html", "a=1; b=2");
    return s;
}

}  // namespace

// Returns 2 without a folder. Seeds are written as they are made, so a capture that fails to open
// returns 1 after the built seeds are already on disk.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " <corpus folder> [capture.pcap ...]\n";
        return 2;
    }
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    int count = 0;
    // Each call writes a new file named seed followed by the running count, and that count is what
    // the closing line reports.
    auto write = [&](std::uint8_t bits, std::uint8_t depth, const Packets& packets) {
        std::ofstream(dir / ("seed" + std::to_string(count++)), std::ios::binary)
            << vz::fuzz::Encode(bits, depth, packets);
    };

    write(kAll, 10, FetchOf(Req("/v.mp4", "media.example"), "video/mp4"));
    write(kAll, 10,
          FetchOf(Req("/v.flv", "media.example", Link::LinuxCooked, true, 8080), "video/x-flv"));
    write(kAll, 2, FetchOf(Req("/music/Song.mp3?x=1", "media.example"), "audio/mpeg"));
    write(kAll, 2, FetchOf(Req("/f.f4f", "media.example", Link::Ethernet, true), "video/x-f4f"));
    {
        // A page fetch and a video fetch in one seed, so one parser sees both in order.
        Packets p = FetchOf(Req("/page.html", "site.example"), "text/html; charset=utf-8");
        Packets v = FetchOf(Req("/v.webm", "media.example"), "video/webm");
        p.insert(p.end(), v.begin(), v.end());
        write(kAll, 1, p);
    }
    {
        // A request cut in half over two segments whose sequence numbers follow on. The first
        // starts 256 below the 32-bit limit, so if the first half is longer than 256 bytes the
        // second's number wraps past zero.
        Segment first = Req("/split.mp4", "media.example");
        const std::string full = first.payload;
        first.payload = full.substr(0, full.size() / 2);
        first.seq = 0xFFFFFF00u;
        Segment second = first;
        second.seq = first.seq + std::uint32_t(first.payload.size());
        second.payload = full.substr(full.size() / 2);
        write(kAll, 5,
              {Build(first), Build(second), Build(Reply(first, 1, Response("video/mp4", 99999)))});
    }
    {
        // Another port (the payload found from the data offset) and header names in other cases.
        Segment page = Req("/other.html", "site.example:3000", Link::Ethernet, false, 3000);
        // The 14 characters replaced are exactly "Content-Type: ", giving a lower-case name with
        // no space after the colon.
        std::string response = Response("text/html", 500);
        response.replace(response.find("Content-Type: "), 14, "content-type:");
        // The same request frame is sent twice before the reply.
        write(kAll, 3, {Build(page), Build(page), Build(Reply(page, 5, response))});
    }
    // A lone watch page request with best quality and naming depth 0.
    write(kAll | vz::fuzz::kBestQuality, 0,
          {Build(Req("/watch?v=abc&spf=navigate", "www.youtube.com"))});

    // Each capture becomes one seed of all its packets in file order.
    for (int i = 2; i < argc; ++i) {
        char error[PCAP_ERRBUF_SIZE] = {};
        pcap_t* capture = pcap_open_offline(argv[i], error);
        if (!capture) {
            std::cerr << error << "\n";
            return 1;
        }
        Packets packets;
        pcap_pkthdr* h;
        const u_char* data;
        while (pcap_next_ex(capture, &h, &data) == 1) packets.emplace_back(data, data + h->caplen);
        pcap_close(capture);
        write(kAll, 10, packets);
    }
    std::cout << "wrote " << count << " seeds to " << dir << "\n";
    return 0;
}
