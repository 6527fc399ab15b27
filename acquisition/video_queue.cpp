#include "acquisition/video_queue.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "common/globals.h"

namespace vz {

namespace {

std::int64_t SystemSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

VideoQueue::VideoQueue(Clock clock, FolderSource idFolders)
    : clock_(clock ? std::move(clock) : Clock(SystemSeconds)), id_folders_(std::move(idFolders)) {}

void VideoQueue::SetIdFolders(std::vector<std::filesystem::path> folders) {
    std::lock_guard lock(folders_mutex_);
    id_folders_ = [folders = std::move(folders)] { return folders; };
}

std::vector<std::string> VideoQueue::FolderNames() const {
    std::vector<std::filesystem::path> folders;
    {
        std::lock_guard lock(folders_mutex_);
        if (id_folders_) folders = id_folders_();
    }
    std::vector<std::string> names;
    for (const auto& folder : folders) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            names.push_back(it->path().filename().string());
    }
    return names;
}

bool VideoQueue::IsFreeLocked(std::int64_t value, const std::vector<std::string>& names) const {
    const std::string text = std::to_string(value);
    for (const auto& record : records_)
        if (record.ID == text) return false;
    // A part file is ID + "_n", a built file ID + extension: any name that begins with the ID
    // belongs to it, so such an ID would overwrite or mix with that file.
    for (const auto& name : names)
        if (name.starts_with(text)) return false;
    return true;
}

std::int64_t VideoQueue::MakeIdLocked(const std::vector<std::string>& names,
                                      std::int64_t from) const {
    // Mostly the first value is free, which one look at each record and name tells; the records'
    // IDs are gathered once only when it is not (a burst of records within one second).
    if (IsFreeLocked(from, names)) return from;
    ++from;
    std::unordered_set<std::string_view> ids;
    ids.reserve(records_.size());
    for (const auto& record : records_) ids.insert(record.ID);
    for (std::int64_t value = from;; ++value) {
        const std::string text = std::to_string(value);
        if (ids.contains(text)) continue;
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& name) { return name.starts_with(text); }))
            return value;
    }
}

bool VideoQueue::IsVideoIdFree(std::int64_t value) {
    auto names = FolderNames();
    std::lock_guard lock(mutex_);
    return IsFreeLocked(value, names);
}

std::string VideoQueue::MakeUniqueVideoId() {
    auto names = FolderNames();
    std::lock_guard lock(mutex_);
    return std::to_string(MakeIdLocked(names, clock_()));
}

std::size_t VideoQueue::Append(VideoFile record) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
    return records_.size() - 1;
}

std::size_t VideoQueue::AppendWithNewId(VideoFile& record) {
    auto names = FolderNames();
    std::lock_guard lock(mutex_);
    // Within the second of the last record's ID, every value from that second up to its ID was
    // taken then and is taken still (records are never removed): the count goes on after it.
    const std::int64_t now = clock_();
    const std::int64_t from = now == last_id_second_ && last_id_ >= now ? last_id_ + 1 : now;
    last_id_ = MakeIdLocked(names, from);
    last_id_second_ = now;
    record.ID = std::to_string(last_id_);
    records_.push_back(record);
    return records_.size() - 1;
}

std::size_t VideoQueue::Count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

std::optional<VideoFile> VideoQueue::At(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= records_.size()) return std::nullopt;
    return records_[index];
}

std::optional<std::size_t> VideoQueue::Cancel(std::string_view id) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        VideoFile& r = records_[i];
        if (r.ID != id) continue;
        r.Status = std::string(kStatusCanceled);
        r.TotalBytes = 0;
        r.URL = std::string(kStatusCanceled);  // the address of a cancelled record reads the same
        if (std::find(canceled_.begin(), canceled_.end(), i) == canceled_.end())
            canceled_.push_back(i);
        return i;
    }
    return std::nullopt;
}

std::vector<std::size_t> VideoQueue::TakeCanceled() {
    std::lock_guard lock(mutex_);
    return std::exchange(canceled_, {});
}

std::optional<std::size_t> VideoQueue::FindByUrl(std::string_view url) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].URL == url) return i;
    return std::nullopt;
}

std::optional<std::int64_t> VideoQueue::AddReceivedBytes(std::size_t index, std::int64_t delta) {
    std::lock_guard lock(mutex_);
    if (index >= records_.size()) return std::nullopt;
    records_[index].RecivedBytes += delta;
    return records_[index].RecivedBytes;
}

VideoQueue& VideoFileArr() {
    // The folder globals are set before any worker starts and only read afterwards.
    static VideoQueue queue({}, [] {
        std::vector<std::filesystem::path> folders;
        for (const std::string* folder : {&g_strVideosFolder, &g_strTempFolder})
            if (!folder->empty()) folders.emplace_back(*folder);
        return folders;
    });
    return queue;
}

}  // namespace vz
