/*
 * Hands tasks to the main thread through a poster set under one mutex. Until a poster is set,
 * tasks queue for RunPostedTasks; after StopMainThreadPosts, they are dropped until a poster is
 * set again.
 */
#include "platform/main_thread.h"

#include <deque>
#include <mutex>

namespace vz {
namespace {
std::mutex g_mutex;
std::function<void(std::function<void()>)> g_poster;
std::deque<std::function<void()>> g_queue;
bool g_stopped = false;
}  // namespace

void PostToMainThread(std::function<void()> task) {
    std::function<void(std::function<void()>)> poster;
    {
        std::lock_guard lock(g_mutex);
        if (g_stopped) return;
        if (!g_poster) {
            g_queue.push_back(std::move(task));
            return;
        }
        poster = g_poster;
    }
    // The poster is copied and called outside the lock, so a poster that runs the task at once can
    // post again without deadlock.
    poster(std::move(task));
}

void SetMainThreadPoster(std::function<void(std::function<void()>)> poster) {
    std::lock_guard lock(g_mutex);
    g_poster = std::move(poster);
    // Tasks queued before the poster was set stay in the queue for RunPostedTasks.
    g_stopped = false;
}

void StopMainThreadPosts() {
    std::lock_guard lock(g_mutex);
    g_stopped = true;
    g_poster = nullptr;
    g_queue.clear();
}

int RunPostedTasks() {
    int ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(g_mutex);
            if (g_queue.empty()) return ran;
            task = std::move(g_queue.front());
            g_queue.pop_front();
        }
        // The lock is released while a task runs, so a task may post more; those run in this same
        // call.
        task();
        ++ran;
    }
}

}  // namespace vz
