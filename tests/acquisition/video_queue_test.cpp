/*
 * Tests VideoQueue, a list of VideoFile records whose indices stay fixed once appended. IDs come
 * from a clock given to the constructor: the current second, counted up past any ID that a record
 * or a file in the ID folders already holds. Other tests check appends and byte counts from many
 * threads at once, 64-bit sizes, lookup by URL, access past the end, and Cancel with TakeCanceled.
 */
#include "acquisition/video_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace vz {
namespace {

// A record with only Status and URL set; AppendWithNewId fills in its ID.
VideoFile Record(std::string url) {
    VideoFile r;
    r.Status = "New";
    r.URL = std::move(url);
    return r;
}

TEST(VideoQueueTest, IdsAreTheCurrentSecondCountedUpWhileTaken) {
    std::int64_t clock = 1700000000;
    // The lambda reads `clock` by reference, so changing it later moves the queue's time.
    VideoQueue queue([&] { return clock; });
    EXPECT_EQ(queue.MakeUniqueVideoId(), "1700000000");  // empty queue: the time itself

    VideoFile a = Record("a"), b = Record("b"), c = Record("c");
    queue.AppendWithNewId(a);
    queue.AppendWithNewId(b);
    queue.AppendWithNewId(c);
    EXPECT_EQ(a.ID, "1700000000");
    EXPECT_EQ(b.ID, "1700000001");
    EXPECT_EQ(c.ID, "1700000002");

    // A cancelled or finished record keeps its ID.
    queue.Update(0, [](VideoFile& r) {
        r.Status = "Canceled";
        r.URL = "Canceled";
        r.TotalBytes = 0;
    });
    // Record 0 still holds 1700000000 after cancelling, so that ID is not free again.
    EXPECT_FALSE(queue.IsVideoIdFree(1700000000));
    EXPECT_TRUE(queue.IsVideoIdFree(1700000003));
    VideoFile d = Record("d");
    // The returned index is the new record's position, 3 after three appends.
    EXPECT_EQ(queue.AppendWithNewId(d), 3u);
    EXPECT_EQ(d.ID, "1700000003");

    // The clock moves ahead: 1700000100 is free, so the ID is the time itself with no counting up.
    clock = 1700000100;
    VideoFile e = Record("e");
    queue.AppendWithNewId(e);
    EXPECT_EQ(e.ID, "1700000100");
    EXPECT_EQ(queue.At(0)->ID, "1700000000");  // indices never move
    EXPECT_EQ(queue.At(4)->URL, "e");
}

// A library file or part file named like an ID takes that ID, so a download never overwrites it.
TEST(VideoQueueTest, FilesInTheIdFoldersTakeTheirIds) {
    // The process ID in the name keeps parallel runs of this test from sharing folders.
    const fs::path dir = fs::temp_directory_path() / ("vz_queue_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Videos");
    fs::create_directories(dir / "Temp");
    // An ID-named library file, a part file named ID_part, and a file whose name holds no ID.
    std::ofstream(dir / "Videos" / "1700000000.mp4") << "x";
    std::ofstream(dir / "Temp" / "1700000001_3") << "x";
    std::ofstream(dir / "Videos" / "notes.txt") << "x";

    VideoQueue queue([] { return std::int64_t{1700000000}; });
    // A folder that does not exist is accepted and holds no IDs.
    queue.SetIdFolders({dir / "Videos", dir / "Temp", dir / "missing"});
    EXPECT_FALSE(queue.IsVideoIdFree(1700000000));
    EXPECT_FALSE(queue.IsVideoIdFree(1700000001));
    EXPECT_TRUE(queue.IsVideoIdFree(1700000002));
    VideoFile r = Record("a");
    queue.AppendWithNewId(r);
    EXPECT_EQ(r.ID, "1700000002");
    fs::remove_all(dir);
}

TEST(VideoQueueTest, ConcurrentAppendsGetDistinctIdsAndCountsAreNotLost) {
    VideoQueue queue([] { return std::int64_t{1700000000}; });
    // 4 threads of 200 appends at one clock second, so every ID comes from counting up and two
    // threads must never take the same one.
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                VideoFile r = Record("u" + std::to_string(t) + "_" + std::to_string(i));
                queue.AppendWithNewId(r);
            }
        });
    for (auto& t : threads) t.join();
    std::set<std::string> ids;
    queue.WithLock([&](std::vector<VideoFile>& v) {
        for (const auto& r : v) ids.insert(r.ID);
    });
    // 800 distinct IDs: no two appends took the same ID.
    EXPECT_EQ(ids.size(), std::size_t(kThreads * kEach));

    // Four part threads adding to one record at once; one of them undoes a failed attempt.
    threads.clear();
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Four threads times 10000 adds of 16384, less one undo of 100 of them, give 16384 ×
            // 39900 only if no add is lost.
            for (int i = 0; i < 10000; ++i) queue.AddReceivedBytes(7, 16384);
            if (t == 0) queue.AddReceivedBytes(7, -16384 * 100);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(queue.At(7)->RecivedBytes, std::int64_t{16384} * (40000 - 100));
    // An index past the end gives no value rather than a count.
    EXPECT_FALSE(queue.AddReceivedBytes(100000, 1).has_value());
}

TEST(VideoQueueTest, CountsAreSixtyFourBit) {
    VideoQueue queue;
    queue.Append(Record("big"));
    // 5 GiB is beyond 32-bit range; five adds of 1 GiB must reach it exactly.
    queue.Update(0, [](VideoFile& r) { r.TotalBytes = std::int64_t{5} << 30; });
    for (int i = 0; i < 5; ++i) queue.AddReceivedBytes(0, std::int64_t{1} << 30);
    const VideoFile r = *queue.At(0);
    EXPECT_EQ(r.RecivedBytes, r.TotalBytes);
    EXPECT_GT(r.TotalBytes, std::int64_t{4} << 30);
}

TEST(VideoQueueTest, FindByUrlAndAccessOutsideTheQueue) {
    VideoQueue queue;
    queue.Append(Record("http://a/1"));
    queue.Append(Record("http://a/2"));
    queue.Append(Record("http://a/1"));
    // With duplicate URLs the first index is returned, and the match is case-sensitive.
    EXPECT_EQ(queue.FindByUrl("http://a/1"), 0u);
    EXPECT_EQ(queue.FindByUrl("http://a/2"), 1u);
    EXPECT_FALSE(queue.FindByUrl("http://A/2").has_value());
    EXPECT_FALSE(queue.At(3).has_value());
    EXPECT_FALSE(queue.Update(3, [](VideoFile&) {}));
    EXPECT_EQ(queue.Count(), 3u);
}

TEST(VideoQueueTest, CancelMarksTheRecordAndHandsItToOneStoppedBuild) {
    VideoQueue queue;
    for (const char* id : {"100", "200", "300"}) {
        VideoFile r = Record(std::string("http://a/") + id);
        r.ID = id;
        r.Status = "Old";
        r.TotalBytes = 5000;
        queue.Append(r);
    }
    // An ID no record has cancels nothing.
    EXPECT_FALSE(queue.Cancel("999").has_value());
    EXPECT_EQ(queue.Cancel("300"), 2u);
    EXPECT_EQ(queue.Cancel("100"), 0u);
    EXPECT_EQ(queue.Cancel("300"), 2u);  // again: still one build
    const VideoFile r = *queue.At(2);
    EXPECT_EQ(r.Status, "Canceled");
    // Cancelling zeroes TotalBytes and puts "Canceled" in both Status and URL.
    EXPECT_EQ(r.TotalBytes, 0);
    EXPECT_EQ(r.URL, "Canceled");
    EXPECT_EQ(queue.At(1)->Status, "Old");
    // Both cancels before the build are built, in order of cancel, and each only once.
    EXPECT_EQ(queue.TakeCanceled(), (std::vector<std::size_t>{2, 0}));
    EXPECT_TRUE(queue.TakeCanceled().empty());
}

}  // namespace
}  // namespace vz
