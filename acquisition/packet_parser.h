// The packet parser: spots media in plain HTTP traffic (ports 80 and 8080) and queues it.
//
// ProcessPacket() takes each captured frame, from its link-layer header on, and recognises:
// GET requests (kept in GetArr, continued when their headers span several segments), requests for
// a video site's watch page (handed to the WatchPageResolver), responses with a video or audio
// content type that the settings select (queued as VideoFile records built from their request),
// and HTML responses (their addresses kept in HistoryArr to name later downloads).
//
// The TCP header is found by byte patterns rather than by walking the link and IP headers, so any
// link type works: a port 80 or 8080 whose header's data offset lands on the payload, else any
// header whose data offset and options land on it. Every read stays inside the captured bytes,
// whatever they hold. Header names and media types are matched whatever their letter case.
//
// The program's own connections (OwnConnections, by the addresses and ports of both ends) are
// passed over: its probes and part requests replay the browser's headers and would otherwise
// queue their own address again. A packet whose IP header cannot be read is passed over when any
// connection of the program used its client port.
// A frame seen twice (a retransmission, or both sides of a bridge on the "any" device) adds
// nothing twice.
//
// Threads: one thread (the sniffer's) calls ProcessPacket; GetArr, HistoryArr and the countdown
// belong to it. Records go to the VideoQueue under its lock.
#pragma once

#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/parser_settings.h"

namespace vz {

class OwnConnections;
class VideoQueue;
class WatchPageResolver;

// One GET request seen on the wire.
struct Get {
    std::string Request;        // from "GET /" on; later segments of the request are appended
    std::uint16_t SrcPort = 0;  // client port, in network byte order as it stood in the packet
    std::uint16_t DstPort = 0;  // server port (80 or 8080), network byte order
    std::uint32_t Seq = 0;      // sequence number of the segment that held "GET /"
    bool Complete = false;      // "\r\n\r\n" has been seen (or the request grew past its limit)
    // A record or a HistoryArr entry was made from it: a second copy of its reply adds nothing.
    bool Taken = false;
    std::chrono::steady_clock::time_point Seen;  // when it was stored
};

// Bounds on what the parser keeps, so memory stays bounded under any traffic.
struct ParserLimits {
    std::size_t maxGets = 512;                // GetArr entries; the oldest go first
    std::chrono::seconds maxGetAge{300};      // older requests are no longer matched
    std::size_t maxRequestBytes = 64 * 1024;  // a request's text; longer ones stop growing
};

class PacketParser {
  public:
    using SettingsLoader = std::function<ParserSettings()>;
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int kSplitGetPackets = 100;  // packets searched for a request's continuation

    // settings: called for every packet with a content type that counts, and for every request of
    // a watch page (default LoadParserSettings).
    // own: the program's own connections (default OwnConnections::Program()).
    PacketParser(VideoQueue& queue, WatchPageResolver& resolver, SettingsLoader settings = {},
                 ParserLimits limits = {}, SteadyClock now = {},
                 const OwnConnections* own = nullptr);

    // One captured frame: length is the number of captured bytes at data.
    void ProcessPacket(const std::uint8_t* data, std::size_t length);

    // The parser's own lists, for tests and diagnostics (sniffer thread only).
    const std::deque<Get>& GetArr() const { return gets_; }
    const std::deque<std::string>& HistoryArr() const { return history_; }
    int SplitGetCountdown() const { return split_get_countdown_; }

  private:
    using Bytes = std::span<const std::uint8_t>;

    void ContinueRequests(Bytes packet);
    void RequestRule(Bytes packet, std::size_t at);
    void WatchPageRule(const std::string& request);
    void MediaRule(Bytes packet, std::size_t at, const ParserSettings& settings);
    void PageRule(Bytes packet, const ParserSettings& settings);
    // Start of the TCP header of the response whose status line the packet holds.
    std::optional<std::size_t> ResponseHeader(Bytes packet) const;
    // True when the packet whose TCP header starts at `header` belongs to a connection of the
    // program's own; the client (this machine's end) is its source or its destination.
    bool IsOwnConnection(Bytes packet, std::size_t header, bool clientIsSource) const;
    void ExpireGets(std::chrono::steady_clock::time_point now);
    void PopOldestGet();
    // Positions in GetArr of the requests from this client port (network order), newest first;
    // valid until the next call.
    const std::vector<std::size_t>& GetsOfPort(std::uint16_t rawPort);
    void AddHistory(std::string address, const ParserSettings& settings);
    std::string HistoryText(const ParserSettings& settings) const;

    VideoQueue& queue_;
    WatchPageResolver& resolver_;
    SettingsLoader settings_;
    ParserLimits limits_;
    SteadyClock now_;
    const OwnConnections* own_;

    std::deque<Get> gets_;             // GetArr, newest last
    std::deque<std::string> history_;  // HistoryArr, newest last
    int split_get_countdown_ = 0;      // g_nSplitGetCountdown
    std::bitset<65536> open_ports_;    // client ports of incomplete requests, while continuing them
    std::vector<std::uint16_t> gets_per_port_ = std::vector<std::uint16_t>(65536);  // in GetArr
    std::vector<std::size_t> port_gets_;  // GetsOfPort's answer, kept for its capacity
};

// Text helpers of the parser, exposed for tests.
namespace http_text {
// The value of header `name` ("Referer") in a request: the text after a line start "\r\n", the
// name in any letter case and ":", without the blanks around it, up to the next "\r\n" or the
// end of the text; empty when the request has no such header line.
std::string HeaderValue(std::string_view request, std::string_view name);
std::string_view HeaderValueView(std::string_view request, std::string_view name);
// The path of "GET <path> HTTP/1.1": from the fifth character up to the next space or line end.
std::string RequestPath(std::string_view request);
std::string_view RequestPathView(std::string_view request);
}  // namespace http_text

}  // namespace vz
