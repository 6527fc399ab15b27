/*
 * Reads one record's byte counts under the queue lock and turns them into the row text and caption
 * that the window's progress timer shows.
 */
#include "acquisition/download_progress.h"

#include "acquisition/download_rules.h"
#include "acquisition/video_queue.h"
#include "common/texts/ui_texts.h"

namespace vz {

std::optional<QueueRowProgress> RowProgress(VideoQueue& queue, std::string_view id) {
    std::int64_t received = 0, total = 0;
    // Only the first record with this ID is looked at; a cancelled one counts as not found.
    bool found = queue.WithLock([&](std::vector<VideoFile>& records) {
        for (const VideoFile& r : records) {
            if (r.ID != id) continue;
            if (r.Status == kStatusCanceled) return false;
            received = r.RecivedBytes;
            total = r.TotalBytes;
            return true;
        }
        return false;
    });
    // A zero or negative total gives nullopt, so the row keeps whatever text it has.
    if (!found || total <= 0) return std::nullopt;
    QueueRowProgress p;
    p.text = ProgressText(received, total);
    p.caption = p.text + Texts().m_strDownloadingSuffix;
    // A live stream always runs. Otherwise the row runs until received reaches total: 500 of 1000
    // bytes shows "50%" and is running.
    p.running = total >= kLiveStreamLength || received < total;
    return p;
}

}  // namespace vz
