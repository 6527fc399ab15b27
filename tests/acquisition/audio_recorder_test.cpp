// The audio recorder's device list, captions and file name, and the life of one recording with a
// stand-in ffmpeg that prints progress like the real one and notes the signals it gets (the real
// one against a sound server: tests/common/slow/audio_record_test.cpp, tests/acquisition/ui).
#include "acquisition/audio_recorder.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "platform/process.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// AudioDeviceList returns the sources in reverse order and ticks the source named after the
// default sink plus ".monitor". A lone source is ticked even with no default, and the true flag
// given for mic never ticks it.
TEST(AudioDeviceListTest, ReversedAndTicked) {
    const std::vector<AudioSource> two = {{"mic", "Microphone", true},
                                          {"speakers.monitor", "Monitor of Speakers", false}};
    struct Case {
        const char* what;
        std::vector<AudioSource> sources;
        std::string default_sink;
        std::vector<std::string> names;
        std::vector<bool> ticked;
    };
    const Case cases[] = {
        {"A then B shows B above A; the default output's monitor ticked",
         two,
         "speakers",
         {"speakers.monitor", "mic"},
         {true, false}},
        {"no default output known: nothing ticked",
         two,
         "",
         {"speakers.monitor", "mic"},
         {false, false}},
        {"the default source is not what is ticked",
         two,
         "other",
         {"speakers.monitor", "mic"},
         {false, false}},
        {"one device is ticked", {{"mic", "Microphone", false}}, "", {"mic"}, {true}},
        {"none", {}, "speakers", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AudioDevice> list = AudioDeviceList(c.sources, c.default_sink);
        std::vector<std::string> names;
        std::vector<bool> ticked;
        for (const AudioDevice& d : list) {
            names.push_back(d.name);
            ticked.push_back(d.ticked);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(ticked, c.ticked);
    }
    // The description travels with its device through the reversal: after it, the monitor's
    // description comes first.
    EXPECT_EQ(AudioDeviceList(two, "speakers")[0].description, "Monitor of Speakers");
}

TEST(AudioRecorderTextsTest, CaptionFileNameAndLastLine) {
    // Seconds are truncated (7.9 gives 00:07), hours appear from 3600 on (3723 gives 01:02:03),
    // negative and NaN read as zero, and even 1e300 gives a finite hours:minutes:seconds caption.
    const std::pair<double, const char*> captions[] = {
        {0, "REC..00:00"},    {7.9, "REC..00:07"},          {85, "REC..01:25"},
        {3599, "REC..59:59"}, {3723, "REC..01:02:03"},      {-1, "REC..00:00"},
        {NAN, "REC..00:00"},  {1e300, "REC..888888:53:20"},
    };
    for (const auto& [seconds, text] : captions) EXPECT_EQ(RecordingCaption(seconds), text);
    // The extension is the lowercased format name, and the file is named after the given number
    // inside the given folder.
    EXPECT_EQ(AudioRecordPath("TempRecords", 1700000000, "WAV"),
              fs::path("TempRecords/1700000000.wav"));
    EXPECT_EQ(AudioRecordPath("/p/TempRecords", 5, "MP3"), fs::path("/p/TempRecords/5.mp3"));
    // Pieces ended by \r, the progress updates, are passed over. The last \n-ended line wins even
    // though a progress piece follows it.
    EXPECT_EQ(LastFfmpegLine("Input #0, pulse\nsize=  1kB time=00:00:01.00 bitrate=1\r"
                             "vz_gone: Input/output error\nsize=  2kB time=00:00:02.00 x\r"),
              "vz_gone: Input/output error");
    // Empty output gives an empty line.
    EXPECT_EQ(LastFfmpegLine(""), "");
}

class AudioRecordingTest : public ::testing::Test {
  protected:
    // Each test gets its own temp folder. The default stub sends 1000 reports at 0.1 s apart,
    // about 100 s, far longer than any test waits.
    void SetUp() override { tools_ = MakeStub(dir_.path() / "tools", 1000); }

    // A stand-in "ffmpeg" in its own folder: reports its position on its progress pipe every
    // 0.1 s for `lines` times, then prints a last line and exits with status 1; on SIGINT it
    // notes it and exits with 255.
    fs::path MakeStub(const fs::path& folder, int lines) {
        fs::create_directories(folder);
        const fs::path log = folder / "signals";
        // The traps append INT or TERM to the signals file beside the script, so a test can tell
        // which signal, if any, reached this copy. Reports go to fd 3, and i/10*1000000+500000
        // gives 0.5 s for reports 0 to 9 and 1.5 s for 10 to 19.
        vz::testing::WriteFile(
            folder / "ffmpeg",
            "#!/bin/sh\n"
            "trap 'echo INT >> \"" +
                log.string() +
                "\"; exit 255' INT\n"
                "trap 'echo TERM >> \"" +
                log.string() +
                "\"; exit 255' TERM\n"
                "i=0\n"
                "while [ $i -lt " +
                std::to_string(lines) +
                " ]; do\n"
                "  printf 'out_time_us=%d\\nprogress=continue\\n' $((i / 10 * 1000000 + 500000)) "
                ">&3\n"
                "  i=$((i+1)); sleep 0.1\n"
                "done\n"
                "echo 'vz_gone: Input/output error' >&2\n"
                "exit 1\n");
        // owner_all sets the execute bit, so the script can run as ffmpeg.
        fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
        return folder;
    }
    std::string Signals(const fs::path& folder) {
        return vz::testing::ReadFile(folder / "signals");
    }

    // Collects what the recording's callbacks report from its own thread. The mutex guards every
    // field, and cv wakes WaitFor after each change.
    struct Seen {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<std::string> captions;
        int ended = 0;
        bool by_stop = false;
        std::string last_line;
        bool WaitFor(const std::function<bool()>& done) {
            std::unique_lock lock(mutex);
            // Gives up after 30 s and returns the predicate's last result, so a hung recording
            // fails the assertion instead of blocking the test.
            return cv.wait_for(lock, 30s, done);
        }
    };
    // Both callbacks capture seen by reference, so seen must outlive the recording's last
    // callback. Each test declares it before starting the recording.
    AudioRecording::Events EventsFor(Seen& seen) {
        AudioRecording::Events events;
        events.progress = [&seen](const std::string& caption) {
            std::lock_guard lock(seen.mutex);
            seen.captions.push_back(caption);
            seen.cv.notify_all();
        };
        events.ended = [&seen](bool by_stop, const std::string& last) {
            std::lock_guard lock(seen.mutex);
            ++seen.ended;
            seen.by_stop = by_stop;
            seen.last_line = last;
            seen.cv.notify_all();
        };
        return events;
    }

    vz::testing::TempDir dir_;
    fs::path tools_;
};

TEST_F(AudioRecordingTest, StopInterruptsOnlyItsOwnFfmpegOnce) {
    // Another program called ffmpeg (a conversion, say) runs beside the recording.
    const fs::path other_tools = MakeStub(dir_.path() / "other", 1000);
    // A second ffmpeg, found through its own folder and writing its own signals log, so any signal
    // meant for the recording that reached it would show there.
    auto other = ChildProcess::Start(ProcessSpec{{"ffmpeg"}, {}, {other_tools}});
    ASSERT_TRUE(other);
    // Its output is drained on a thread so the child can keep writing. The thread ends after the
    // child is stopped at the end of the test.
    std::thread other_reader([&] { other->ReadOutput([](std::string_view) {}); });

    Seen seen;
    auto recording =
        AudioRecording::Start({"a", "b"}, dir_.path() / "1.mp3", {tools_}, EventsFor(seen));
    ASSERT_TRUE(recording);
    // The first ten reports all give 0.5 s and the eleventh 1.5 s, so this waits about a second.
    // captions[1] being 00:01 shows that the nine repeated 00:00 captions were not passed on.
    ASSERT_TRUE(seen.WaitFor([&] { return seen.captions.size() >= 2; }));
    EXPECT_EQ(seen.captions[0], "REC..00:00");
    EXPECT_EQ(seen.captions[1], "REC..00:01");  // one report per second shown
    recording->Stop();
    recording->Stop();  // a second click sends nothing more
    ASSERT_TRUE(seen.WaitFor([&] { return seen.ended == 1; }));
    EXPECT_TRUE(seen.by_stop);
    EXPECT_TRUE(recording->Ended());
    // Exactly one line: the stub got a single SIGINT and no TERM.
    EXPECT_EQ(Signals(tools_), "INT\n");
    EXPECT_EQ(Signals(other_tools), "");  // the other ffmpeg runs on
    // With the recording's ffmpeg ended, only the other one is left among the started processes.
    const std::vector<std::string> running = RunningStartedProcesses();
    EXPECT_EQ(running, std::vector<std::string>{"ffmpeg"});
    // Close after the end reports no second ending.
    recording->Close();
    EXPECT_EQ(seen.ended, 1);
    other->Stop(SIGTERM, 5s);
    other_reader.join();
}

TEST_F(AudioRecordingTest, FfmpegEndingByItselfIsReportedWithItsLastLine) {
    // Twelve reports last about 1.2 s; then the stub writes its error line and exits with status 1
    // on its own.
    const fs::path tools = MakeStub(dir_.path() / "short", 12);
    Seen seen;
    auto recording = AudioRecording::Start({"a"}, dir_.path() / "1.wav", {tools}, EventsFor(seen));
    ASSERT_TRUE(recording);
    ASSERT_TRUE(seen.WaitFor([&] { return seen.ended == 1; }));
    EXPECT_FALSE(seen.by_stop);
    EXPECT_EQ(seen.last_line, "vz_gone: Input/output error");
    recording->Stop();  // a click on Stop after the end: nothing to signal
    recording->Close();
    // No signal at all reached the stub.
    EXPECT_EQ(Signals(tools), "");
    EXPECT_EQ(seen.ended, 1);
}

TEST_F(AudioRecordingTest, CloseStopsWaitsAndReportsNothingMore) {
    Seen seen;
    auto recording = AudioRecording::Start({"a"}, dir_.path() / "1.mp3", {tools_}, EventsFor(seen));
    ASSERT_TRUE(recording);
    ASSERT_TRUE(seen.WaitFor([&] { return !seen.captions.empty(); }));
    // The pid is taken before Close so that its reaping can be checked afterwards.
    const pid_t pid = recording->Pid();
    // Close on a live recording interrupts the stub with one INT and waits for it, yet never calls
    // ended.
    recording->Close();
    EXPECT_TRUE(recording->Ended());
    EXPECT_EQ(Signals(tools_), "INT\n");
    EXPECT_EQ(seen.ended, 0);      // the closed window hears nothing
    EXPECT_NE(::kill(pid, 0), 0);  // ended and reaped
    recording.reset();
}

TEST_F(AudioRecordingTest, ARecordingOfAKilledProgramIsAskedOnceToFinish) {
    // The recording runs inside a separate child program. That program reports once captions
    // arrive and then sleeps until killed, so its process dies without Stop or Close.
    vz::testing::StandIn program([&](int report) {
        Seen seen;
        auto recording =
            AudioRecording::Start({"a", "b"}, dir_.path() / "1.mp3", {tools_}, EventsFor(seen));
        if (recording && seen.WaitFor([&] { return !seen.captions.empty(); }))
            vz::testing::StandIn::Report(report, "recording");
        // pause() returns only for a caught signal, so the child program ends only through Kill.
        for (;;) ::pause();
    });
    ASSERT_EQ(program.ReadLine(), "recording");
    const std::vector<pid_t> started = program.Children();
    // The child program has exactly one started child, the stub ffmpeg.
    ASSERT_EQ(started.size(), 1u);
    program.Kill();
    // After its parent's death the stub still ends within 30 s, having received exactly one INT.
    EXPECT_TRUE(vz::testing::WaitForOrphan(started[0], 30s));
    EXPECT_EQ(Signals(tools_), "INT\n");
}

TEST_F(AudioRecordingTest, MissingFfmpegCannotStart) {
    std::string error;
    Seen seen;
    // PATH is saved and pointed at a missing folder so that no ffmpeg can be found there either.
    // It is restored right after the call so that later tests see the old PATH.
    const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (dir_.path() / "nothing").c_str(), 1);
    auto recording = AudioRecording::Start({"a"}, dir_.path() / "1.mp3", {dir_.path() / "none"},
                                           EventsFor(seen), &error);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(recording);
    // A failed start leaves a message in error.
    EXPECT_NE(error, "");
}

}  // namespace
}  // namespace vz
