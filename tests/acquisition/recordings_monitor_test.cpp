// The recordings monitor against real ffmpeg on small recordings the tests make: the passes and
// their states, the import of each kind, free library names, and the imports that fail.
#include "acquisition/recordings_monitor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "common/media_tools.h"
#include "common/summary_properties.h"
#include "common/texts/ui_texts.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

constexpr std::time_t kNow = 1700000000;

class RecordedEvents : public RecordingEvents {
  public:
    void SetCaption(const std::string& text) override {
        std::lock_guard lock(mutex);
        captions.push_back(text);
    }
    void ShowTrayBalloon(const std::string& text) override {
        std::lock_guard lock(mutex);
        balloons.push_back(text);
    }
    void InsertVideoToTable(const fs::path& file, const std::string& icon) override {
        std::lock_guard lock(mutex);
        rows.emplace_back(file, icon);
    }
    std::mutex mutex;
    std::vector<std::string> captions, balloons;
    std::vector<std::pair<fs::path, std::string>> rows;
};

class RecordingsMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const fs::path& f : {records_, videos_, temp_}) fs::create_directories(f);
    }

    std::unique_ptr<RecordingsMonitor> Monitor(int probe_attempts = 5) {
        RecordingsSetup setup;
        setup.folders = [this] { return RecordingsFolders{records_, videos_, temp_}; };
        setup.in_use = [this](const fs::path& file) {
            std::lock_guard lock(busy_mutex_);
            return busy_.count(file.filename().string()) > 0;
        };
        setup.events = &events_;
        setup.now = [] { return kNow; };
        setup.probe_attempts = probe_attempts;
        return std::make_unique<RecordingsMonitor>(std::move(setup));
    }

    // A short recording made by ffmpeg from its test sources, as the recorders write them.
    fs::path MakeRecording(const std::string& name, const std::vector<std::string>& codec_args,
                           bool with_video) {
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
        if (with_video)
            argv.insert(argv.end(), {"-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=10"});
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=duration=2"});
        argv.insert(argv.end(), codec_args.begin(), codec_args.end());
        const fs::path out = records_ / name;
        argv.insert(argv.end(), {"-y", out.string()});
        ProcessResult r = RunProcess({argv});
        EXPECT_EQ(r.exit_status, 0) << r.output;
        return out;
    }
    fs::path ScreenRecording(const std::string& name = "1700000000.avi") {
        return MakeRecording(name, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, true);
    }

    std::map<std::string, std::string> States(const RecordingsMonitor& m) {
        std::map<std::string, std::string> states;
        for (const TempRecordsFiles& f : m.Files()) states[f.FileName] = f.State;
        return states;
    }
    static std::vector<std::string> Names(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The file's streams as "key=value" lines.
    static std::string Streams(const fs::path& file) {
        std::string lines;
        for (const auto& stream : ParseStreamList(RunProcess({StreamListCommand(file)}).output))
            for (const auto& [key, value] : stream) lines += key + "=" + value + "\n";
        return lines;
    }
    static std::string Date() {
        std::time_t t = kNow;
        std::tm local{};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
        return text;
    }

    void SetBusy(const std::string& name, bool busy) {
        std::lock_guard lock(busy_mutex_);
        if (busy)
            busy_.insert(name);
        else
            busy_.erase(name);
    }

    vz::testing::TempDir dir_;
    fs::path records_ = dir_.path() / "TempRecords";
    fs::path videos_ = dir_.path() / "Videos";
    fs::path temp_ = dir_.path() / "Temp";
    RecordedEvents events_;
    std::mutex busy_mutex_;
    std::set<std::string> busy_;
};

TEST(RecordKindTest, OnlyALowerCaseAviIsAScreenRecording) {
    const UiTextTable& texts = Texts();
    struct Case {
        const char* name;
        bool video;
        const char* extension;
        const char* option;
    };
    const Case cases[] = {
        {"1700000000.avi", true, ".mp4", "-vcodec"},
        {"1700000000.AVI", false, ".AVI", "-acodec"},  // upper case counts as sound
        {"1700000000.mp3", false, ".mp3", "-acodec"},
        {"1700000000.wav", false, ".wav", "-acodec"},
        {"take.flac", false, ".flac", "-acodec"},
        {"noextension", false, "", "-acodec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordKind kind = RecordKindOf(c.name);
        EXPECT_EQ(kind.video, c.video);
        EXPECT_EQ(kind.extension, c.extension);
        EXPECT_EQ(kind.copy_option, c.option);
        EXPECT_EQ(kind.title_prefix,
                  c.video ? texts.m_strVideoRecordPrefix : texts.m_strAudioRecordPrefix);
        EXPECT_EQ(kind.balloon,
                  c.video ? texts.m_strImportingVideoRecord : texts.m_strImportingAudioRecord);
        EXPECT_EQ(kind.icon, c.video ? "DefaultVideo" : "DefaultAudio");
    }
    EXPECT_EQ(DurationSeconds("00:01:05.20"), 65);
    EXPECT_EQ(DurationSeconds("01:00:00.99"), 3600);
    EXPECT_EQ(DurationSeconds("n/a"), 0);
    for (const char* odd :
         {"999999999999999999:00:00.00", "00:01", "aa:bb:cc.dd", "-1:00:00.00", "00:00:+5.00", ""})
        EXPECT_EQ(DurationSeconds(odd), 0) << odd;
    EXPECT_EQ(DurationSeconds("100:00:00.00"), 360000);
}

TEST_F(RecordingsMonitorTest, AFileIsImportedOnlyOnThePassAfterItsWriterLetGo) {
    const fs::path source = ScreenRecording();
    SetBusy(source.filename(), true);
    auto monitor = Monitor();
    const std::string name = source.filename();

    monitor->ScanRecordingsFolder();
    EXPECT_EQ(States(*monitor)[name], kRecordUnknown);
    monitor->ScanRecordingsFolder();
    EXPECT_EQ(States(*monitor)[name], kRecordRecordingNow);
    monitor->ScanRecordingsFolder();
    EXPECT_EQ(States(*monitor)[name], kRecordRecordingNow);
    EXPECT_TRUE(Names(videos_).empty());

    SetBusy(name, false);
    monitor->ScanRecordingsFolder();
    EXPECT_EQ(States(*monitor)[name], kRecordHasBeenRecorded);
    EXPECT_TRUE(Names(videos_).empty());
    monitor->ScanRecordingsFolder();
    EXPECT_EQ(States(*monitor)[name], kRecordHasBeenImported);

    const fs::path dest = videos_ / "1700000000.mp4";
    ASSERT_EQ(Names(videos_), std::vector<std::string>{"1700000000.mp4"});
    EXPECT_EQ(ReadSummaryProperty(dest, "title"), Texts().m_strVideoRecordPrefix + Date());
    const std::string streams = Streams(dest);
    EXPECT_NE(streams.find("codec_name=mpeg4"), std::string::npos);  // the picture copied
    EXPECT_NE(streams.find("codec_type=audio"), std::string::npos);
    ASSERT_EQ(events_.rows.size(), 1u);
    EXPECT_EQ(events_.rows[0].first, dest);
    EXPECT_EQ(events_.rows[0].second, "DefaultVideo");
    EXPECT_EQ(events_.balloons, std::vector<std::string>{Texts().m_strImportingVideoRecord});
    // ffmpeg's closing progress line shows in the caption, then the title comes back.
    const std::string progress =
        "100%" + Texts().m_strProcessingSuffix + Texts().m_strVideoRecordPrefix + Date();
    EXPECT_NE(std::find(events_.captions.begin(), events_.captions.end(), progress),
              events_.captions.end());
    ASSERT_FALSE(events_.captions.empty());
    EXPECT_EQ(events_.captions.back(), Texts().m_strAppTitle);
    EXPECT_FALSE(fs::exists(source));  // in the library, so no longer a recording to import
    EXPECT_TRUE(Names(temp_).empty());

    // Imported once only.
    monitor->ScanRecordingsFolder();
    EXPECT_EQ(events_.rows.size(), 1u);
}

TEST_F(RecordingsMonitorTest, SoundRecordingsKeepTheirFormatAndNamesNeverCollide) {
    // Three recordings imported within the same second, beside a library file that already has
    // the first name: every one gets a name of its own and the old file stays as it was.
    MakeRecording("1700000001.mp3", {"-c:a", "libmp3lame"}, false);
    MakeRecording("1700000002.wav", {}, false);
    MakeRecording("1700000003.wav", {}, false);
    vz::testing::WriteFile(videos_ / "1700000000.wav", "older file");
    auto monitor = Monitor();
    for (int pass = 0; pass < 3; ++pass) monitor->ScanRecordingsFolder();

    EXPECT_EQ(Names(videos_), (std::vector<std::string>{"1700000000.mp3", "1700000000.wav",
                                                        "1700000001.wav", "1700000002.wav"}));
    EXPECT_EQ(vz::testing::ReadFile(videos_ / "1700000000.wav"), "older file");
    for (const char* name : {"1700000000.mp3", "1700000001.wav", "1700000002.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadSummaryProperty(videos_ / name, "title"),
                  Texts().m_strAudioRecordPrefix + Date());
        EXPECT_NE(Streams(videos_ / name).find("codec_type=audio"), std::string::npos);
    }
    ASSERT_EQ(events_.rows.size(), 3u);
    for (const auto& [file, icon] : events_.rows) EXPECT_EQ(icon, "DefaultAudio");
    EXPECT_EQ(events_.balloons, std::vector<std::string>(3, Texts().m_strImportingAudioRecord));
    EXPECT_TRUE(Names(temp_).empty());
    EXPECT_TRUE(Names(records_).empty());
}

TEST_F(RecordingsMonitorTest, FailedImportsAddNothingKeepTheSourceAndSaySo) {
    // An empty file has no duration: probed a few times, then given up. A WAV named ".mp3" is
    // readable, but its sound cannot be copied into an MP3 file: ffmpeg fails.
    vz::testing::WriteFile(records_ / "1700000000.avi", "");
    const fs::path wav = MakeRecording("x.wav", {}, false);
    fs::rename(wav, records_ / "1700000001.mp3");
    auto monitor = Monitor(3);

    monitor->ScanRecordingsFolder();  // listed
    monitor->ScanRecordingsFolder();  // free
    monitor->ScanRecordingsFolder();  // the MP3 fails; the empty file's first probe
    EXPECT_EQ(States(*monitor)["1700000001.mp3"], kRecordImportFailed);
    EXPECT_EQ(States(*monitor)["1700000000.avi"], kRecordHasBeenRecorded);
    monitor->ScanRecordingsFolder();
    EXPECT_EQ(States(*monitor)["1700000000.avi"], kRecordHasBeenRecorded);
    monitor->ScanRecordingsFolder();  // the third probe without a duration
    EXPECT_EQ(States(*monitor)["1700000000.avi"], kRecordImportFailed);
    for (int pass = 0; pass < 3; ++pass) monitor->ScanRecordingsFolder();  // no more probes
    EXPECT_EQ(monitor->Files()[0].Probes, 3);

    EXPECT_TRUE(Names(videos_).empty());
    EXPECT_TRUE(Names(temp_).empty());
    EXPECT_TRUE(events_.rows.empty());
    EXPECT_EQ(Names(records_), (std::vector<std::string>{"1700000000.avi", "1700000001.mp3"}));
    // A pipe is no recording: ffmpeg would wait on it for ever.
    ASSERT_EQ(::mkfifo((records_ / "1700000002.wav").c_str(), 0600), 0);
    for (int pass = 0; pass < 3; ++pass) monitor->ScanRecordingsFolder();
    EXPECT_EQ(monitor->Files().size(), 2u);
    const std::string failed = Texts().m_strRecordImportFailed;
    EXPECT_EQ(std::count_if(events_.balloons.begin(), events_.balloons.end(),
                            [&](const std::string& b) { return b.rfind(failed, 0) == 0; }),
              2);
    EXPECT_NE(std::find(events_.balloons.begin(), events_.balloons.end(),
                        failed + (records_ / "1700000000.avi").string()),
              events_.balloons.end());
}

TEST_F(RecordingsMonitorTest, CloseImportsWhatHasEndedButNotWhatIsStillWritten) {
    ScreenRecording("1700000000.avi");
    MakeRecording("1700000001.mp3", {"-c:a", "libmp3lame"}, false);
    auto monitor = Monitor();
    for (int pass = 0; pass < 3; ++pass) monitor->ScanRecordingsFolder();
    ASSERT_EQ(events_.rows.size(), 2u);
    // A recording stopped just before the close, which no pass has imported, and one still
    // being written.
    MakeRecording("1700000003.mp3", {"-c:a", "libmp3lame"}, false);
    MakeRecording("1700000002.wav", {}, false);
    SetBusy("1700000002.wav", true);
    monitor->Start(std::chrono::hours(1));
    monitor->Stop();

    EXPECT_EQ(monitor->ImportPendingAtClose(), 1);
    EXPECT_EQ(States(*monitor)["1700000003.mp3"], kRecordHasBeenImported);
    EXPECT_NE(States(*monitor)["1700000002.wav"], kRecordHasBeenImported);
    EXPECT_EQ(Names(videos_),
              (std::vector<std::string>{"1700000000.mp3", "1700000000.mp4", "1700000001.mp3"}));
    EXPECT_EQ(ReadSummaryProperty(videos_ / "1700000001.mp3", "title"),
              Texts().m_strAudioRecordPrefix + Date());
    EXPECT_EQ(events_.rows.size(), 2u);             // no row: the next start lists the file
    EXPECT_EQ(monitor->ImportPendingAtClose(), 0);  // nothing twice
    // Only the recording still written is left for the next start to import.
    EXPECT_EQ(Names(records_), std::vector<std::string>{"1700000002.wav"});
}

}  // namespace
}  // namespace vz
