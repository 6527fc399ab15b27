/*
 * End-to-end tests of DownloadService against the fixture's local HTTP server. Each test queues
 * records, then either calls ProcessRecord itself or lets Start's poller find them, and waits with
 * WaitIdle. Along the way the service probes, drops or accepts, downloads in one or four parts
 * into the temp folder, names the record from its page or history, and builds the file into the
 * videos folder. The recorded window events let tests check the order of steps, and the server's
 * request log shows what was asked. Further tests call NameDownload, RowProgress and BuildStopped
 * directly, run the file-size limit in a forked child, and feed ffmpeg's repair step media it
 * cannot remux.
 */
#include "acquisition/download_service.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>

#include "acquisition/download_naming.h"
#include "acquisition/download_progress.h"
#include "common/summary_properties.h"
#include "common/texts/ui_texts.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "tests/acquisition/download_fixture.h"

namespace vz::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class DownloadServiceTest : public DownloadTest {
  protected:
    // Media with ranges whose part replies (not the probe) wait a little, so naming is done first.
    void ServeMedia(const std::string& path, const std::string& body, bool ranges = true) {
        // The body is captured by value so the handler outlives the caller's string. Only requests
        // whose Range is not exactly the probe's "bytes=10-" wait 300 ms before their headers.
        server_.Serve(path, [body, ranges](const RecordedRequest& req, int) {
            Reply r;
            r.body = body;
            r.accept_ranges = ranges;
            r.content_type = "video/mp4";
            if (req.Header("Range") != "bytes=10-") r.head_delay = 300ms;
            return r;
        });
    }

    std::size_t Queue(VideoFile r) { return queue_.Append(std::move(r)); }

    // Relies on the probe being the first request made for that path; everything after it is a
    // part request.
    std::vector<RecordedRequest> PartRequests(const std::string& path) {
        auto all = server_.RequestsFor(path);
        if (!all.empty()) all.erase(all.begin());  // the probe
        return all;
    }
};

// A 300000-byte body passes the 50000 floor and, with ranges, the accelerator and .mp4 all
// allowing it, comes in four parts.
TEST_F(DownloadServiceTest, AcceptedMediaIsProbedDownloadedInFourPartsNamedAndBuilt) {
    const std::string body = PatternBody(300000);
    ServeMedia("/v.mp4", body);
    // The entity and the trailing newline in this title are expected to come out as "Cats & Dogs".
    server_.Serve("/watch", Reply::Text("<html><title>Cats &amp; Dogs\n</title></html>",
                                        "text/html; charset=utf-8"));
    server_.Serve("/favicon.ico", Reply::Text("ICON", "image/x-icon"));
    VideoFile r = Record("/v.mp4");
    r.PageURL = server_.Url("/watch");
    r.Referer = r.PageURL;
    r.UserAgent = "Browser/2";
    r.Cookie = "sid=7";
    r.AcceptLanguage = "de";
    std::size_t i = Queue(r);

    DownloadService service(ctx_);
    service.ProcessRecord(i);
    ASSERT_TRUE(service.WaitIdle(20s));

    // The first request to the media path is the probe: HTTP/1.0 from byte 10, with the record's
    // cookie.
    const RecordedRequest probe = server_.RequestsFor("/v.mp4").at(0);
    EXPECT_EQ(probe.version, "HTTP/1.0");
    EXPECT_EQ(probe.Header("Range"), "bytes=10-");
    EXPECT_EQ(probe.Header("Cookie"), "sid=7");
    std::vector<std::string> names;
    // Host and Cookie are left out; the remaining headers must appear in exactly this order.
    for (const std::string& n : probe.HeaderNames()) {
        if (n != "Host" && n != "Cookie") names.push_back(n);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Range", "User-Agent", "Referer", "Accept-Language"}));
    // Four part requests after the probe.
    EXPECT_EQ(PartRequests("/v.mp4").size(), 4u);

    VideoFile after = At(i);
    EXPECT_EQ(after.Status, "Old");
    EXPECT_EQ(after.TotalBytes, 300000);
    EXPECT_EQ(after.Title, "Cats & Dogs");
    EXPECT_EQ(after.PageURL, server_.Url("/watch"));

    const std::string id = after.ID;
    const auto file = videos_ / (id + ".mp4");
    EXPECT_EQ(ReadFileBytes(file), body);
    EXPECT_EQ(ReadSummaryProperty(file, "title"), "Cats & Dogs");
    EXPECT_EQ(ReadSummaryProperty(file, "author"), server_.Url("/watch"));
    EXPECT_EQ(ReadFileBytes(favicons_ / server_.Host()), "ICON");
    // The part files and any other temporary files must be gone once the download is built.
    EXPECT_TRUE(std::filesystem::is_empty(temp_));

    auto log = events_.Log();
    // Returns the line's position in the log; a missing line records a failure so the order checks
    // below point at it.
    auto at = [&](const std::string& line) {
        auto it = std::find(log.begin(), log.end(), line);
        EXPECT_NE(it, log.end()) << line;
        return it - log.begin();
    };
    // Caption and flash come before the row; the title comes after it; the caption is restored
    // before the library insert; the row is removed only after the insert.
    EXPECT_LT(at("caption Detected media file"), at("row+ " + id));
    EXPECT_LT(at("flash"), at("row+ " + id));
    EXPECT_LT(at("row+ " + id), at("title " + id + " Cats & Dogs"));
    EXPECT_LT(at("caption Vezudidirez - program to Record & Convert"),
              at("insert " + id + ".mp4 " + server_.Host()));
    EXPECT_LT(at("insert " + id + ".mp4 " + server_.Host()), at("row- " + id));
    at("row- " + id);
}

// A finished download that ffmpeg cannot remux ("repairvideos" on) is kept as it arrived: in the
// library under its usual name with its title and page, and a balloon says it was not repaired.
TEST_F(DownloadServiceTest, ADownloadFfmpegCannotRepairIsKeptAsItArrived) {
    // Repair is on only for this test.
    settings_.repair_videos = true;
    const fs::path clip = dir_.path() / "clip.mp4";
    // Makes a real 5-second mpeg4 clip from ffmpeg's test source; the test needs ffmpeg and gzip
    // to run at all.
    ProcessResult made = RunProcess(
        {{"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
          "testsrc=duration=5:size=160x120:rate=25", "-c:v", "mpeg4", "-y", clip.string()}});
    ASSERT_EQ(made.exit_status, 0) << made.output;
    // -k keeps the plain clip beside the .gz, and -n leaves name and time out of the gzip header.
    ProcessResult zipped = RunProcess({{"gzip", "-k", "-n", clip.string()}});
    ASSERT_EQ(zipped.exit_status, 0) << zipped.output;
    struct Case {
        const char* what;
        std::string body;
        Headers headers;
    };
    const Case cases[] = {
        {"random bytes", PatternBody(120000), {}},
        {"a gzip-encoded mp4",
         ReadFileBytes(clip.string() + ".gz"),
         {{"Content-Encoding", "gzip"}}},
    };
    server_.Serve("/watch", Reply::Text("<html><title>Broken clip</title></html>"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both bodies must pass the 50000-byte floor so they are accepted and reach the repair
        // step.
        ASSERT_GE(c.body.size(), 50000u);
        const std::string path = "/broken" + std::to_string(n) + ".mp4";
        server_.Serve(path, [&c](const RecordedRequest&, int) {
            Reply r;
            r.body = c.body;
            r.accept_ranges = true;
            r.content_type = "video/mp4";
            r.headers = c.headers;
            return r;
        });
        // Distinct ids give each case its own file name and row; n is used, then incremented.
        VideoFile r = Record(path, std::to_string(1700000800 + n++));
        r.PageURL = r.Referer = server_.Url("/watch");
        std::size_t i = Queue(r);

        DownloadService service(ctx_);
        service.ProcessRecord(i);
        // Longer wait than elsewhere because ffmpeg runs on the finished file.
        ASSERT_TRUE(service.WaitIdle(30s));

        const fs::path file = videos_ / (r.ID + ".mp4");
        // Byte-for-byte the body as served, so the gzip case is stored still encoded.
        EXPECT_EQ(ReadFileBytes(file), c.body);
        EXPECT_EQ(ReadSummaryProperty(file, "title"), "Broken clip");
        EXPECT_EQ(ReadSummaryProperty(file, "author"), server_.Url("/watch"));
        EXPECT_TRUE(events_.Logged("insert " + r.ID + ".mp4 " + server_.Host()));
        EXPECT_TRUE(events_.Logged("row- " + r.ID));
        // The balloon is the repair-failed text followed directly by the title.
        EXPECT_TRUE(events_.Logged("balloon " + Texts().m_strRepairFailed + "Broken clip"))
            << ::testing::PrintToString(events_.Log());
        EXPECT_TRUE(fs::is_empty(temp_));
    }
}

// A download larger than the process may write: the program, set up as it starts, says "Disk
// full" and lives on, instead of SIGXFSZ ending it with every running download. Each case runs
// in a child process of its own, so the limit holds there only.
TEST_F(DownloadServiceTest, ADownloadPastTheFileSizeLimitSaysDiskFullAndTheProgramLivesOn) {
    struct Case {
        const char* what;
        bool ranges;
    };
    int n = 0;
    // With ranges the download is four parts, and without them it is one; both must hit the limit
    // and report it.
    for (const Case& c : {Case{"four parts", true}, Case{"one part", false}}) {
        SCOPED_TRACE(c.what);
        const std::string path = "/big" + std::to_string(n) + ".mp4";
        // 1000000 bytes is well past the 200000-byte limit set in the child.
        ServeMedia(path, PatternBody(1000000), c.ranges);
        const std::size_t i = Queue(Record(path, std::to_string(1700000900 + n++)));
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // A fresh program: the signal at its default, then the program's own start-up step.
            ::signal(SIGXFSZ, SIG_DFL);
            IgnoreFileSizeSignal();
            const rlimit limit{200000, 200000};
            // _exit ends the child without running the parent's test teardown; 3 means the limit
            // could not be set.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
            DownloadService service(ctx_);
            service.ProcessRecord(i);
            const bool idle = service.WaitIdle(60s);
            ::_exit(idle && events_.Logged("state " + At(i).ID + " Disk full") ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Being ended by any signal, SIGXFSZ above all, fails here before the exit code is read.
        ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
        // Exit 1 means no "Disk full" within 60 s; exit 3 means the limit was never set.
        EXPECT_EQ(WEXITSTATUS(status), 0) << "no \"Disk full\" in the row";
    }
}

TEST_F(DownloadServiceTest, DroppedRecordsBecomeOldWithoutRowOrDownload) {
    Reply small;
    small.body = PatternBody(49999);
    server_.Serve("/small.mp4", small);
    Reply no_length;
    no_length.body = PatternBody(100000);
    no_length.send_content_length = false;
    server_.Serve("/nolength.mp4", no_length);
    // Designated initializer: only the body is set and every other reply field keeps its default.
    server_.Serve("/fragment.f4f", Reply{.body = PatternBody(60000)});
    server_.Serve("/known.mp4", Reply{.body = PatternBody(70000)});

    // This "Canceled" record makes the later 70000-byte reply a duplicate length.
    VideoFile earlier = Record("/other.mp4", "1600000000");
    earlier.Status = "Canceled";
    earlier.TotalBytes = 70000;  // an earlier download of the same length
    Queue(earlier);

    struct Case {
        const char* what;
        std::string url;
        const char* extension;
    };
    const Case cases[] = {
        {"shorter than 50000 bytes", server_.Url("/small.mp4"), ".mp4"},
        {"no length", server_.Url("/nolength.mp4"), ".mp4"},
        {"not found", server_.Url("/missing.mp4"), ".mp4"},
        {"fragment", server_.Url("/fragment.f4f"), ".f4f"},
        {"same length as an earlier record", server_.Url("/known.mp4"), ".mp4"},
        {"refused connection", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x.mp4",
         ".mp4"},
        {"address that is no address", "http://exa mple/", ".mp4"},
    };
    DownloadService service(ctx_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record starts from the defaults and then gets the case's address and extension.
        VideoFile r = Record("/");
        r.URL = c.url;
        r.Extension = c.extension;
        std::size_t i = Queue(r);
        service.ProcessRecord(i);
        // Checked straight after ProcessRecord returns, so the drop must already be recorded by
        // then.
        EXPECT_EQ(At(i).Status, "Old");
        EXPECT_EQ(At(i).TotalBytes, 0);
    }
    ASSERT_TRUE(service.WaitIdle(5s));
    EXPECT_TRUE(events_.Rows().empty());
    // Exactly one balloon, from the fragment case alone.
    EXPECT_EQ(events_.Balloons(),
              (std::vector<std::string>{
                  "The video you see now - is copyrighted! It is not legal to download it, "
                  "but you can record it from screen!"}));
    // Every request that reached the server is a probe, so no dropped record got a part download.
    for (const auto& req : server_.Requests())
        EXPECT_EQ(req.Header("Range"), "bytes=10-") << req.target;
}

TEST_F(DownloadServiceTest, OnePartUnlessRangesAcceleratorAndVideoAllAllowIt) {
    struct Case {
        const char* what;
        bool ranges;
        bool accelerator;
        const char* extension;
        std::size_t parts;
    };
    const Case cases[] = {
        {"ranges, accelerator, video", true, true, ".mp4", 4},
        {"server without ranges", false, true, ".mp4", 1},
        {"accelerator off", true, false, ".mp4", 1},
        {"audio", true, true, ".mp3", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/m" + std::to_string(n) + c.extension;
        // Lengths 100000 + n differ from case to case because the queue keeps earlier records and
        // equal lengths would be dropped as duplicates.
        ServeMedia(path, PatternBody(100000 + n), c.ranges);
        // Read through the context's settings callback, so the change reaches this case's
        // download.
        settings_.accelerator = c.accelerator;
        VideoFile r = Record(path, std::to_string(1700000500 + n++));
        r.Extension = c.extension;
        std::size_t i = Queue(r);
        // The build hook is set to do nothing; the checks here are on requests and byte counts
        // alone.
        ctx_.build = [](std::size_t) {};
        DownloadService service(ctx_);
        service.ProcessRecord(i);
        ASSERT_TRUE(service.WaitIdle(10s));
        auto parts = PartRequests(path);
        EXPECT_EQ(parts.size(), c.parts);
        if (c.parts == 1) {
            // A one-part download sends no Range header at all.
            EXPECT_FALSE(parts.at(0).HasHeader("Range"));
        }
        EXPECT_EQ(At(i).RecivedBytes, At(i).TotalBytes);
    }
}

TEST_F(DownloadServiceTest, RecordCancelledDuringItsProbeStaysCancelled) {
    // Atomic because the test thread writes it and the server's handler reads it.
    std::atomic<std::size_t> index{0};
    server_.Serve("/v.mp4", [this, &index](const RecordedRequest&, int) {
        // Marks the record "Canceled" while the probe is being answered, before the service acts
        // on the reply.
        queue_.Update(index, [](VideoFile& r) { r.Status = "Canceled"; });
        return Reply{.body = PatternBody(100000)};
    });
    index = Queue(Record("/v.mp4"));
    DownloadService service(ctx_);
    service.ProcessRecord(index);
    // The service must not overwrite the cancel with "Old" or a length, and must add no row.
    EXPECT_EQ(At(index).Status, "Canceled");
    EXPECT_EQ(At(index).TotalBytes, 0);
    EXPECT_TRUE(events_.Rows().empty());
}

TEST_F(DownloadServiceTest, PollerTakesNewRecordsAsTheyArrive) {
    ServeMedia("/a.mp4", PatternBody(100001));
    ServeMedia("/b.mp4", PatternBody(100002));
    ctx_.build = [](std::size_t) {};
    DownloadService service(ctx_);
    // Start runs the poller; records queued after it are found without ProcessRecord.
    service.Start();
    std::size_t a = Queue(Record("/a.mp4", "1700000601"));
    ASSERT_TRUE(events_.WaitFor("row+ 1700000601", 5s));
    std::size_t b = Queue(Record("/b.mp4", "1700000602"));
    ASSERT_TRUE(events_.WaitFor("row+ 1700000602", 5s));
    // Waits up to 500 × 10 ms = 5 s for the second download to complete.
    for (int k = 0; k < 500 && At(b).RecivedBytes < 100002; ++k) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(At(a).Status, "Old");
    EXPECT_EQ(At(b).RecivedBytes, 100002);
    // Stops the poller before the fixture's members are destroyed.
    service.Stop();
}

TEST_F(DownloadServiceTest, NamingFromTheHistoryPageThatMentionsTheReferringObject) {
    server_.Serve("/player/player.swf", Reply::Text("FWS", "application/x-shockwave-flash"));
    // The needle from the referer is "/player.swf"; /a.html mentions only "/other.swf" and does
    // not match.
    server_.Serve("/a.html", Reply::Text("<title>Not this</title><embed src=/other.swf>"));
    server_.Serve("/b.html", Reply::Text("<title>The one</title><embed src=/player/player.swf>"));
    // Would match too, but the expectations below require it never be fetched, because the search
    // stops at the first match.
    server_.Serve("/c.html", Reply::Text("<title>Too late</title>/player.swf"));
    VideoFile r = Record("/v.flv");
    r.PageURL = server_.Url("/player/player.swf");
    r.Referer = server_.Url("/player/player.swf");
    r.History =
        server_.Url("/a.html") + "^" + server_.Url("/b.html") + "^" + server_.Url("/c.html") + "^";
    std::size_t i = Queue(r);
    // Adds a row by hand, since NameDownload is called without the service and its title update
    // needs a row to change.
    events_.AddQueueRow(r.ID, r.URL);

    // The first match gives both the title and the page the record keeps.
    EXPECT_EQ(NameDownload(ctx_, i, r), "The one");
    EXPECT_EQ(At(i).Title, "The one");
    EXPECT_EQ(At(i).PageURL, server_.Url("/b.html"));
    EXPECT_EQ(events_.Rows().at(0).column0, "The one");
    EXPECT_EQ(server_.RequestsFor("/a.html").size(), 1u);
    EXPECT_TRUE(server_.RequestsFor("/c.html").empty());

    // Naming off: the matching page still names the record's page, with the unnamed title.
    settings_.naming_videos = false;
    // With naming off the record keeps the unnamed title even though a page matches.
    EXPECT_EQ(NameDownload(ctx_, i, r), "Unnamed media file");
}

TEST_F(DownloadServiceTest, SlowNamingNeverHoldsUpLaterProbesAndKeepsItsDeadline) {
    // The page answers only after a minute and each history entry may take 20 s: without the
    // deadline the naming would fetch all four, for 80 s.
    Reply slow_page = Reply::Text("<title>Slow</title>");
    slow_page.head_delay = 60s;
    server_.Serve("/slow.html", slow_page);
    // A 20 s per-entry limit against a 10 s deadline: after the first slow fetch no other may
    // start.
    ctx_.tuning.naming_deadline = 10s;
    ctx_.tuning.history_plain_timeout = 20s;
    ctx_.build = [](std::size_t) {};
    ServeMedia("/a.mp4", PatternBody(100001));
    ServeMedia("/b.mp4", PatternBody(100002));
    VideoFile a = Record("/a.mp4", "1700000701");
    // A referer on another host whose needle, "/slow.html", the history pages would be searched
    // for.
    a.Referer = "http://x/slow.html";
    for (int k = 0; k < 4; ++k) a.History += server_.Url("/slow.html") + "^";
    std::size_t ia = Queue(a);
    std::size_t ib = Queue(Record("/b.mp4", "1700000702"));

    DownloadService service(ctx_);
    auto start = std::chrono::steady_clock::now();
    service.ProcessRecord(ia);
    service.ProcessRecord(ib);
    // Had the first record's naming held the second up, it would have taken the whole 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(events_.Logged("row+ 1700000702"));
    ASSERT_TRUE(service.WaitIdle(40s));
    // The deadline lets only one of the four history fetches happen, and the title stays unnamed.
    EXPECT_EQ(server_.RequestsFor("/slow.html").size(), 1u);
    EXPECT_EQ(At(ia).Title, "Unnamed media file");
}

TEST_F(DownloadServiceTest, LiveStreamShowsLiveAndIsBuiltFromWhatArrivedWhenStopped) {
    Reply live;
    live.body = PatternBody(400000);
    // Announces 2100000000 bytes while sending only 400000, in 8192-byte chunks every 10 ms.
    live.content_length = 2100000000;  // what a live stream announces
    live.content_type = "video/x-flv";
    live.chunk_size = 8192;
    live.chunk_delay = 10ms;
    server_.Serve("/live.flv", live);
    VideoFile r = Record("/live.flv");
    r.Extension = ".flv";
    std::size_t i = Queue(r);
    DownloadService service(ctx_);
    service.ProcessRecord(i);
    // Waits up to 300 × 10 ms = 3 s for at least 50000 bytes.
    for (int k = 0; k < 300 && At(i).RecivedBytes < 50000; ++k) std::this_thread::sleep_for(10ms);

    auto progress = RowProgress(queue_, r.ID);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->text, "Live");
    // A live total shows "Live" in place of a percent, with the row still running.
    EXPECT_EQ(progress->caption, "Live..Downloading");
    EXPECT_TRUE(progress->running);

    // The queue's cancel menu, then its timer's build.
    queue_.Update(i, [](VideoFile& v) {
        v.Status = "Canceled";
        v.TotalBytes = 0;
        v.URL = "Canceled";
    });
    // A cancelled record no longer has progress to show.
    EXPECT_FALSE(RowProgress(queue_, r.ID));
    BuildOutcome built = service.BuildStopped(i);
    ASSERT_TRUE(built.built);
    std::string bytes = ReadFileBytes(built.file);
    // The built file holds exactly the bytes received so far, as a prefix of the body.
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), At(i).RecivedBytes);
    EXPECT_EQ(bytes, live.body.substr(0, bytes.size()));
    EXPECT_FALSE(events_.Logged("row- " + r.ID));  // the stop handler removed it already
}

// 30000000 of 60000000 bytes gives 50%, and the record runs until received equals total.
TEST_F(DownloadServiceTest, RowProgressIsThePercentOfTheWholeRecord) {
    VideoFile r = Record("/v.mp4");
    r.Status = "Old";
    r.TotalBytes = 60000000;
    r.RecivedBytes = 30000000;
    std::size_t i = Queue(r);
    auto p = RowProgress(queue_, r.ID);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text, "50%");
    EXPECT_EQ(p->caption, "50%..Downloading");
    EXPECT_TRUE(p->running);
    queue_.Update(i, [](VideoFile& v) { v.RecivedBytes = v.TotalBytes; });
    EXPECT_FALSE(RowProgress(queue_, r.ID)->running);
    // An unknown id gives no progress at all.
    EXPECT_FALSE(RowProgress(queue_, "no such id"));
}

}  // namespace
}  // namespace vz::test
