// libFuzzer harness for the packet parser: a run of packets (see packet_input.h) through one
// parser, with settings taken from the input. Each packet sits in a buffer of its own exact size,
// so AddressSanitizer reports any read past the captured bytes. Every level of the first pass
// this processor runs must find what plain code finds.
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "acquisition/packet_parser.h"
#include "acquisition/packet_scan.h"
#include "acquisition/video_queue.h"
#include "acquisition/watch_page_resolver.h"
#include "tests/fuzz/packet_input.h"

namespace {

// Watch pages are handed over but never resolved: no outside tool, no network.
vz::WatchPageResolver& Resolver() {
    static vz::VideoQueue queue;
    static vz::WatchPageResolver resolver(
        queue, [](const std::string&, const std::string&) { return std::optional<std::string>(); });
    return resolver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    using namespace vz::fuzz;
    vz::ParserSettings settings;
    const std::uint8_t bits = data[0];
    settings.bDownloadHttp = bits & kDownloadHttp;
    settings.bNamingVideos = bits & kNamingVideos;
    for (bool vz::ParserSettings::*flag :
         {&vz::ParserSettings::bCatchFlv, &vz::ParserSettings::bCatchMp4,
          &vz::ParserSettings::bCatchWebm, &vz::ParserSettings::bCatchM4v,
          &vz::ParserSettings::bCatchQuicktime, &vz::ParserSettings::bCatchOgg,
          &vz::ParserSettings::bCatchMpeg, &vz::ParserSettings::bCatchMatroska,
          &vz::ParserSettings::bCatchWmv, &vz::ParserSettings::bCatchAvi})
        settings.*flag = bits & kCatchVideo;
    settings.bCatch3gpp = bits & kCatchAudio;
    settings.strYoutubeQuality = (bits & kBestQuality) ? "" : "22";
    settings.nNamingDepth = data[1];
    settings.strAppTitle = "Vezudidirez - program to Record & Convert";

    vz::VideoQueue queue([] { return std::int64_t{1700000000}; });
    vz::ParserLimits limits;
    limits.maxGets = 64;
    limits.maxRequestBytes = 16384;
    vz::PacketParser parser(
        queue, Resolver(), [&] { return settings; }, limits);

    std::size_t at = 2;
    while (at + 2 <= size) {
        std::size_t n = std::size_t(data[at]) | std::size_t(data[at + 1]) << 8;
        at += 2;
        n = std::min(n, size - at);
        std::vector<std::uint8_t> packet(data + at, data + at + n);
        const vz::packet_scan::Match plain = vz::packet_scan::FirstMatch(packet, -1);
        for (int level = 0; vz::packet_scan::Supported(level); ++level) {
            const vz::packet_scan::Match found = vz::packet_scan::FirstMatch(packet, level);
            if (found.kind != plain.kind || found.at != plain.at || found.value != plain.value)
                __builtin_trap();
        }
        parser.ProcessPacket(packet.data(), packet.size());
        at += n;
    }
    return 0;
}
