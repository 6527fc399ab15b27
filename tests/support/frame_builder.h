// Builds captured frames for the packet parser's tests, fuzz seeds and benchmark: Ethernet or
// Linux cooked link headers, IPv4 or IPv6, TCP with options, and pcap files of them.
#pragma once

#include <pcap/pcap.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz::frames {

enum class Link { Ethernet, LinuxCooked };

struct Segment {
    Link link = Link::Ethernet;
    bool ipv6 = false;
    std::array<std::uint8_t, 4> srcIp4{192, 168, 1, 10};
    std::array<std::uint8_t, 4> dstIp4{192, 168, 1, 20};
    std::uint16_t srcPort = 50123;
    std::uint16_t dstPort = 80;
    std::uint32_t seq = 1000;
    std::uint32_t ack = 1;
    std::uint8_t flags = 0x18;          // PSH | ACK
    std::vector<std::uint8_t> options;  // TCP options; padded with NOPs to whole words
    std::string payload;
};

// The usual options of a modern stack: NOP NOP timestamps (data offset 8).
inline std::vector<std::uint8_t> TimestampOptions() {
    return {1, 1, 8, 10, 0, 0, 0x12, 0x34, 0, 0, 0x56, 0x78};
}

namespace detail {
inline void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, std::uint16_t(v >> 16));
    Put16(out, std::uint16_t(v));
}
inline std::uint16_t Checksum(const std::uint8_t* p, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) sum += std::uint32_t(p[i]) << 8 | p[i + 1];
    if (n & 1) sum += std::uint32_t(p[n - 1]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}
}  // namespace detail

// Builds one whole frame as a byte vector: link header, then a 20-byte IPv4 or 40-byte IPv6
// header, then the TCP header, its padded options and the payload, all multi-byte fields
// big-endian through Put16 and Put32.
inline std::vector<std::uint8_t> Build(const Segment& s) {
    using namespace detail;
    std::vector<std::uint8_t> options = s.options;
    while (options.size() % 4) options.push_back(1);
    // The TCP length is the 20-byte base header plus options and payload; with the timestamp
    // options and a 100-byte payload it is 20 + 12 + 100 = 132.
    const std::size_t tcpLen = 20 + options.size() + s.payload.size();

    std::vector<std::uint8_t> out;
    // 64 covers the largest link and IP headers together: 16 cooked bytes plus 40 IPv6 bytes is
    // 56.
    out.reserve(64 + tcpLen);
    // 0x86DD marks IPv6 and 0x0800 IPv4; it is written last in either link header, so it sits just
    // before the IP header in both.
    const std::uint16_t etherType = s.ipv6 ? 0x86DD : 0x0800;
    if (s.link == Link::Ethernet) {
        for (std::uint8_t b : {0x02, 0, 0, 0, 0, 0x02, 0x02, 0, 0, 0, 0, 0x01}) out.push_back(b);
    } else {
        Put16(out, 0);  // packet type: to us
        Put16(out, 1);  // ARPHRD_ETHER
        // Address length 6, followed by an 8-byte address field whose last two bytes are zero.
        Put16(out, 6);
        for (std::uint8_t b : {0x02, 0, 0, 0, 0, 0x01, 0, 0}) out.push_back(b);
    }
    Put16(out, etherType);

    if (!s.ipv6) {
        // Kept so the IPv4 checksum can be patched in once the whole header exists.
        const std::size_t ip = out.size();
        // Version 4 with a header length of 5 words, i.e. 20 bytes and no IP options.
        out.push_back(0x45);
        out.push_back(0);
        // IPv4 total length counts its own 20 bytes; for a TCP length of 132 it is 152.
        Put16(out, std::uint16_t(20 + tcpLen));
        Put16(out, 0x1234);
        // Only the don't-fragment flag, fragment offset zero.
        Put16(out, 0x4000);
        out.push_back(64);
        // Protocol 6 is TCP.
        out.push_back(6);
        // Zero while the checksum is summed, then overwritten at offsets 10 and 11 of the header.
        Put16(out, 0);
        out.insert(out.end(), s.srcIp4.begin(), s.srcIp4.end());
        out.insert(out.end(), s.dstIp4.begin(), s.dstIp4.end());
        const std::uint16_t sum = Checksum(&out[ip], 20);
        out[ip + 10] = std::uint8_t(sum >> 8);
        out[ip + 11] = std::uint8_t(sum);
    } else {
        // Version 6 in the top nibble, traffic class and flow label zero.
        Put32(out, 0x60000000);
        // IPv6 payload length excludes the 40-byte header, unlike the IPv4 total length.
        Put16(out, std::uint16_t(tcpLen));
        // Next header 6 (TCP), then a hop limit of 64.
        out.push_back(6);
        out.push_back(64);
        for (int i = 0; i < 15; ++i) out.push_back(i == 0 ? 0xfd : 0);
        out.push_back(s.srcIp4[3]);
        for (int i = 0; i < 15; ++i) out.push_back(i == 0 ? 0xfd : 0);
        out.push_back(s.dstIp4[3]);
    }

    Put16(out, s.srcPort);
    Put16(out, s.dstPort);
    Put32(out, s.seq);
    Put32(out, s.ack);
    // The data offset counts 32-bit words in the high nibble: 20 + 12 option bytes is 8 words,
    // giving 0x80.
    out.push_back(std::uint8_t(((20 + options.size()) / 4) << 4));
    out.push_back(s.flags);
    Put16(out, 65535);
    Put16(out, 0);  // checksum: not checked by the parser
    Put16(out, 0);
    out.insert(out.end(), options.begin(), options.end());
    out.insert(out.end(), s.payload.begin(), s.payload.end());
    return out;
}

// The same segment flowing the other way (server to client), with its own sequence number.
inline Segment Reply(const Segment& request, std::uint32_t seq, std::string payload) {
    Segment r = request;
    std::swap(r.srcIp4, r.dstIp4);
    std::swap(r.srcPort, r.dstPort);
    r.seq = seq;
    // Acknowledges everything the request carried: seq 1000 with a 100-byte payload gives ack
    // 1100.
    r.ack = request.seq + std::uint32_t(request.payload.size());
    r.payload = std::move(payload);
    return r;
}

// A browser-like GET request's header block.
inline std::string BrowserRequest(
    std::string_view path, std::string_view host, std::string_view referer = {},
    std::string_view cookie = {},
    std::string_view agent =
        "Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0") {
    // Referer and Cookie lines appear only when given; the block ends with the blank line that
    // closes an HTTP head.
    std::string r;
    r.append("GET ").append(path).append(" HTTP/1.1\r\n");
    r.append("Host: ").append(host).append("\r\n");
    r.append("User-Agent: ").append(agent).append("\r\n");
    r.append("Accept: video/webm,video/ogg,video/*;q=0.9,*/*;q=0.5\r\n");
    r.append("Accept-Language: en-US,en;q=0.5\r\n");
    r.append("Accept-Encoding: identity\r\n");
    if (!referer.empty()) r.append("Referer: ").append(referer).append("\r\n");
    if (!cookie.empty()) r.append("Cookie: ").append(cookie).append("\r\n");
    r.append("Connection: keep-alive\r\n\r\n");
    return r;
}

// A response's header block (and an optional start of its body).
inline std::string Response(std::string_view contentType, std::size_t length,
                            std::string_view body = {}) {
    // The status is always 200 and the advertised length is independent of body, so a frame may
    // carry just the head or the first part of a longer body.
    std::string r = "HTTP/1.1 200 OK\r\nServer: test\r\nContent-Type: ";
    r.append(contentType).append("\r\nContent-Length: ").append(std::to_string(length));
    r.append("\r\nAccept-Ranges: bytes\r\n\r\n").append(body);
    return r;
}

// Writes frames into a pcap file with the link type the frames use.
inline bool WritePcap(const std::filesystem::path& file,
                      const std::vector<std::vector<std::uint8_t>>& packets,
                      Link link = Link::Ethernet, int snapLength = 262144) {
    // The pcap link type must match the header Build wrote, or readers misparse every frame.
    pcap_t* dead = pcap_open_dead(link == Link::Ethernet ? DLT_EN10MB : DLT_LINUX_SLL, snapLength);
    if (!dead) return false;
    pcap_dumper_t* dumper = pcap_dump_open(dead, file.c_str());
    if (!dumper) {
        pcap_close(dead);
        return false;
    }
    // Every frame shares one second and the microseconds count up, so timestamps strictly increase
    // in file order.
    std::uint32_t usec = 0;
    for (const auto& p : packets) {
        pcap_pkthdr h{};
        h.ts.tv_sec = 1700000000;
        h.ts.tv_usec = usec++;
        // Frames are stored whole: captured length equals wire length.
        h.caplen = h.len = std::uint32_t(p.size());
        pcap_dump(reinterpret_cast<u_char*>(dumper), &h, p.data());
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
    return true;
}

}  // namespace vz::frames
