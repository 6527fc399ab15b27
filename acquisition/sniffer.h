// Packet capture over libpcap: reads the machine's TCP traffic and hands each packet to the
// packet parser while monitoring is on.
//
// SnifferThread is the body of the capture thread. It opens the "any" device (every interface at
// once) with a kernel filter that passes only TCP segments with data (kCaptureFilter) and reads it
// until capture fails. Capture needs CAP_NET_RAW (the
// install step grants it to the program file); without it, or without the device, the thread
// ends at once and the rest of the program works on without capture.
//
// The monitoring switch (g_bMonitoringEnabled) does not stop capture: packets are always read, and
// passed to the parser only while the flag is set. The parser runs on this thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/globals.h"

typedef struct pcap pcap_t;

namespace vz {

class PacketParser;

struct CaptureStats {
    std::uint64_t read = 0;    // packets read from the adapter
    std::uint64_t passed = 0;  // of them, handed to the parser
};

// Reads packets from an opened adapter until it reports an error or the end of a capture file;
// read time-outs go round again. Packets are taken in batches (pcap_dispatch: all the adapter
// holds at once), in place in its buffer. Each goes to the parser, whole, when `monitoring` is set
// at that moment.
CaptureStats CaptureLoop(pcap_t* adapter, const std::atomic<bool>& monitoring,
                         PacketParser& parser);

// What the kernel hands over: TCP segments that carry data, over IPv4 or IPv6. Everything else
// (other protocols, bare acknowledgements) no rule of the parser can want, so it is dropped before
// it is copied. Length fields of 0 (segments too large for them) and IPv6 TCP behind a fragment
// header are kept.
inline constexpr const char* kCaptureFilter =
    "(ip and tcp and (ip[2:2] = 0 or ip[2:2] > ((ip[0] & 0xf) << 2) + ((tcp[12] & 0xf0) >> 2)))"
    " or (ip6 and ip6[6] = 6 and (ip6[4:2] = 0 or ip6[4:2] > ((ip6[52] & 0xf0) >> 2)))"
    " or (ip6 and tcp and ip6[6] != 6)";

struct SnifferOptions {
    std::string device = "any";
    std::string filter = kCaptureFilter;
    int snapLength = 65536;      // every packet whole
    int readTimeoutMs = 1000;    // bounds how long a read waits before it looks round
    int bufferBytes = 32 << 20;  // kernel ring: room for bursts while the parser works
};

// Lets another thread end a running SnifferThread (tests; the program never stops it).
class SnifferControl {
  public:
    // Ends the capture loop soon; a thread not yet capturing ends as soon as it opens.
    void Stop();
    // True once the device has been opened and capture runs.
    bool Capturing() const;

    // Once the thread has ended: what its loop read and passed on, and what the kernel received
    // for it (after the filter) and dropped for want of room in its buffer (pcap_stats).
    struct Counts {
        CaptureStats loop;
        std::uint64_t received = 0;
        std::uint64_t dropped = 0;
    };
    Counts Ended() const;

  private:
    friend int SnifferThread(PacketParser&, const std::atomic<bool>&, const SnifferOptions&,
                             SnifferControl*);
    mutable std::mutex mutex_;
    pcap_t* adapter_ = nullptr;
    bool stop_ = false;
    Counts counts_;
};

// Starts SnifferThread on a thread of its own that lives as long as the process, with a parser
// for the program's queue (VideoFileArr), its own watch-page resolver and the settings snapshot
// loader. The main window calls it at set-up; later calls do nothing. Never stopped or joined.
void StartSnifferThread(const std::atomic<bool>& monitoring = g_bMonitoringEnabled);

// The capture thread's body: open, CaptureLoop, close. Returns 0 when it ends, whatever the cause.
int SnifferThread(PacketParser& parser, const std::atomic<bool>& monitoring,
                  const SnifferOptions& options = {}, SnifferControl* control = nullptr);

}  // namespace vz
