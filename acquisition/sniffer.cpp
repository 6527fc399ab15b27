/*
 * Opens a libpcap adapter from the options (device, snap length, time-out, buffer, filter), runs
 * the dispatch loop that counts packets and hands them to the parser while monitoring is set, then
 * closes it. SnifferControl shares the open adapter under its mutex, so Stop can break the loop
 * from another thread. The capture thread publishes the adapter once it is opened. Before closing,
 * it clears the adapter and stores the loop and kernel counts.
 */
#include "acquisition/sniffer.h"

#include <pcap/pcap.h>

#include <thread>

#include "acquisition/packet_parser.h"
#include "acquisition/video_queue.h"
#include "acquisition/watch_page_resolver.h"

namespace vz {

namespace {

// The user pointer pcap passes to each callback: the switch and parser to consult, and counts kept
// across every dispatch call of one loop.
struct CaptureBatch {
    const std::atomic<bool>* monitoring;
    PacketParser* parser;
    CaptureStats stats;
};

void OnCapturedPacket(u_char* user, const pcap_pkthdr* header, const u_char* data) {
    auto* batch = reinterpret_cast<CaptureBatch*>(user);
    ++batch->stats.read;
    // Counted as read even while monitoring is off, so read minus passed is what the switch held
    // back.
    if (!batch->monitoring->load(std::memory_order_relaxed)) return;
    ++batch->stats.passed;
    batch->parser->ProcessPacket(data, header->caplen);
}

}  // namespace

CaptureStats CaptureLoop(pcap_t* adapter, const std::atomic<bool>& monitoring,
                         PacketParser& parser) {
    CaptureBatch batch{&monitoring, &parser, {}};
    // pcap_file is non-null only for an offline capture; on a live device a 0 from dispatch is a
    // read time-out, and the loop goes round.
    const bool file = pcap_file(adapter) != nullptr;
    for (;;) {
        // Every packet the adapter holds at once, in place in its buffer.
        const int result =
            pcap_dispatch(adapter, -1, &OnCapturedPacket, reinterpret_cast<u_char*>(&batch));
        if (result < 0) break;           // error, or Stop()
        if (result == 0 && file) break;  // the end of a capture file
    }
    return batch.stats;
}

void SnifferControl::Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    // Done under the mutex, so the adapter cannot be closed between the check and the break; stop_
    // catches a thread that has not yet published its adapter.
    if (adapter_) pcap_breakloop(adapter_);
}

bool SnifferControl::Capturing() const {
    std::lock_guard lock(mutex_);
    return adapter_ != nullptr;
}

SnifferControl::Counts SnifferControl::Ended() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

namespace {

pcap_t* OpenAdapter(const SnifferOptions& options) {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* adapter = pcap_create(options.device.c_str(), error);
    if (!adapter) return nullptr;
    pcap_set_snaplen(adapter, options.snapLength);
    pcap_set_promisc(adapter, 1);
    pcap_set_timeout(adapter, options.readTimeoutMs);
    pcap_set_buffer_size(adapter, options.bufferBytes);
    // Warnings (promiscuous mode is not offered on "any") still leave a working capture.
    if (pcap_activate(adapter) < 0) {
        pcap_close(adapter);
        return nullptr;
    }
    bpf_program program{};
    // A filter that does not compile or cannot be set fails the open, so capture never runs
    // without it.
    if (pcap_compile(adapter, &program, options.filter.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
        pcap_close(adapter);
        return nullptr;
    }
    const int set = pcap_setfilter(adapter, &program);
    pcap_freecode(&program);
    if (set != 0) {
        pcap_close(adapter);
        return nullptr;
    }
    return adapter;
}

}  // namespace

int SnifferThread(PacketParser& parser, const std::atomic<bool>& monitoring,
                  const SnifferOptions& options, SnifferControl* control) {
    pcap_t* adapter = OpenAdapter(options);
    if (!adapter) return 0;
    if (control) {
        std::lock_guard lock(control->mutex_);
        // Checked under the lock that publishes adapter_, so a Stop that came before the open is
        // not lost.
        if (control->stop_) {
            pcap_close(adapter);
            return 0;
        }
        control->adapter_ = adapter;
    }
    const CaptureStats stats = CaptureLoop(adapter, monitoring, parser);
    if (control) {
        SnifferControl::Counts counts;
        counts.loop = stats;
        pcap_stat kernel{};
        // Read before the close; if pcap_stats fails the kernel counts stay 0.
        if (pcap_stats(adapter, &kernel) == 0) {
            counts.received = kernel.ps_recv;
            counts.dropped = kernel.ps_drop;
        }
        std::lock_guard lock(control->mutex_);
        control->adapter_ = nullptr;
        control->counts_ = counts;
    }
    pcap_close(adapter);
    return 0;
}

void StartSnifferThread(const std::atomic<bool>& monitoring) {
    static std::once_flag once;
    std::call_once(once, [&monitoring] {
        // Process-lifetime objects: the thread is never joined, so they are never destroyed.
        auto* resolver = new WatchPageResolver(VideoFileArr());
        auto* parser = new PacketParser(VideoFileArr(), *resolver);
        std::thread([parser, &monitoring] { SnifferThread(*parser, monitoring); }).detach();
    });
}

}  // namespace vz
