#include "acquisition/sniffer.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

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

namespace {

// The classic pcap file layout (libpcap's savefile format, version 2.4).
constexpr std::uint32_t kPcapMagicMicro = 0xa1b2c3d4;
constexpr std::uint32_t kPcapMagicNano = 0xa1b23c4d;
constexpr std::size_t kFileHeaderBytes = 24;
constexpr std::size_t kRecordHeaderBytes = 16;
// libpcap's largest snapshot length, for every link type but a few (D-Bus, EBHSCR, USBPcap)
// that may be larger; a record above it is damaged.
constexpr std::uint32_t kMaxSnapLength = 262144;
constexpr std::uint32_t kLinkTypeDbus = 231;
constexpr std::uint32_t kLinkTypeUsbPcap = 249;
constexpr std::uint32_t kLinkTypeEbhscr = 279;

std::uint32_t ReadU32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
std::uint16_t ReadU16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// An open file read in large blocks; a record is always whole in the buffer when handed on.
class BlockReader {
  public:
    explicit BlockReader(int fd) : fd_(fd), buffer_(kBlock) {}

    // At least `need` bytes from the current position on are in the buffer (need <= kBlock /
    // 2); false at the end of the file or on a read error when fewer are left.
    bool Have(std::size_t need) {
        if (end_ - begin_ >= need) return true;
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        while (end_ < need) {
            const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            end_ += static_cast<std::size_t>(n);
        }
        return true;
    }
    const std::uint8_t* Data() const { return buffer_.data() + begin_; }
    void Skip(std::size_t bytes) { begin_ += bytes; }

    static constexpr std::size_t kBlock = 512 << 10;

  private:
    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The packets of a classic pcap file in this machine's byte order, read as libpcap reads them:
// a record longer than the snapshot length is cut to it, one longer than any snapshot ends the
// file, and so does a cut-short record. nullopt when the file is of another kind (libpcap's).
std::optional<bool> ForEachPacketOfPlainPcap(
    const std::filesystem::path& file,
    const std::function<void(const std::uint8_t*, std::size_t)>& packet) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    BlockReader reader(fd.get());
    if (!reader.Have(kFileHeaderBytes)) return std::nullopt;
    const std::uint8_t* head = reader.Data();
    const std::uint32_t magic = ReadU32(head);
    const std::uint32_t snap = ReadU32(head + 16);
    const std::uint32_t link = ReadU32(head + 20) & 0x03FFFFFF;  // without the FCS bits
    if ((magic != kPcapMagicMicro && magic != kPcapMagicNano) || ReadU16(head + 4) != 2 ||
        ReadU16(head + 6) != 4 || snap == 0 || snap > kMaxSnapLength || link == kLinkTypeDbus ||
        link == kLinkTypeUsbPcap || link == kLinkTypeEbhscr) {
        return std::nullopt;
    }
    reader.Skip(kFileHeaderBytes);
    while (reader.Have(kRecordHeaderBytes)) {
        const std::uint32_t stored = ReadU32(reader.Data() + 8);
        if (stored > kMaxSnapLength) break;
        if (!reader.Have(kRecordHeaderBytes + stored)) break;
        packet(reader.Data() + kRecordHeaderBytes, std::min(stored, snap));
        reader.Skip(kRecordHeaderBytes + stored);
    }
    return true;
}

}  // namespace

bool ForEachCapturedPacket(const std::filesystem::path& file,
                           const std::function<void(const std::uint8_t*, std::size_t)>& packet) {
    if (std::optional<bool> plain = ForEachPacketOfPlainPcap(file, packet)) return *plain;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* capture = pcap_open_offline(file.c_str(), error);
    if (!capture) return false;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(capture, &header, &data) == 1) packet(data, header->caplen);
    pcap_close(capture);
    return true;
}

std::optional<CaptureStats> ReplayCaptureFile(const std::filesystem::path& file,
                                              const std::atomic<bool>& monitoring,
                                              PacketParser& parser) {
    CaptureStats stats;
    const bool read = ForEachCapturedPacket(file, [&](const std::uint8_t* data, std::size_t n) {
        ++stats.read;
        if (!monitoring.load(std::memory_order_relaxed)) return;
        ++stats.passed;
        parser.ProcessPacket(data, n);
    });
    if (!read) return std::nullopt;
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
