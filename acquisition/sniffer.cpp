#include "acquisition/sniffer.h"

#include <pcap/pcap.h>

#include <thread>

#include "acquisition/packet_parser.h"
#include "acquisition/video_queue.h"
#include "acquisition/watch_page_resolver.h"

namespace vz {

CaptureStats CaptureLoop(pcap_t* adapter, const std::atomic<bool>& monitoring,
                         PacketParser& parser) {
    CaptureStats stats;
    for (;;) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        const int result = pcap_next_ex(adapter, &header, &data);
        if (result < 0) break;      // error, end of file, or Stop()
        if (result == 0) continue;  // read time-out with no packet
        ++stats.read;
        if (!monitoring.load(std::memory_order_relaxed)) continue;
        ++stats.passed;
        parser.ProcessPacket(data, header->caplen);
    }
    return stats;
}

void SnifferControl::Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    if (adapter_) pcap_breakloop(adapter_);
}

bool SnifferControl::Capturing() const {
    std::lock_guard lock(mutex_);
    return adapter_ != nullptr;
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
        if (control->stop_) {
            pcap_close(adapter);
            return 0;
        }
        control->adapter_ = adapter;
    }
    CaptureLoop(adapter, monitoring, parser);
    if (control) {
        std::lock_guard lock(control->mutex_);
        control->adapter_ = nullptr;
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
