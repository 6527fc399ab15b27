/*
 * Fills the download settings and context from the program's globals, reading them afresh on every
 * call.
 */
#include "acquisition/download_context.h"

#include "acquisition/video_queue.h"
#include "common/globals.h"
#include "common/settings.h"
#include "net/http_limits.h"

namespace vz {

// Only the two HttpTimeouts are set here; every other field keeps its initialiser.
DownloadTuning::DownloadTuning() : probe_timeouts(kProbeTimeouts), part_timeouts(kPartTimeouts) {}

DownloadSettings ProgramDownloadSettings() {
    DownloadSettings s;
    s.accelerator = g_bAccelerator.load();
    s.repair_videos = g_bRepairVideos.load();
    s.naming_videos = g_bNamingVideos.load();
    return s;
}

DownloadContext ProgramDownloadContext(DownloadEvents* events, std::atomic<bool>* stopping) {
    DownloadContext ctx;
    // The context holds pointers, not copies, to the queue, the events and the stopping flag, and
    // does not own them; they must outlive it.
    ctx.queue = &VideoFileArr();
    ctx.events = events;
    ctx.temp_folder = g_strTempFolder;
    ctx.videos_folder = g_strVideosFolder;
    // Icons live under the program folder, which is also the only tool folder searched before
    // PATH.
    ctx.favicons_folder = std::filesystem::path(g_strProgramFolder) / "FavIcons";
    ctx.tool_folders = {g_strProgramFolder};
    ctx.stopping = stopping;
    return ctx;
}

}  // namespace vz
