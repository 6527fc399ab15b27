/*
 * Names an accepted download within one overall deadline. The page address is tried first, if its
 * Content-Type says HTML. Otherwise each history entry is tried in turn until one's text contains
 * the referer's last path piece. Within trims each fetch to the time that remains, and Publish
 * writes the title to the queue row and the record. FetchDownloadFavIcon reads the record afresh,
 * so it sees a PageURL that naming stored.
 */
#include "acquisition/download_naming.h"

#include <algorithm>
#include <chrono>

#include "acquisition/download_rules.h"
#include "acquisition/page_fetch.h"

namespace vz {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Time left before the deadline, capped at `limit`; zero when the deadline has passed.
milliseconds Within(SteadyClock::time_point deadline, milliseconds limit) {
    // A deadline 200 ms away with a 1000 ms limit gives 200 ms. A passed deadline gives a negative
    // difference, which is clamped to 0 and means no time left.
    auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
    return std::clamp(left, milliseconds(0), limit);
}

void Publish(const DownloadContext& ctx, std::size_t index, const std::string& id,
             const std::string& title, const std::string* page) {
    // The row title is set before the record is updated, and the event is called outside the queue
    // lock.
    ctx.events->SetQueueRowTitle(id, title);
    ctx.queue->Update(index, [&](VideoFile& r) {
        r.Title = title;
        if (page) r.PageURL = *page;
    });
}

}  // namespace

std::string NameDownload(const DownloadContext& ctx, std::size_t index, const VideoFile& accepted) {
    const DownloadTuning& t = ctx.tuning;
    const auto deadline = SteadyClock::now() + t.naming_deadline;
    // naming_videos only goes to GetPageTitle; the fetches run either way.
    const bool naming = ctx.settings().naming_videos;

    const std::string& page = accepted.PageURL;
    std::string content_type;
    if (!page.empty()) {
        milliseconds limit = Within(deadline, t.content_type_timeout);
        if (limit.count() > 0) content_type = GetContentType(page, limit);
    }
    // An HTML page names the download even when its title comes out empty, and the history is then
    // not searched. With no time left, GetPageTitle gets an empty text.
    if (content_type.find("text/html") != std::string::npos) {
        milliseconds limit = Within(deadline, t.page_timeout);
        std::string text = limit.count() > 0 ? GetTextContent(page, limit) : std::string();
        std::string title = GetPageTitle(text, naming);
        Publish(ctx, index, accepted.ID, title, nullptr);
        return title;
    }

    // A referer without a slash gives an empty needle; each entry is then still fetched, but none
    // can match.
    const std::string needle = RefererNeedle(accepted.Referer);
    for (const std::string& entry : HistoryEntries(accepted.History)) {
        // A shutdown or a spent deadline ends the search. The first matching entry names the
        // download and becomes its PageURL.
        if (ctx.Stopping()) break;
        milliseconds limit = Within(
            deadline, HistoryFetchTimeout(entry, t.history_plain_timeout, t.history_other_timeout));
        if (limit.count() <= 0) break;
        std::string text = GetTextContent(entry, limit);
        if (needle.empty() || text.find(needle) == std::string::npos) continue;
        std::string title = GetPageTitle(text, naming);
        Publish(ctx, index, accepted.ID, title, &entry);
        return title;
    }
    // Nothing matched: the record and the row are left as they were.
    return {};
}

void FetchDownloadFavIcon(const DownloadContext& ctx, std::size_t index) {
    std::optional<VideoFile> record = ctx.queue->At(index);
    // A record that is gone from the queue, or a shutdown, skips the icon.
    if (!record || ctx.Stopping()) return;
    FetchFavIconOfPage(record->PageURL, ctx.favicons_folder, ctx.tuning.favicon_timeout);
}

}  // namespace vz
