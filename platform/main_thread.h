// The one way core code reaches the main thread. The application installs a poster (wx CallAfter)
// at start and removes it at shutdown, after which posts are dropped. Without a poster (tests),
// posts queue up and RunPostedTasks() runs them on the caller's thread.
#pragma once

#include <functional>

namespace vz {

void PostToMainThread(std::function<void()> task);
void SetMainThreadPoster(std::function<void(std::function<void()>)> poster);
// Stops forwarding: later posts are dropped (shutdown).
void StopMainThreadPosts();
// Runs and removes queued tasks when no poster is set; returns how many ran.
int RunPostedTasks();

}  // namespace vz
