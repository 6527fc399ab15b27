/*
 * Drives DownloadService against a local test server to check how a record's media is fetched,
 * either as one whole-file part or as four byte ranges. The tests check the exact ranges and
 * captured headers sent, resuming after a cut, retries after time-outs, and giving up on
 * unjoinable replies, connection errors and full disks. They also cover cancellation and that the
 * build step runs exactly once. The fixture replaces ctx_.build with a hook that counts builds per
 * record index and, unless a test swaps it, joins the part files. Tests start parts, wait for the
 * service to go idle, then check the served requests, the record in queue_, the logged events and
 * the files left in temp_.
 */
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <atomic>

#include "acquisition/download_rules.h"
#include "acquisition/download_service.h"
#include "acquisition/video_builder.h"
#include "platform/signals.h"
#include "tests/acquisition/download_fixture.h"

namespace vz::test {
namespace {

using namespace std::chrono_literals;

// The id of records made by Accepted without an explicit id; the joined file in temp_ is named by
// it.
constexpr const char* kId = "1700000000";

class PartDownloadTest : public DownloadTest {
  protected:
    // A megabyte served slowly (about 1.2 s a part) and downloaded in four parts, once every
    // part has asked and the first bytes have arrived; the record's index.
    std::size_t StartFourSlowParts(DownloadService& service) {
        // At 4096 bytes every 20 ms the server sends about 205 KB/s, so a 250000-byte part takes
        // about 1.2 s, long enough to act while the parts are still running.
        Reply slow;
        slow.body = PatternBody(1000000);
        slow.accept_ranges = true;
        slow.chunk_size = 4096;
        slow.chunk_delay = 20ms;
        server_.Serve("/v.mp4", slow);
        const std::size_t i = Accepted("/v.mp4", 1000000);
        service.StartParts(i, At(i), true);
        // All four range requests must be in before the caller cancels or looks at files.
        server_.WaitForRequests(4, 60s);
        const auto until = std::chrono::steady_clock::now() + 30s;
        // Polls for up to 30 s for the first counted bytes, so callers can assert that
        // RecivedBytes is above zero.
        while (At(i).RecivedBytes == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        return i;
    }
    PartDownloadTest() {
        // Counts first, then joins into temp_/ID. Tests that replace this hook only count, so
        // their part file keeps its part name.
        ctx_.build = [this](std::size_t index) {
            CountBuild(index);
            JoinPartFiles(temp_, At(index).ID, false);
        };
    }

    // Serves `body` with ranges, except the requests `special` answers (nullopt: the normal reply).
    void ServeRanged(
        const std::string& path, const std::string& body,
        std::function<std::optional<Reply>(const RecordedRequest&, int)> special = {}) {
        Reply normal;
        normal.body = body;
        normal.accept_ranges = true;
        // special gets the request and the number of earlier requests for this path; returning
        // nullopt falls back to the shared normal reply.
        server_.Serve(path, [normal, special](const RecordedRequest& req, int earlier) {
            if (special) {
                if (std::optional<Reply> r = special(req, earlier)) return *r;
            }
            return normal;
        });
    }

    // Runs the parts of the record at index to their end.
    void Run(std::size_t index, bool four_parts) {
        DownloadService service(ctx_);
        // four_parts chooses four byte ranges over a single whole-file request.
        service.StartParts(index, At(index), four_parts);
        // Fails the test if any part is still running after 30 s.
        ASSERT_TRUE(service.WaitIdle(30s));
    }

    std::vector<std::string> RangesAsked(const std::string& path) {
        std::vector<std::string> ranges;
        for (const auto& r : server_.RequestsFor(path)) ranges.push_back(r.Header("Range"));
        // Sorted because the parts run concurrently and ask in no fixed order.
        std::sort(ranges.begin(), ranges.end());
        return ranges;
    }

    void CountBuild(std::size_t index) {
        // Parts may finish on different threads, so the count is guarded.
        std::lock_guard lock(builds_mutex_);
        builds_[index]++;
    }
    int Builds(std::size_t index) {
        std::lock_guard lock(builds_mutex_);
        // count() is checked first, so that operator[] does not insert a zero entry for an index
        // that was never built.
        return builds_.count(index) ? builds_[index] : 0;
    }

    // row_text is the reason expected in the logged state event, such as "Timeout", "Conn err" or
    // "Disk full".
    void ExpectGivenUp(std::size_t index, const std::string& row_text) {
        VideoFile r = At(index);
        EXPECT_EQ(r.Status, "Canceled");
        EXPECT_EQ(r.TotalBytes, 0);
        EXPECT_EQ(r.URL, "Canceled");
        EXPECT_TRUE(events_.Logged("state " + r.ID + " " + row_text))
            << ::testing::PrintToString(events_.Log());
        EXPECT_EQ(Builds(index), 0);
        // A given-up record leaves no part file behind.
        for (const auto& e : std::filesystem::directory_iterator(temp_))
            EXPECT_FALSE(e.path().filename().string().starts_with(r.ID)) << e.path();
    }

    std::mutex builds_mutex_;
    std::map<std::size_t, int> builds_;
};

TEST_F(PartDownloadTest, FourPartsAskExactRangesWithTheCapturedHeadersAndGiveTheSource) {
    const std::string body = PatternBody(1000003);
    ServeRanged("/v.mp4", body);
    std::size_t i = Accepted("/v.mp4", 1000003);
    // Headers captured with the record; every part request must send them back.
    queue_.Update(i, [](VideoFile& r) {
        r.UserAgent = "Browser/1.0";
        r.Referer = "http://page.example/watch";
        r.Cookie = "a=1; b=2";
        r.Accept = "video/*";
        r.AcceptLanguage = "en";
        r.AcceptEncoding = "identity";
        r.Connection = "keep-alive";
    });
    Run(i, true);

    EXPECT_EQ(Builds(i), 1);
    // After the join, the whole body sits in temp_/kId byte for byte.
    EXPECT_EQ(ReadFileBytes(temp_ / kId), body);
    EXPECT_EQ(At(i).RecivedBytes, 1000003);
    // The split points are 250000, 500000 and 750000 inclusive, and the last range is open-ended,
    // so it takes what remains, here 250002 bytes.
    EXPECT_EQ(RangesAsked("/v.mp4"),
              (std::vector<std::string>{"bytes=0-250000", "bytes=250001-500000",
                                        "bytes=500001-750000", "bytes=750001-"}));
    for (const RecordedRequest& req : server_.RequestsFor("/v.mp4")) {
        EXPECT_EQ(req.version, "HTTP/1.0");
        std::string cookie = req.Header("Cookie");  // the cookie store may reorder them
        EXPECT_TRUE(cookie == "a=1; b=2" || cookie == "b=2; a=1") << cookie;
        std::vector<std::string> names;
        for (const std::string& n : req.HeaderNames()) {
            if (n != "Host" && n != "Cookie") names.push_back(n);
        }
        // The header order is fixed: Range first, then the captured headers in this order. Host
        // and Cookie are left out of the comparison.
        EXPECT_EQ(names,
                  (std::vector<std::string>{"Range", "User-Agent", "Referer", "Accept",
                                            "Accept-Language", "Accept-Encoding", "Connection"}));
        EXPECT_EQ(req.Header("User-Agent"), "Browser/1.0");
    }
}

TEST_F(PartDownloadTest, WholeFilePartSendsNoRangeAndFillsItsFile) {
    const std::string body = PatternBody(300001);
    // No accept_ranges here, so a whole-file part that never fails needs no range support.
    server_.Serve("/whole.flv", Reply{.body = body});
    std::size_t i = Accepted("/whole.flv", 300001);
    ctx_.build = [this](std::size_t index) { CountBuild(index); };
    Run(i, false);

    EXPECT_EQ(Builds(i), 1);
    // The hook here only counts, so the single part stays in kId followed by an underscore.
    EXPECT_EQ(ReadFileBytes(temp_ / (std::string(kId) + "_")), body);
    ASSERT_EQ(server_.RequestsFor("/whole.flv").size(), 1u);
    EXPECT_FALSE(server_.RequestsFor("/whole.flv")[0].HasHeader("Range"));
    // With no captured User-Agent, a default agent is sent instead.
    EXPECT_EQ(server_.RequestsFor("/whole.flv")[0].Header("User-Agent"), "Vezudidirez");
}

TEST_F(PartDownloadTest, InterruptedRepliesResumeWhereTheyStopped) {
    struct Case {
        const char* what;
        Reply::End end;
        bool stall;
        bool exact;  // a reset may drop bytes in flight; the resume then starts earlier
    };
    const Case cases[] = {
        {"early close", Reply::End::kClose, false, true},
        {"connection reset", Reply::End::kReset, false, false},
        {"stall past the idle time-out", Reply::End::kNormal, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/cut" + std::to_string(n) + ".mp4";
        const std::string id = std::to_string(1700000100 + n++);
        const std::string body = PatternBody(1000000);
        // The shared flag makes only the first request for the second range get cut; its retry
        // gets the normal reply.
        auto cut_done = std::make_shared<std::atomic<bool>>(false);
        ServeRanged(
            path, body,
            [c, body, cut_done](const RecordedRequest& req, int) -> std::optional<Reply> {
                if (req.Header("Range") != "bytes=250001-500000" || cut_done->exchange(true))
                    return std::nullopt;
                Reply r;
                r.body = body;
                r.accept_ranges = true;
                if (c.stall) {
                    // Stalls after 100000 bytes for 1.5 s, which the case relies on to pass the
                    // idle time-out.
                    r.stall_after = 100000;
                    r.stall_for = 1500ms;
                } else {
                    r.end = c.end;
                    r.end_after = 100000;
                }
                return r;
            });
        std::size_t i = Accepted(path, 1000000, id);
        Run(i, true);

        EXPECT_EQ(Builds(i), 1);
        EXPECT_EQ(ReadFileBytes(temp_ / id), body);
        EXPECT_EQ(At(i).RecivedBytes, 1000000);
        std::vector<std::string> ranges = RangesAsked(path);
        // Four first requests plus one resume for the cut range.
        ASSERT_EQ(ranges.size(), 5u);
        std::string resumed;
        for (const std::string& r : ranges) {
            if (r.starts_with("bytes=") && r.ends_with("-500000") && r != "bytes=250001-500000")
                resumed = r;
        }
        if (c.exact) {
            // The cut range began at 250001 and 100000 bytes arrived, so the resume asks from
            // 350001 to the same end.
            EXPECT_EQ(resumed, "bytes=350001-500000");
        } else {
            ASSERT_FALSE(resumed.empty()) << ::testing::PrintToString(ranges);
            // substr(6) skips "bytes=", and stol stops at the dash.
            long start = std::stol(resumed.substr(6));
            EXPECT_GE(start, 250001);
            EXPECT_LE(start, 350001);
        }
    }
}

TEST_F(PartDownloadTest, WholeFileResumesByRangeOrStartsAgainWhenRangeIsIgnored) {
    const std::string body = PatternBody(400000);
    for (bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "server takes ranges" : "server ignores Range");
        const std::string path = ranges ? "/r.mp4" : "/nr.mp4";
        const std::string id = ranges ? "1700000201" : "1700000202";
        // earlier is 0 only for the first request, which is closed after 150000 bytes.
        server_.Serve(path, [body, ranges](const RecordedRequest&, int earlier) {
            Reply r;
            r.body = body;
            r.accept_ranges = ranges;
            if (earlier == 0) {
                r.end = Reply::End::kClose;
                r.end_after = 150000;
            }
            return r;
        });
        std::size_t i = Accepted(path, 400000, id);
        ctx_.build = [this](std::size_t index) { CountBuild(index); };
        Run(i, false);

        EXPECT_EQ(Builds(i), 1);
        EXPECT_EQ(ReadFileBytes(temp_ / (id + "_")), body);
        EXPECT_EQ(At(i).RecivedBytes, 400000);  // the bytes of the first try are not counted twice
        auto requests = server_.RequestsFor(path);
        ASSERT_EQ(requests.size(), 2u);
        // Bytes 0 to 149999 arrived, so the retry asks from 150000 open-ended. When Range is
        // ignored, the full body comes back and the file still ends equal to the body.
        EXPECT_EQ(requests[1].Header("Range"), "bytes=150000-");
    }
}

TEST_F(PartDownloadTest, RepliesThatCannotBeJoinedAreNeverWritten) {
    struct Case {
        const char* what;
        bool accept_ranges;
        std::optional<std::string> content_range;
        bool four_parts;
    };
    // The cases are a 200 with the whole body to a ranged request, a range other than the one
    // asked, a range of a 7000000-byte file, and a whole-file reply longer than the record
    // expects.
    const Case cases[] = {
        {"server ignores Range", false, std::nullopt, true},
        {"server answers another range", true, "bytes 0-999/1000000", true},
        {"Content-Range of another file", true, "bytes 0-250000/7000000", true},
        {"whole file of another length", false, std::nullopt, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/bad" + std::to_string(n) + ".mp4";
        const std::string id = std::to_string(1700000300 + n++);
        Reply r;
        r.body = PatternBody(1000000);
        r.accept_ranges = c.accept_ranges;
        r.content_range = c.content_range;
        server_.Serve(path, r);
        // The last case records 999000 bytes while the server sends 1000000.
        std::size_t i = Accepted(path, c.four_parts ? 1000000 : 999000, id);
        Run(i, c.four_parts);

        ExpectGivenUp(i, "Timeout");
        EXPECT_EQ(At(i).RecivedBytes, 0);
        EXPECT_FALSE(std::filesystem::exists(temp_ / id));
        // At most three attempts per part: 12 requests for four parts, 3 for the whole file.
        EXPECT_LE(server_.RequestsFor(path).size(), c.four_parts ? 12u : 3u);
    }
}

TEST_F(PartDownloadTest, TimeoutsAreRetriedUpToThreeAttempts) {
    ctx_.tuning.part_timeouts = {300ms, 300ms, {}};
    const std::string body = PatternBody(200000);
    for (int stalls : {2, 3}) {
        SCOPED_TRACE(stalls);
        const std::string path = "/slow" + std::to_string(stalls) + ".mp4";
        const std::string id = std::to_string(1700000400 + stalls);
        // The first `stalls` requests hold their head for 1500 ms, past the 300 ms limit.
        server_.Serve(path, [body, stalls](const RecordedRequest&, int earlier) {
            Reply r;
            r.body = body;
            if (earlier < stalls) r.head_delay = 1500ms;
            return r;
        });
        std::size_t i = Accepted(path, 200000, id);
        Run(i, false);

        // Three requests either way: with two stalls the third attempt succeeds, and with three
        // stalls every attempt is used up.
        EXPECT_EQ(server_.RequestsFor(path).size(), 3u);
        if (stalls == 2) {
            EXPECT_EQ(Builds(i), 1);
            EXPECT_EQ(At(i).RecivedBytes, 200000);
            // A finished record's status is expected to be "Old".
            EXPECT_EQ(At(i).Status, "Old");
        } else {
            ExpectGivenUp(i, "Timeout");
        }
    }
}

TEST_F(PartDownloadTest, ConnectionErrorGivesUpAtOnceAndStopsTheOtherParts) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/gone";
    Reply slow;
    slow.body = PatternBody(1000000);
    slow.accept_ranges = true;
    slow.chunk_size = 4096;
    slow.chunk_delay = 1s;  // about a minute per part
    server_.Serve("/v.mp4", [slow, dead](const RecordedRequest& req, int) {
        // Only the third range is redirected, to a port from ClosedPort(). The other parts are
        // slow enough to still be running when it fails.
        if (req.Header("Range") == "bytes=500001-750000") return Reply::Redirect(302, dead);
        return slow;
    });
    std::size_t i = Accepted("/v.mp4", 1000000);
    auto start = std::chrono::steady_clock::now();
    Run(i, true);

    // The others did not run to their end, which would take a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    ExpectGivenUp(i, "Conn err");
    // The caption is expected to return to the plain program title.
    EXPECT_EQ(events_.Captions().back(), "Vezudidirez - program to Record & Convert");
    // No second attempt after a connection error; a part that starts after it asks nothing.
    auto ranges = RangesAsked("/v.mp4");
    EXPECT_EQ(std::count(ranges.begin(), ranges.end(), "bytes=500001-750000"), 1);
    EXPECT_LE(ranges.size(), 4u);
    // The parts were stopped early, so the whole body was never counted.
    EXPECT_LT(At(i).RecivedBytes, 1000000);
}

TEST_F(PartDownloadTest, CancelInTheMiddleStopsEveryPartAndBuildsNothing) {
    DownloadService service(ctx_);
    const std::size_t i = StartFourSlowParts(service);
    ASSERT_GT(At(i).RecivedBytes, 0);
    // What the queue's cancel menu does.
    queue_.Update(i, [](VideoFile& r) {
        r.Status = "Canceled";
        r.TotalBytes = 0;
        r.URL = "Canceled";
    });
    // Cancelling through the queue record alone is enough to stop all four parts within a second.
    EXPECT_TRUE(service.WaitIdle(1s));
    EXPECT_EQ(Builds(i), 0);
    // Exactly four requests: a cancel is not retried.
    EXPECT_EQ(RangesAsked("/v.mp4").size(), 4u);
    // A user cancel logs no state event, unlike the give-up paths.
    for (const std::string& line : events_.Log()) EXPECT_FALSE(line.starts_with("state")) << line;
}

TEST_F(PartDownloadTest, PartOfACancelledRecordDoesNothing) {
    server_.Serve("/v.mp4", Reply{.body = PatternBody(100000)});
    std::size_t i = Accepted("/v.mp4", 100000);
    // A copy taken before the cancel. StartParts gets this stale copy, yet the test expects no
    // request at all.
    VideoFile accepted = At(i);
    queue_.Update(i, [](VideoFile& r) { r.Status = "Canceled"; });
    DownloadService service(ctx_);
    service.StartParts(i, accepted, false);
    ASSERT_TRUE(service.WaitIdle(5s));
    EXPECT_TRUE(server_.Requests().empty());
}

// A full disk (here the file size limit, which fails writes as a full disk does) is said at
// once: no second attempt, the part files go, the row and the caption say so.
TEST_F(PartDownloadTest, AFullDiskStopsTheRecordAtOnceAndTakesItsPartFiles) {
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; with the signal
    // ignored, the write fails instead.
    IgnoreFileSizeSignal();
    struct Case {
        const char* what;
        bool four_parts;
        rlim_t limit;  // bytes a file may hold
    };
    const Case cases[] = {
        {"whole file, full midway", false, 200000},
        {"four parts, each full midway", true, 100000},
        {"no room for even a byte", false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/big" + std::to_string(n) + ".mp4";
        const std::string id = std::to_string(1700000500 + n++);
        Reply media;
        media.body = PatternBody(1000000);
        media.accept_ranges = true;
        server_.Serve(path, media);
        std::size_t i = Accepted(path, 1000000, id);

        // The old limit is kept so it can be put back right after Run, before anything else runs
        // under the small limit.
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = c.limit;
        // Only the soft limit changes, so it can be raised back to the old value afterwards.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        Run(i, c.four_parts);
        ::setrlimit(RLIMIT_FSIZE, &old);

        ExpectGivenUp(i, "Disk full");
        EXPECT_EQ(events_.Captions().back(), "Vezudidirez - program to Record & Convert");
        // One request per part: a full disk is not retried.
        EXPECT_LE(server_.RequestsFor(path).size(), c.four_parts ? 4u : 1u);
        // Every part file was removed.
        EXPECT_TRUE(std::filesystem::is_empty(temp_));
    }
}

// A real full disk: the temporary folder is a 256 KiB tmpfs, mounted in a mount namespace of the
// test's own (root only), so writes fail with ENOSPC.
TEST_F(PartDownloadTest, ANoSpaceWriteOnASmallTmpfsStopsTheRecordAtOnce) {
    // Mounting needs root; without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    Reply media;
    media.body = PatternBody(1000000);
    media.accept_ranges = true;
    server_.Serve("/full.mp4", media);
    std::size_t i = Accepted("/full.mp4", 1000000);
    std::string skip;
    bool empty_after = false;
    // The mount namespace belongs to this thread and the part threads it starts.
    std::thread inside([&] {
        // Making / recursively private keeps the tmpfs mount from propagating out of this new
        // namespace.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", temp_.c_str(), "tmpfs", 0, "size=256k") != 0) {
            skip = "no private mount namespace here";
            return;
        }
        Run(i, true);
        // Checked before unmounting, since afterwards temp_ would show the directory under the
        // mount rather than the tmpfs.
        empty_after = std::filesystem::is_empty(temp_);
        ::umount2(temp_.c_str(), MNT_DETACH);
    });
    inside.join();
    // The skip happens on the test thread, because GTEST_SKIP only returns from the function it is
    // in, here the lambda.
    if (!skip.empty()) GTEST_SKIP() << skip;

    ExpectGivenUp(i, "Disk full");
    EXPECT_TRUE(empty_after);
    EXPECT_LE(server_.RequestsFor("/full.mp4").size(), 4u);
}

// A connection that is reset every time is retried from where it stopped, and when the
// attempts run out the row shows "Conn err"; the part files go.
TEST_F(PartDownloadTest, AConnectionResetEveryTimeGivesUpAsConnErr) {
    Reply cut;
    cut.body = PatternBody(400000);
    cut.accept_ranges = true;
    cut.end = Reply::End::kReset;
    // Every reply is reset after 50000 bytes, so each attempt gets a little further but never
    // completes.
    cut.end_after = 50000;
    server_.Serve("/reset.mp4", cut);
    std::size_t i = Accepted("/reset.mp4", 400000);
    Run(i, false);

    ExpectGivenUp(i, "Conn err");
    // Three attempts, then the record is given up.
    EXPECT_EQ(server_.RequestsFor("/reset.mp4").size(), 3u);
    EXPECT_TRUE(std::filesystem::is_empty(temp_));
}

TEST_F(PartDownloadTest, PartsFinishingAtOnceBuildExactlyOnce) {
    constexpr int kRounds = 25;
    const std::string body = PatternBody(60000);
    // A per-path barrier: a reply is held until four requests for that path have arrived.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        int arrived = 0;
    };
    for (int round = 0; round < kRounds; ++round) {
        const std::string path = "/same" + std::to_string(round) + ".mp4";
        auto gate = std::make_shared<Gate>();
        // Every part's reply waits until all four requests are in, so the parts end together.
        server_.Serve(path, [body, gate](const RecordedRequest&, int) {
            std::unique_lock lock(gate->m);
            ++gate->arrived;
            gate->cv.notify_all();
            // The wait is bounded at 5 s, so a missing request cannot hang the server.
            gate->cv.wait_for(lock, 5s, [&] { return gate->arrived >= 4; });
            Reply r;
            r.body = body;
            r.accept_ranges = true;
            return r;
        });
        Accepted(path, 60000, std::to_string(1700001000 + round));
    }
    ctx_.build = [this](std::size_t index) { CountBuild(index); };
    DownloadService service(ctx_);
    // All 100 parts run at once, so the parts of each record finish on different threads close
    // together.
    for (std::size_t i = 0; i < kRounds; ++i) service.StartParts(i, At(i), true);
    ASSERT_TRUE(service.WaitIdle(60s));
    for (std::size_t i = 0; i < kRounds; ++i) {
        // Exactly one build per record, never zero and never two.
        EXPECT_EQ(Builds(i), 1) << i;
        EXPECT_EQ(At(i).RecivedBytes, 60000);
    }
}

// The four parts write into one file of the whole length, each at its range's offset; the build
// of a cancelled download does not take it, and it goes.
TEST_F(PartDownloadTest, FourPartsWriteInPlaceIntoOneFileOfTheWholeLength) {
    DownloadService service(ctx_);
    const std::size_t i = StartFourSlowParts(service);
    ASSERT_GT(At(i).RecivedBytes, 0);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp_))
        names.push_back(e.path().filename().string());
    // The four parts share one file with the _1-4 suffix, not one file per part.
    EXPECT_EQ(names, std::vector<std::string>{std::string(kId) + "_1-4"});
    // The file already has the full 1000000 bytes while only some have arrived, because each part
    // writes at its range's offset.
    EXPECT_EQ(std::filesystem::file_size(temp_ / (std::string(kId) + "_1-4")), 1000000u);

    queue_.Update(i, [](VideoFile& r) {
        r.Status = "Canceled";
        r.TotalBytes = 0;
        r.URL = "Canceled";
    });
    ASSERT_TRUE(service.WaitIdle(5s));
    // A cancelled record does not build. The shared part file is gone, and nothing reached
    // videos_.
    EXPECT_FALSE(BuildVideo(ctx_, i, true).built);
    EXPECT_TRUE(std::filesystem::is_empty(temp_));
    EXPECT_TRUE(std::filesystem::is_empty(videos_));
}

}  // namespace
}  // namespace vz::test
