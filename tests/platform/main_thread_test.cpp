/*
 * Checks the main-thread post queue. With no poster set, tasks posted from another thread wait
 * until RunPostedTasks runs them on the caller, in posting order. After StopMainThreadPosts,
 * further posts are dropped even with a poster installed.
 */
#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vz {

TEST(MainThreadPosts, QueueWithoutPosterRunsInOrderOnCaller) {
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) PostToMainThread([&seen, i] { seen.push_back(i); });
    });
    worker.join();
    EXPECT_EQ(RunPostedTasks(), 3);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(MainThreadPosts, StoppedPostsAreDropped) {
    int ran = 0;
    SetMainThreadPoster([&](std::function<void()> task) { task(); });
    PostToMainThread([&] { ++ran; });
    StopMainThreadPosts();
    PostToMainThread([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    SetMainThreadPoster(nullptr);
    EXPECT_EQ(RunPostedTasks(), 0);
}

}  // namespace vz
