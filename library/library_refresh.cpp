#include "library/library_refresh.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "common/globals.h"
#include "library/images_indexes.h"
#include "library/thumbnails.h"
#include "platform/main_thread.h"

namespace vz {

namespace {

// Read and written on the main thread only; the atomic keeps tests that swap views honest.
std::atomic<LibraryView*> g_view{nullptr};

std::mutex& RefillMutex() {
    static std::mutex mutex;
    return mutex;
}

// A batch goes to the list when it is this big or the last one left this long ago, so a long cold
// refill shows its rows as they come and a warm one fills the list in one step.
constexpr std::size_t kBatchRows = 64;
constexpr auto kBatchAge = std::chrono::milliseconds(150);

// The cores this process may run on (its affinity mask), at least one.
std::size_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return std::size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void PostRows(std::vector<LibraryRow> rows) {
    PostToMainThread([rows = std::move(rows)]() mutable {
        if (LibraryView* view = g_view.load()) view->AddRefillRows(std::move(rows));
    });
}

}  // namespace

void SetLibraryView(LibraryView* view) { g_view = view; }

void RefreshLibraryThread() {
    {
        std::lock_guard lock(RefillMutex());
        const std::vector<LibraryFile> files = ListLibraryFiles(g_strVideosFolder);

        // Workers read the files and make their pictures, several at a time; this thread hands
        // the rows and playlist entries on in reading order, as each becomes ready.
        struct Slot {
            LibraryRow row;
            bool pictures_made = false;  // a new thumbnail: its playlist entry is due
            bool ready = false;
        };
        std::vector<Slot> slots(files.size());
        std::vector<std::atomic<bool>> making(files.size());  // pictures being made for it
        std::map<std::filesystem::path, std::size_t> index_of;
        for (std::size_t i = 0; i < files.size(); ++i) index_of.emplace(files[i].path, i);
        std::mutex slots_mutex;
        std::condition_variable slot_ready;
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i; (i = next++) < files.size();) {
                LibraryRow row = ReadRefillRow(files[i]);
                bool made = false;
                if (!row.waiting_for_deletion && FindImageIndex(row.base) == -1 &&
                    NeedsRefillPictures(row)) {
                    making[i] = true;
                    made = MakeFilePictures(row.path, row.base, row.full_duration, nullptr);
                }
                std::lock_guard slot_lock(slots_mutex);
                slots[i].row = std::move(row);
                slots[i].pictures_made = made;
                slots[i].ready = true;
                slot_ready.notify_all();
            }
        };
        const std::size_t count = std::min(files.size(), UsableCores());
        std::vector<std::thread> workers;
        for (std::size_t k = 0; k < count; ++k) workers.emplace_back(work);

        std::vector<LibraryRow> batch;
        auto last_post = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < files.size(); ++i) {
            Slot slot;
            {
                std::unique_lock slot_lock(slots_mutex);
                slot_ready.wait(slot_lock, [&] { return slots[i].ready; });
                slot = std::move(slots[i]);
            }
            if (slot.row.waiting_for_deletion) continue;
            if (slot.pictures_made) {
                // A playlist started afresh holds the files listed before this one, as when the
                // files are read one after the other.
                PutInPlaylist(slot.row.path, slot.row.base, slot.row.full_duration,
                              [&](const std::filesystem::path& file) {
                                  const auto it = index_of.find(file);
                                  return it != index_of.end() && it->second > i &&
                                         making[it->second];
                              });
            }
            batch.push_back(std::move(slot.row));
            const auto now = std::chrono::steady_clock::now();
            if (batch.size() >= kBatchRows || now - last_post >= kBatchAge) {
                PostRows(std::move(batch));
                batch.clear();
                last_post = now;
            }
        }
        for (std::thread& t : workers) t.join();
        if (!batch.empty()) PostRows(std::move(batch));
    }
    PostToMainThread([] {
        if (LibraryView* view = g_view.load()) view->RefillFinished();
        // The workers' reading left freed memory in their own heaps: it goes back to the system.
        ::malloc_trim(0);
    });
}

namespace {
std::mutex g_running_mutex;
std::condition_variable g_running_done;
int g_running = 0;
}  // namespace

void StartLibraryRefresh() {
    {
        std::lock_guard lock(g_running_mutex);
        ++g_running;
    }
    std::thread([] {
        RefreshLibraryThread();
        std::lock_guard lock(g_running_mutex);
        --g_running;
        g_running_done.notify_all();
    }).detach();
}

void WaitForLibraryRefreshes() {
    std::unique_lock lock(g_running_mutex);
    g_running_done.wait(lock, [] { return g_running == 0; });
}

void InsertVideoToTable(const std::filesystem::path& file, std::string_view favicon) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    LibraryRow row = PrepareInsertedFile(file, favicon, now);
    PostToMainThread([row = std::move(row)]() mutable {
        if (LibraryView* view = g_view.load()) view->AddInsertedRow(std::move(row));
    });
}

}  // namespace vz
