// Naming an accepted download after the web page it came from, and fetching that site's icon.
//
// The page address of the record names it when it is an HTML page; otherwise the first page of
// the record's history whose text mentions the referring object's file name does (the player
// movie a page embeds). The title goes into the record (Title, and PageURL for a history page)
// and into the queue row. Then the site's favicon is fetched unless it is on disk already.
//
// Threads: runs on a naming thread of its own, beside the record's part threads, so that a slow
// site never holds up the probes of later records; every fetch is bounded by its own time-out
// and the whole step by tuning.naming_deadline. The queue lock is taken only to write results.
#pragma once

#include <cstddef>

#include "acquisition/download_context.h"
#include "acquisition/video_queue.h"

namespace vz {

// `accepted` is the record as the poller accepted it (its PageURL, Referer and History).
// Returns the title found, or "" when nothing named the download.
std::string NameDownload(const DownloadContext& ctx, std::size_t index, const VideoFile& accepted);

// The favicon of the page the record ended up with (after naming), unless it exists already.
void FetchDownloadFavIcon(const DownloadContext& ctx, std::size_t index);

}  // namespace vz
