// The download queue: one VideoFile record per media address about to be downloaded, kept in
// order of queuing under one lock (the queue lock).
//
// Who calls: the packet parser and the watch-page resolver append records (sniffer and resolver
// threads); the main window appends records resolved by address and cancels records; the poller,
// the part threads and the builder read and update records. Records are never removed, so an index
// always names the same record. Nobody keeps a pointer or reference to a record past the lock:
// keep the index, or a copy (At()).
//
// The lock is held only for short reads and updates. Never call out to the network, the file
// system or an outside program from inside WithLock()/Update().
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// One queued download. A copy copies every field.
struct VideoFile {
    std::string Status;  // "New", "Old" or "Canceled" ("Canceled" is final)
    std::string ID;      // decimal, from MakeUniqueVideoId; base name of its part and built files
    std::int64_t TotalBytes = 0;    // media length as probed; 0 until probed and after cancel
    std::int64_t RecivedBytes = 0;  // bytes received by all parts together (AddReceivedBytes)
    std::string URL;                // media address; "Canceled" once cancelled or failed
    std::string Referer;            // captured request headers, empty when absent
    std::string Cookie;
    std::string UserAgent;
    std::string Accept;
    std::string AcceptLanguage;
    std::string AcceptEncoding;
    std::string Connection;
    std::string History;  // naming candidates, newest first, each followed by "^"
    std::string PageURL;  // the page the media belongs to
    std::string Title;
    std::string Extension;  // with its dot: ".mp4", ".flv", ... ".mp3", ".m4a"
};

inline constexpr std::string_view kStatusNew = "New";
inline constexpr std::string_view kStatusOld = "Old";
inline constexpr std::string_view kStatusCanceled = "Canceled";
// The address of a record that was given up or cancelled.
inline constexpr const char* kCanceledUrl = "Canceled";

// A live stream announces a length at or above this; it is never taken for a duplicate.
inline constexpr std::int64_t kLiveStreamLength = 2000000000;

class VideoQueue {
  public:
    // Seconds since 1970-01-01 UTC; the default reads the system clock.
    using Clock = std::function<std::int64_t()>;
    // The folders whose file names take IDs, asked each time an ID is made.
    using FolderSource = std::function<std::vector<std::filesystem::path>()>;

    explicit VideoQueue(Clock clock = {}, FolderSource idFolders = {});
    VideoQueue(const VideoQueue&) = delete;
    VideoQueue& operator=(const VideoQueue&) = delete;

    // Folders whose file names also take IDs (the program's "Videos" and "Temp"), so that a new ID
    // never names a file that already exists. Replaces the folder source.
    void SetIdFolders(std::vector<std::filesystem::path> folders);

    // Appends a record as it is and returns its index.
    std::size_t Append(VideoFile record);

    // Gives the record a fresh ID and appends it, holding the lock from the first test of an ID
    // to the append, so no other record can take the same ID. Returns the index; record.ID is set.
    std::size_t AppendWithNewId(VideoFile& record);

    // A fresh ID: the current second as decimal text, counted up while it is taken (IsVideoIdFree).
    // Appending a record with it later is racy; prefer AppendWithNewId.
    std::string MakeUniqueVideoId();

    // True when no record has the value's decimal text as its ID (whatever the record's state) and
    // no file in the ID folders has a name that begins with it.
    bool IsVideoIdFree(std::int64_t value);

    std::size_t Count() const;
    std::optional<VideoFile> At(std::size_t index) const;
    // Index of the first record whose URL equals url (case-sensitive).
    std::optional<std::size_t> FindByUrl(std::string_view url) const;

    // Runs f(VideoFile&) on the record at index under the lock; false when there is no such record.
    template <class F>
    bool Update(std::size_t index, F&& f) {
        std::lock_guard lock(mutex_);
        if (index >= records_.size()) return false;
        f(records_[index]);
        return true;
    }

    // Runs f(std::vector<VideoFile>&) under the lock, for steps that must be one (the completion
    // test and the claim of the build, the poller's duplicate test). Returns what f returns.
    template <class F>
    decltype(auto) WithLock(F&& f) {
        std::lock_guard lock(mutex_);
        return f(records_);
    }

    // The user's cancel of the record with this ID: it goes "Canceled" (final), its length 0 and
    // its address "Canceled", so its parts stop and nothing takes it up again, and it waits for
    // its stopped build (TakeCanceled) unless it waits already. Returns its index; nullopt when no
    // record has the ID.
    std::optional<std::size_t> Cancel(std::string_view id);
    // The cancelled records that wait for their stopped build, in order of cancel; each is handed
    // out once.
    std::vector<std::size_t> TakeCanceled();

    // Adds delta (negative to undo a failed attempt) to the record's RecivedBytes in one step and
    // returns the new count; nullopt when there is no such record.
    std::optional<std::int64_t> AddReceivedBytes(std::size_t index, std::int64_t delta);

  private:
    // Names of the files in the ID folders, read before the lock is taken.
    std::vector<std::string> FolderNames() const;
    bool IsFreeLocked(std::int64_t value, const std::vector<std::string>& names) const;
    // The first value from `from` on that is free.
    std::int64_t MakeIdLocked(const std::vector<std::string>& names, std::int64_t from) const;

    mutable std::mutex mutex_;
    std::vector<VideoFile> records_;
    std::vector<std::size_t> canceled_;  // cancelled, waiting for their stopped build
    std::int64_t last_id_second_ = -1;   // the clock's second when the last record's ID was made
    std::int64_t last_id_ = -1;          // and that ID's value
    Clock clock_;
    mutable std::mutex folders_mutex_;
    FolderSource id_folders_;
};

// The program's one queue (VideoFileArr). Its IDs stay clear of the files in the folders
// g_strVideosFolder and g_strTempFolder.
VideoQueue& VideoFileArr();

}  // namespace vz
