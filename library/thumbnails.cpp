/*
 * Makes a library file's pictures through the media tools and keeps the playlist file in step with
 * them, and carries "reload the strip" requests from any thread to the main thread. MakeThumbnails
 * and PutInPlaylist add a front entry through PlaylistAddFront. They pass it a callback that
 * rebuilds the entries from the library folder, which is used only when the playlist file does not
 * load; a successful write then calls ReloadScroller. DeleteVideoThumbnails removes pictures and
 * entries but leaves the reload to its caller. The reload hook (under g_hook_mutex) and the atomic
 * pending flag are the only state shared between threads.
 */
#include "library/thumbnails.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

#include "common/globals.h"
#include "common/media_tools.h"
#include "library/library_files.h"
#include "library/playlist_file.h"
#include "platform/main_thread.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

// Guards only g_reload_hook; it is never held while the hook runs.
std::mutex g_hook_mutex;
std::function<void()> g_reload_hook;
// True from the first ReloadScroller call until the main thread starts the posted reload.
std::atomic<bool> g_reload_pending{false};

// Errors are ignored: a folder that cannot be made shows up later as the picture or file write
// failing.
void EnsureFolder(const fs::path& file) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
}

// The entries of a playlist started afresh: every library file that has its thumbnail, newest
// first. Their durations are not known without probing each file, so they read "n/a".
std::vector<PlaylistEntry> LibraryPlaylistEntries(
    const std::function<bool(const fs::path&)>& later = {}) {
    std::vector<std::pair<fs::file_time_type, PlaylistEntry>> found;
    for (const LibraryFile& file : ListLibraryFiles(g_strVideosFolder)) {
        // Skipped before any file system check is made.
        if (later && later(file.path)) continue;
        const std::string base = BaseNameOf(file.path);
        std::error_code ec;
        if (IsAudioFile(file.path) ||
            !fs::is_regular_file(ImagePathsFor(g_strProgramFolder, base).thumbnail, ec))
            continue;
        // When the time cannot be read, the std::filesystem overload returns
        // file_time_type::min(), so such a file sorts last.
        const fs::file_time_type time = fs::last_write_time(file.path, ec);
        found.push_back({time, {PlaylistImageName(base), file.name, "n/a"}});
    }
    // Descending by write time, newest first; stable, so files with equal times keep their listing
    // order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<PlaylistEntry> entries;
    for (auto& [time, entry] : found) entries.push_back(std::move(entry));
    return entries;
}

}  // namespace

fs::path PlaylistFilePath() { return fs::path(g_strProgramFolder) / "videos.xml"; }

void MakeThumbnails(const fs::path& media, std::string_view base, std::string_view duration) {
    const LibraryImagePaths images = ImagePathsFor(g_strProgramFolder, base);
    // Computed once, so the thumbnail and the cropped frame come from the same point in the file.
    const std::optional<long long> seek = FrameSeekSeconds(base, duration);

    // "160x90" is not among the folders made at start, so a fresh program folder lacks it.
    EnsureFolder(images.thumbnail);
    // The playlist is touched only when the thumbnail was made; the cropped frame below is
    // attempted either way.
    if (GrabThumbnail(media, seek, images.thumbnail)) {
        const PlaylistEntry entry{PlaylistImageName(base), media.filename().string(),
                                  std::string(duration)};
        // A reload is asked for only when the new file was actually written.
        if (PlaylistAddFront(PlaylistFilePath(), entry, [] { return LibraryPlaylistEntries(); }))
            ReloadScroller();
    }
    EnsureFolder(images.screen);
    GrabCroppedFrame(media, seek, images.screen);
}

bool MakeFilePictures(const fs::path& media, std::string_view base, std::string_view duration,
                      const fs::path* small_source) {
    const LibraryImagePaths images = ImagePathsFor(g_strProgramFolder, base);
    // All four folders are made first, because the single ffmpeg run writes into each of them.
    for (const fs::path* p :
         {&images.thumbnail, &images.screen, &images.small_icon, &images.large_icon})
        EnsureFolder(*p);
    // With small_source given, an empty path goes in the small icon's place, and the icon is made
    // from small_source just after.
    const bool made =
        MakeLibraryPictures(media, FrameSeekSeconds(base, duration),
                            {images.thumbnail, images.screen,
                             small_source ? fs::path() : images.small_icon, images.large_icon});
    // The icon's outcome does not change the result, which reports only the thumbnail.
    if (small_source) MakeIcon(*small_source, "16x16", images.small_icon);
    return made;
}

void PutInPlaylist(const fs::path& media, std::string_view base, std::string_view duration,
                   const std::function<bool(const fs::path&)>& later) {
    const PlaylistEntry entry{PlaylistImageName(base), media.filename().string(),
                              std::string(duration)};
    // later is captured by reference; this is sound because PlaylistAddFront calls the lambda only
    // before it returns.
    if (PlaylistAddFront(PlaylistFilePath(), entry, [&] { return LibraryPlaylistEntries(later); }))
        ReloadScroller();
}

void DeleteVideoThumbnails(const fs::path& media) { DeleteVideoThumbnails(std::vector{media}); }

void DeleteVideoThumbnails(const std::vector<fs::path>& media) {
    std::vector<std::string> bases;
    for (const fs::path& file : media) {
        std::string base = BaseNameOf(file);
        // An empty base name builds no paths and is not passed on to the playlist.
        if (base.empty()) continue;
        const LibraryImagePaths images = ImagePathsFor(g_strProgramFolder, base);
        // images.screen is not in this list, so the cropped frame stays on disk.
        for (const fs::path& p : {images.small_icon, images.large_icon, images.thumbnail}) {
            std::error_code ec;
            // The error code keeps a missing or locked file from throwing; the remaining files are
            // still removed.
            fs::remove(p, ec);
        }
        bases.push_back(std::move(base));
    }
    // One rewrite for all names; its result is ignored.
    if (!bases.empty()) PlaylistRemoveImages(PlaylistFilePath(), bases);
}

void ReloadScroller() {
    // exchange returns the old value: when it was already true, a post is queued and this request
    // is folded into it. Three calls made before the main thread runs give one post and one hook
    // call.
    if (g_reload_pending.exchange(true)) return;
    PostToMainThread([] {
        // Cleared before the hook runs, so a request made during the reload posts a new one rather
        // than being lost.
        g_reload_pending = false;
        std::function<void()> hook;
        {
            std::lock_guard lock(g_hook_mutex);
            // The hook is copied and then called outside the lock. The hook may therefore call
            // SetScrollerReloadHook without deadlocking on the non-recursive mutex, and a
            // concurrent replacement cannot destroy the function while it runs.
            hook = g_reload_hook;
        }
        if (hook) hook();
    });
}

void SetScrollerReloadHook(std::function<void()> reload) {
    std::lock_guard lock(g_hook_mutex);
    g_reload_hook = std::move(reload);
}

}  // namespace vz
