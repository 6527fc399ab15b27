/*
 * Tests RunPageAddressTool, which runs yt-dlp, or youtube-dl when yt-dlp is not on PATH, to turn a
 * watch page into a media address, and WatchPageResolver, which handles submitted pages in the
 * background and appends each resolved address to a VideoQueue. Shell scripts named after both
 * tools log each run's arguments and answer as a mode file says. Each test sets the mode, makes
 * its call and reads the runs back with Runs. FormatForQuality's mapping from a quality code to a
 * format list and an extension is checked on its own.
 */
#include "acquisition/watch_page_resolver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "acquisition/video_queue.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vz {
namespace {

// A stand-in for the page-address tool on PATH: it appends its arguments (one per line, then
// "--end--") to a log and answers as the mode file says.
class ResolverTest : public ::testing::Test {
  protected:
    // Once per suite: yt-dlp goes in bin, placed first on PATH; youtube-dl goes in fallback, which
    // is on PATH only while a test puts it there.
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("vz_resolver_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "fallback");
        WriteStub(dir_ / "bin" / "yt-dlp");
        WriteStub(dir_ / "fallback" / "youtube-dl");
        // The old PATH is kept so TearDownTestSuite and the tests that replace PATH can restore
        // it.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
    }
    static void TearDownTestSuite() {
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // Each test starts with no log, so Runs sees only that test's runs.
    void SetUp() override { fs::remove(dir_ / "log"); }

    // The script appends each argument on its own line and then --end--, and prints by mode: one
    // address, a warning before a padded address ending in \r\n, two addresses, an error only when
    // -f is given, a plain error, text with no address, or a 30-second sleep.
    static void WriteStub(const fs::path& path) {
        const std::string d = dir_.string();
        std::ofstream out(path);
        out << "#!/bin/sh\n"
            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << d << "/log'\n"
            << "printf -- '--end--\\n' >> '" << d << "/log'\n"
            << "mode=$(/bin/cat '" << d << "/mode')\n"
            << "case \"$mode\" in\n"
            << "address) printf 'https://r.example/v.mp4\\n' ;;\n"
            << "warning) printf 'WARNING: [youtube] falling back\\n  https://r.example/w.mp4 "
               "\\r\\n' ;;\n"
            << "two) printf 'https://r.example/video.mp4\\nhttps://r.example/audio.m4a\\n' ;;\n"
            << "error-with-formats) case \" $* \" in *' -f '*) printf 'ERROR: [youtube] abc: "
               "Requested format "
               "is not available\\n' ;; *) printf 'http://r.example/any.mp4\\n' ;; esac ;;\n"
            << "error) printf 'ERROR: unable to download webpage\\n' ;;\n"
            << "junk) printf 'Usage: yt-dlp [OPTIONS] URL\\nhttp is not an address\\n' ;;\n"
            << "hang) exec /bin/sleep 30 ;;\n"
            << "esac\n";
        out.close();
        // owner_all includes execute permission, so a PATH lookup can run the script.
        fs::permissions(path, fs::perms::owner_all);
    }
    static void Mode(const std::string& mode) { std::ofstream(dir_ / "mode") << mode; }
    // Each run's arguments.
    static std::vector<std::vector<std::string>> Runs() {
        std::ifstream in(dir_ / "log");
        // Starts with one empty run; each --end-- closes the current run and opens the next, so
        // the last run is always empty and is dropped.
        std::vector<std::vector<std::string>> runs(1);
        for (std::string line; std::getline(in, line);) {
            if (line == "--end--")
                runs.emplace_back();
            else
                runs.back().push_back(line);
        }
        runs.pop_back();
        return runs;
    }

    static inline fs::path dir_;
    static inline std::string old_path_;
};

TEST_F(ResolverTest, ToolAnswersBecomeAddresses) {
    const std::string page = "http://www.youtube.com/watch?v=abc";
    struct Case {
        const char* mode;
        const char* address;  // nullptr: no address
        std::size_t runs;
    } cases[] = {
        {"address", "https://r.example/v.mp4", 1},
        {"warning", "https://r.example/w.mp4", 1},
        {"two", "https://r.example/video.mp4", 1},
        {"error-with-formats", "http://r.example/any.mp4", 2},
        {"error", nullptr, 2},
        {"junk", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove(dir_ / "log");
        Mode(c.mode);
        // Quality 22 should give the format list 22/37/35/82/34 in the first run.
        auto got = RunPageAddressTool(page, "22", 10s);
        if (c.address) {
            // In the warning case the address is found after the warning line, with the spaces and
            // \r around it trimmed.
            EXPECT_EQ(got, std::optional<std::string>(c.address));
        } else {
            EXPECT_FALSE(got.has_value());
        }
        auto runs = Runs();
        // error-with-formats and error fail with -f and are retried without a format list, hence
        // two runs; junk gives no address but is not retried.
        ASSERT_EQ(runs.size(), c.runs);
        // Options come first, then the page as the last argument after --.
        EXPECT_EQ(runs[0], (std::vector<std::string>{"-f", "22/37/35/82/34", "-g", "--no-playlist",
                                                     "--", page}));
        if (c.runs == 2) {
            EXPECT_EQ(runs[1], (std::vector<std::string>{"-g", "--no-playlist", "--", page}));
        }
    }
}

TEST_F(ResolverTest, BestQualityRunsWithoutFormatListAndHangingToolIsStopped) {
    Mode("error");
    EXPECT_FALSE(RunPageAddressTool("http://p/", "", 10s).has_value());
    ASSERT_EQ(Runs().size(), 1u);  // no format list: nothing to retry without
    EXPECT_EQ(Runs()[0], (std::vector<std::string>{"-g", "--no-playlist", "--", "http://p/"}));

    Mode("hang");
    const auto start = std::chrono::steady_clock::now();
    // The hang mode sleeps 30 seconds; with a 500 ms limit the call must return well before 10 s,
    // so the tool is ended rather than waited for.
    EXPECT_FALSE(RunPageAddressTool("http://p/", "34", 500ms).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// The page address comes from the wire: it must reach the tool as one argument, never as options
// or shell text.
TEST_F(ResolverTest, HostilePageAddressIsOneArgumentAfterDoubleDash) {
    Mode("address");
    const fs::path marker = dir_ / "pwned";
    // Quotes, $(...) and ${IFS} would run touch if a shell read the address, and --exec=rm reads
    // like an option.
    const std::string page = "http://www.youtube.com/watch?v=1';touch${IFS}" + marker.string() +
                             ";'\"$(touch${IFS}" + marker.string() + ")\"&--exec=rm";
    EXPECT_TRUE(RunPageAddressTool(page, "37", 10s).has_value());
    auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_GE(runs[0].size(), 2u);
    // The page is the last argument, unchanged, right after --.
    EXPECT_EQ(runs[0][runs[0].size() - 2], "--");
    EXPECT_EQ(runs[0].back(), page);
    // No marker file: nothing in the address was run.
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ResolverTest, FallsBackToYoutubeDlWhenYtDlpIsMissing) {
    Mode("address");
    ::setenv("PATH", (dir_ / "fallback").c_str(), 1);
    auto got = RunPageAddressTool("http://p/", "82", 10s);
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
    EXPECT_EQ(got, std::optional<std::string>("https://r.example/v.mp4"));
    EXPECT_EQ(Runs().size(), 1u);

    ::setenv("PATH", (dir_ / "nowhere").c_str(), 1);
    // Neither tool on PATH: the call gives no address.
    got = RunPageAddressTool("http://p/", "82", 10s);
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
    EXPECT_FALSE(got.has_value());
}

TEST_F(ResolverTest, ResolvedPageIsQueuedAndFailedPageIsFreed) {
    VideoQueue queue([] { return std::int64_t{1700000000}; });
    {
        // The inner block destroys the resolver before the queue it appends to.
        WatchPageResolver resolver(queue, [](const std::string& page, const std::string& quality) {
            return RunPageAddressTool(page, quality, 500ms);
        });
        Mode("address");
        ASSERT_TRUE(resolver.Submit(
            {"http://www.youtube.com/watch?v=a", "34", ".flv", "Unnamed media file"}));
        // The same page again, while it is still known, is refused.
        EXPECT_FALSE(resolver.Submit(
            {"http://www.youtube.com/watch?v=a", "34", ".flv", "Unnamed media file"}));
        // WaitIdle returns once the submitted pages are handled, so the queue can be read.
        resolver.WaitIdle();
        ASSERT_EQ(queue.Count(), 1u);
        VideoFile r = *queue.At(0);
        EXPECT_EQ(r.Status, "New");
        EXPECT_EQ(r.ID, "1700000000");
        EXPECT_EQ(r.URL, "https://r.example/v.mp4");
        EXPECT_EQ(r.PageURL, "http://www.youtube.com/watch?v=a");
        EXPECT_EQ(r.Title, "Unnamed media file");
        EXPECT_EQ(r.Extension, ".flv");

        Mode("hang");
        ASSERT_TRUE(resolver.Submit(
            {"http://www.youtube.com/watch?v=b", "34", ".flv", "Unnamed media file"}));
        resolver.WaitIdle();
        // The hanging tool hits the 500 ms limit: nothing is queued.
        EXPECT_EQ(queue.Count(), 1u);
        // The failed page leaves WatchUrlArr while the resolved one stays.
        EXPECT_EQ(resolver.WatchUrlArr(),
                  std::vector<std::string>{"http://www.youtube.com/watch?v=a"});
        // Freed: the next visit tries again.
        Mode("two");
        ASSERT_TRUE(resolver.Submit(
            {"http://www.youtube.com/watch?v=b", "", ".mp4", "Unnamed media file"}));
        resolver.WaitIdle();
        ASSERT_EQ(queue.Count(), 2u);
        EXPECT_EQ(queue.At(1)->URL, "https://r.example/video.mp4");
        EXPECT_EQ(queue.At(1)->ID, "1700000001");
    }
}

TEST_F(ResolverTest, FormatListAndExtensionFollowTheQuality) {
    struct Case {
        const char* quality;
        const char* formats;
        const char* extension;
    } cases[] = {
        {"34", "34/82/35/22/37", ".flv"},
        {"82", "82/35/22/37/34", ".mp4"},
        {"35", "35/22/37/82/34", ".flv"},
        {"22", "22/37/35/82/34", ".mp4"},
        {"37", "37/22/35/82/34", ".mp4"},
        {"", "", ".mp4"},
        {"18", "", ".mp4"},
    };
    for (const Case& c : cases) {
        auto f = FormatForQuality(c.quality);
        EXPECT_EQ(f.formatList, c.formats) << c.quality;
        EXPECT_EQ(f.extension, c.extension) << c.quality;
    }
}

}  // namespace
}  // namespace vz
