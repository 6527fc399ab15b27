// The time limits and agent of the downloader's requests. Callers copy these into
// HttpRequest; tests pass short limits of their own instead.
#pragma once

#include <chrono>
#include <string_view>

#include "net/http_client.h"

namespace vz {

// The probe of a queued address: 15 s to connect, 15 s without data.
inline constexpr HttpTimeouts kProbeTimeouts{.connect = std::chrono::milliseconds(15000),
                                             .idle = std::chrono::milliseconds(15000)};

// One attempt of a download part: 60 s to connect; the 350 s receive limit is the idle watchdog
// (the request itself goes out in one write, well inside the 180 s send limit).
inline constexpr HttpTimeouts kPartTimeouts{.connect = std::chrono::milliseconds(60000),
                                            .idle = std::chrono::milliseconds(350000)};

// Page, content-type and favicon fetches: the given time-out bounds connecting, each wait for
// data, and the whole fetch.
constexpr HttpTimeouts PageFetchTimeouts(std::chrono::milliseconds timeout) {
    return HttpTimeouts{.connect = timeout, .idle = timeout, .total = timeout};
}

// Agent of the probe and the part downloads: the program file's name. A captured User-Agent in
// the request's headers takes its place.
inline constexpr std::string_view kProgramAgent = "Vezudidirez";

}  // namespace vz
