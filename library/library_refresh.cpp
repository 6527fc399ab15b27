#include "library/library_refresh.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "library/images_indexes.h"
#include "platform/main_thread.h"
#include "shell/common/globals.h"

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
        std::vector<LibraryRow> batch;
        auto last_post = std::chrono::steady_clock::now();
        for (const LibraryFile& file : ListLibraryFiles(g_strVideosFolder)) {
            LibraryRow row = ReadRefillRow(file);
            if (row.waiting_for_deletion) continue;
            if (FindImageIndex(row.base) == -1) MakeRefillImages(row);
            batch.push_back(std::move(row));
            const auto now = std::chrono::steady_clock::now();
            if (batch.size() >= kBatchRows || now - last_post >= kBatchAge) {
                PostRows(std::move(batch));
                batch.clear();
                last_post = now;
            }
        }
        if (!batch.empty()) PostRows(std::move(batch));
    }
    PostToMainThread([] {
        if (LibraryView* view = g_view.load()) view->RefillFinished();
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
