/*
 * Runs real ffmpeg conversions through ConvertRun and checks what reaches a ConvertEvents sink and
 * the output folder. Recorder collects every callback under one mutex and signals a condition
 * variable on RunFinished. Tests wait on that signal, or, for a halted run that reports nothing
 * more, poll until ConvertRun::Active turns false. Only one run may be active at a time, so every
 * start goes through StartWhenFree. Clips are made once per suite in a shared TempDir, while each
 * test writes into its own out_ folder, whose listing shows whether a row left a file behind.
 */
#include "convert/convert_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "tests/convert/convert_test_support.h"
#include "tests/support/stand_in.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::MakeClip;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Collects a run's reports; answers the overwrite question with `overwrite`.
class Recorder : public ConvertEvents {
  public:
    explicit Recorder(bool overwrite = false) : overwrite_(overwrite) {}

    void RowMatched(size_t, const MatchResult& match) override {
        std::lock_guard<std::mutex> lock(m_);
        matches.push_back(match);
    }
    bool AskOverwrite(const std::string& name) override {
        std::lock_guard<std::mutex> lock(m_);
        asked.push_back(name);
        return overwrite_;
    }
    // The hook is copied under the lock and called after the lock is released. A hook that calls
    // Skip or Halt, or waits for the run, therefore never holds m_ while other callbacks need it.
    void Progress(int percent, const std::string&) override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(m_);
            percents.push_back(percent);
            hook = on_progress;
        }
        if (hook) hook();
    }
    void RowFinished(size_t, RowOutcome outcome, const std::string& error) override {
        std::lock_guard<std::mutex> lock(m_);
        outcomes.push_back(outcome);
        errors.push_back(error);
    }
    void RunFinished() override {
        std::lock_guard<std::mutex> lock(m_);
        done = true;
        cv_.notify_all();
    }
    // Returns false if RunFinished has not arrived within 300 seconds. The predicate also covers a
    // RunFinished that came before the wait began.
    bool WaitDone() {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, 300s, [&] { return done; });
    }

    std::vector<MatchResult> matches;
    std::vector<std::string> asked;
    std::vector<int> percents;
    std::vector<RowOutcome> outcomes;
    std::vector<std::string> errors;
    std::function<void()> on_progress;
    bool done = false;

  private:
    bool overwrite_;
    std::mutex m_;
    std::condition_variable cv_;
};

// Waits until no run is active (a halted run reports nothing more).
bool WaitInactive() {
    // Polls every 20 ms for up to 60 s. The final Active() check decides the result, so a run that
    // ends right at the deadline still counts as finished.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (ConvertRun::Active() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    return !ConvertRun::Active();
}

// A snapshot with one entry per box (no auto), for the given video and audio codecs.
ConvertSnapshot Simple(const std::string& vcodec, const std::string& size = "160x120") {
    // Each named box gets a one-entry list with default position 0. The other boxes keep their
    // default ParamList values.
    ConvertSnapshot s;
    s.params[kVideoCodec] = {{vcodec}, 0};
    s.params[kFrameSize] = {{size}, 0};
    s.params[kAudioCodec] = {{"aac"}, 0};
    return s;
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    // The names are sorted so comparisons with expected lists do not depend on directory order.
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<ConvertRun> StartWhenFree(ConvertSnapshot s, std::shared_ptr<Recorder> r) {
    // This is an EXPECT, not an ASSERT, so a run still active after 60 s records a failure and
    // Start is still tried. Start then returns null, as the second-start check below shows, and
    // the caller's ASSERT_TRUE fails.
    EXPECT_TRUE(WaitInactive());
    return ConvertRun::Start(std::move(s), r);
}

class ConvertRunTest : public ::testing::Test {
  protected:
    // A one-second 160x120 clip and a 120-second 640x360 clip are built once for the whole suite.
    // The long clip gives Skip, Halt and the kill enough time to act while a conversion is under
    // way.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        clip_ = MakeClip(*dir_ / "clip.mp4", 1, "160x120");
        long_clip_ = MakeClip(*dir_ / "long.mp4", 120, "640x360", "5");
    }
    static void TearDownTestSuite() { delete dir_; }
    // A row holds the output path, the input path, the duration text that percentages are measured
    // against, and the input's probed parameters.
    static ConvertRow Row(const fs::path& output, const fs::path& input = clip_,
                          const std::string& duration = "00:00:01") {
        return {output.string(), input.string(), duration, testing::Probe(input)};
    }
    static TempDir* dir_;
    static fs::path clip_, long_clip_;
    // Each test gets a fresh folder, so the listings see only that test's outputs.
    TempDir out_;
};
TempDir* ConvertRunTest::dir_ = nullptr;
fs::path ConvertRunTest::clip_, ConvertRunTest::long_clip_;

TEST_F(ConvertRunTest, RowsConvertIntoAMissingFolderWithProgress) {
    ConvertSnapshot s = Simple("x264");
    const fs::path folder = out_ / "Documents" / "Vezudidirez";
    s.rows = {Row(folder / "a.mp4"), Row(folder / "b.mkv")};
    auto r = std::make_shared<Recorder>();
    ASSERT_TRUE(StartWhenFree(s, r));
    ASSERT_TRUE(r->WaitDone());
    // The folder does not exist before the run, so both rows converting shows the run creates it.
    EXPECT_EQ(r->outcomes, (std::vector<RowOutcome>{RowOutcome::Converted, RowOutcome::Converted}));
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"a.mp4", "b.mkv"}));
    const SourceParams a = testing::Probe(folder / "a.mp4");
    EXPECT_EQ(a.video_codec, "h264");
    EXPECT_EQ(a.size, "160x120");
    EXPECT_EQ(a.audio_codec, "aac");
    for (int p : r->percents) EXPECT_TRUE(p >= 0 && p <= 100) << p;
    EXPECT_TRUE(r->asked.empty());
}

TEST_F(ConvertRunTest, AFailedRowLeavesNothingAndReportsFfmpegsLine) {
    WriteFile(out_ / "kept.mp4", "user data");
    struct Case {
        const char* codec;
        const char* size;
        const char* error_part;
    } cases[] = {{"libvo_aacenc_video", "160x120", "Unknown encoder"},
                 {"x264", "161x120", "divisible by 2"}};
    // In each case both rows fail: one with an encoder name ffmpeg does not know, the other with
    // an odd width of 161 that x264 refuses. Even though the recorder allows overwriting, kept.mp4
    // must still hold its data afterwards, and no new file may appear.
    for (const Case& c : cases) {
        ConvertSnapshot s = Simple(c.codec, c.size);
        s.rows = {Row(out_ / "new.mp4"), Row(out_ / "kept.mp4")};
        auto r = std::make_shared<Recorder>(true);
        ASSERT_TRUE(StartWhenFree(s, r));
        ASSERT_TRUE(r->WaitDone());
        EXPECT_EQ(r->outcomes, (std::vector<RowOutcome>{RowOutcome::Failed, RowOutcome::Failed}));
        // errors[0] carries ffmpeg's own message line, which is matched by substring.
        EXPECT_NE(r->errors[0].find(c.error_part), std::string::npos) << r->errors[0];
        EXPECT_EQ(FolderEntries(out_.path()), std::vector<std::string>{"kept.mp4"}) << c.codec;
        EXPECT_EQ(ReadFile(out_ / "kept.mp4"), "user data");
    }
}

TEST_F(ConvertRunTest, OverwriteNoKeepsTheFileAndYesReplacesIt) {
    // Runs once refusing the overwrite and once accepting it. The folder holds only x.mp4 in both
    // cases, so neither path leaves a temporary file behind.
    for (bool yes : {false, true}) {
        WriteFile(out_ / "x.mp4", "user data");
        ConvertSnapshot s = Simple("x264");
        s.rows = {Row(out_ / "x.mp4")};
        auto r = std::make_shared<Recorder>(yes);
        ASSERT_TRUE(StartWhenFree(s, r));
        ASSERT_TRUE(r->WaitDone());
        EXPECT_EQ(r->asked, std::vector<std::string>{"x.mp4"});
        EXPECT_EQ(r->outcomes[0], yes ? RowOutcome::Converted : RowOutcome::NotOverwritten);
        EXPECT_EQ(ReadFile(out_ / "x.mp4") == "user data", !yes);
        EXPECT_EQ(FolderEntries(out_.path()), std::vector<std::string>{"x.mp4"});
    }
}

TEST_F(ConvertRunTest, SkipEndsOnlyTheRowAndLeavesNoFile) {
    ConvertSnapshot s = Simple("x264", "640x360");
    s.rows = {Row(out_ / "long.mp4", long_clip_, "00:02:00"), Row(out_ / "short.mp4")};
    auto r = std::make_shared<Recorder>();
    std::shared_ptr<ConvertRun> run;
    std::once_flag once;
    // The first progress report calls Skip once. It waits for `run` to be set, because progress
    // can arrive from the run's thread before Start has returned.
    r->on_progress = [&] {
        std::call_once(once, [&] {
            while (!run) std::this_thread::sleep_for(1ms);
            run->Skip();
        });
    };
    run = StartWhenFree(s, r);
    ASSERT_TRUE(run);
    // While one run goes, no second starts.
    EXPECT_FALSE(ConvertRun::Start(Simple("x264"), std::make_shared<Recorder>()));
    ASSERT_TRUE(r->WaitDone());
    // The long row ends as Skipped with no file, and the run goes on to convert the short row.
    EXPECT_EQ(r->outcomes, (std::vector<RowOutcome>{RowOutcome::Skipped, RowOutcome::Converted}));
    EXPECT_EQ(FolderEntries(out_.path()), std::vector<std::string>{"short.mp4"});
}

TEST_F(ConvertRunTest, HaltEndsTheRunWithoutFurtherReports) {
    ConvertSnapshot s = Simple("x264", "640x360");
    s.rows = {Row(out_ / "long.mp4", long_clip_, "00:02:00"), Row(out_ / "short.mp4")};
    auto r = std::make_shared<Recorder>();
    std::shared_ptr<ConvertRun> run;
    std::once_flag once;
    r->on_progress = [&] {
        std::call_once(once, [&] {
            while (!run) std::this_thread::sleep_for(1ms);
            run->Halt();
        });
    };
    run = StartWhenFree(s, r);
    ASSERT_TRUE(run);
    // A halted run never calls RunFinished, so the test waits for Active to turn false instead of
    // calling WaitDone.
    ASSERT_TRUE(WaitInactive());
    EXPECT_FALSE(r->done);
    EXPECT_TRUE(r->outcomes.empty());
    EXPECT_TRUE(FolderEntries(out_.path()).empty());
    // No process the run started may still be running.
    EXPECT_TRUE(RunningStartedProcesses().empty());
}

TEST_F(ConvertRunTest, TagsThatLookLikeProgressNeverMoveIt) {
    // ffmpeg prints the input's tags on standard error as they are, line feeds and all.
    const char* titles[] = {"x\ntime=00:00:09.00 bitrate=1\r", "time=999999999999999999:00:00 ",
                            "out_time_us=9000000\nprogress=continue\n"};
    // Each title holds text shaped like ffmpeg progress fields. If the run read any of it as
    // progress, a percentage above 10 would appear.
    for (const char* title : titles) {
        SCOPED_TRACE(title);
        const fs::path tagged = out_ / "tagged.mp4";
        RunMediaTool(FfmpegCommand({"-i", clip_.string(), "-c", "copy", "-metadata",
                                    std::string("title=") + title, "-y", tagged.string()}));
        ConvertSnapshot s = Simple("x264");
        // The clip lasts one second against a stated ten, so true progress reaches at most 1 / 10
        // = 10 percent.
        s.rows = {Row(out_ / "out.mkv", tagged, "00:00:10")};  // a second of ten
        auto r = std::make_shared<Recorder>(true);
        ASSERT_TRUE(StartWhenFree(s, r));
        ASSERT_TRUE(r->WaitDone());
        ASSERT_EQ(r->outcomes[0], RowOutcome::Converted) << r->errors[0];
        ASSERT_FALSE(r->percents.empty());
        for (int p : r->percents) EXPECT_TRUE(p >= 0 && p <= 10) << p;
    }
}

TEST_F(ConvertRunTest, AConversionKilledMidwayLeavesNothingTheNextRunKeeps) {
    const fs::path folder = out_ / "Vezudidirez";
    vz::testing::StandIn program([&](int report) {
        ConvertSnapshot s = Simple("x264", "640x360");
        s.rows = {Row(folder / "long.mp4", long_clip_, "00:02:00")};
        auto r = std::make_shared<Recorder>();
        r->on_progress = [report] { vz::testing::StandIn::Report(report, "converting"); };
        ConvertRun::Start(std::move(s), r);
        for (;;) ::pause();
    });
    ASSERT_EQ(program.ReadLine(), "converting");
    const std::vector<pid_t> ffmpeg = program.Children();
    // When progress is first reported, exactly one child process must exist: the ffmpeg.
    ASSERT_EQ(ffmpeg.size(), 1u);
    program.Kill();
    // Its ffmpeg ends with it, leaving its hidden temporary and no output.
    EXPECT_TRUE(vz::testing::WaitForOrphan(ffmpeg[0], 60s));
    ASSERT_EQ(FolderEntries(folder).size(), 1u);
    // The only entry left is a hidden name starting with ".long.part-"; the output name long.mp4
    // itself never appears.
    EXPECT_EQ(FolderEntries(folder)[0].rfind(".long.part-", 0), 0u);

    // Started again, a conversion into the folder removes what the killed one left.
    ConvertSnapshot s = Simple("x264");
    s.rows = {Row(folder / "short.mp4")};
    auto r = std::make_shared<Recorder>();
    ASSERT_TRUE(StartWhenFree(s, r));
    ASSERT_TRUE(r->WaitDone());
    EXPECT_EQ(r->outcomes, std::vector<RowOutcome>{RowOutcome::Converted});
    // Only short.mp4 remains, so the new run removed the ".long.part-" file the killed run left.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"short.mp4"});
}

std::string StreamHash(const fs::path& file) {
    // Copies every stream into ffmpeg's streamhash output, which hashes each stream's packets.
    // This lets the source mp4 and an mkv holding copied streams compare equal.
    std::string out = RunMediaTool(FfmpegCommand(
        {"-v", "error", "-i", file.string(), "-map", "0", "-c", "copy", "-f", "streamhash", "-"}));
    return out;
}

TEST_F(ConvertRunTest, TurboCopiesTheSourceStreams) {
    ConvertSnapshot s;
    s.auto_params = true;
    s.params[kVideoCodec] = {{"x264"}, 0};
    // The default positions pick Original for the frame size and Auto for the bitrate and frame
    // rate. The equal stream hashes below confirm that both sides, reported as turbo, were copied
    // rather than encoded.
    s.params[kFrameSize] = {{"320x240", "160x120", "Original"}, 2};
    s.params[kVideoBitrate] = {{"100000", "Auto"}, 1};
    s.params[kFrameRate] = {{"30", "25", "Auto"}, 2};
    s.params[kAudioCodec] = {{"aac"}, 0};
    s.params[kAudioBitrate] = {{"100000"}, 0};
    s.params[kSampleRate] = {{"44100"}, 0};
    s.params[kChannels] = {{"1"}, 0};
    s.rows = {Row(out_ / "copy.mkv")};
    auto r = std::make_shared<Recorder>();
    ASSERT_TRUE(StartWhenFree(s, r));
    ASSERT_TRUE(r->WaitDone());
    ASSERT_EQ(r->matches.size(), 1u);
    EXPECT_TRUE(r->matches[0].video_turbo);
    EXPECT_TRUE(r->matches[0].audio_turbo);
    ASSERT_EQ(r->outcomes[0], RowOutcome::Converted) << r->errors[0];
    const std::string hash = StreamHash(clip_);
    // This check guards against an empty or failed hash, which would make the final comparison
    // pass on its own.
    EXPECT_NE(hash.find("SHA256"), std::string::npos) << hash;
    EXPECT_EQ(StreamHash(out_ / "copy.mkv"), hash);
}

// Gray pixels of frame `index` of a video.
std::string GrayFrame(const fs::path& file, int index) {
    // select=eq(n\,index) keeps only frame number `index`. The comma is escaped so the filter
    // parser does not split the expression there. The gray pixel format has one byte per pixel, so
    // a 160x120 frame is 19200 bytes.
    return RunMediaTool(FfmpegCommand({"-v", "error", "-i", file.string(), "-vf",
                                       "select=eq(n\\," + std::to_string(index) + ")", "-vframes",
                                       "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"}));
}

double Rmse(const std::string& a, const std::string& b) {
    // Inputs of different sizes, or empty inputs, return 1, the largest possible value, so they
    // count as fully different. Example: every byte off by 51 gives 51 / 255 = 0.2.
    if (a.size() != b.size() || a.empty()) return 1;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d =
            (static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])) / 255.0;
        sum += d * d;
    }
    return std::sqrt(sum / a.size());
}

TEST_F(ConvertRunTest, EveryEffectChangesTheFrames) {
    // ffv1 is lossless, so the plain conversion gives the reference frame and any difference in
    // the outputs below comes from the effect.
    ConvertSnapshot plain = Simple("ffv1");
    plain.rows = {Row(out_ / "plain.mkv")};
    auto r = std::make_shared<Recorder>();
    ASSERT_TRUE(StartWhenFree(plain, r));
    ASSERT_TRUE(r->WaitDone());
    ASSERT_EQ(r->outcomes[0], RowOutcome::Converted) << r->errors[0];
    const std::string reference = GrayFrame(out_ / "plain.mkv", 20);
    ASSERT_EQ(reference.size(), 160u * 120u);
    ConvertSnapshot effects = Simple("ffv1");
    for (int e = 0; e < kEffectCount; ++e) {
        effects.effect = e;
        effects.rows = {Row(out_ / ("effect" + std::to_string(e) + ".mkv"))};
        auto re = std::make_shared<Recorder>();
        ASSERT_TRUE(StartWhenFree(effects, re));
        ASSERT_TRUE(re->WaitDone());
        ASSERT_EQ(re->outcomes[0], RowOutcome::Converted) << EffectFilter(e) << re->errors[0];
        // An RMSE of 0.02 is an average difference of about 0.02 * 255 = 5.1 gray levels.
        EXPECT_GE(Rmse(GrayFrame(effects.rows[0].output, 20), reference), 0.02) << EffectFilter(e);
    }
}

// Each shipped profile, with its defaults, converts a clip into what it says.
class ShippedProfileTest : public ::testing::TestWithParam<std::string> {};

// Walks three levels of the tree built from the shipped profiles and keeps each leaf text once, in
// the order first seen, as a test parameter.
std::vector<std::string> ShippedProfileNames() {
    std::vector<std::string> names;
    ProfileStore store(testing::ShippedProfiles());
    for (const auto& c : store.BuildTree())
        for (const auto& g : c.children)
            for (const auto& p : g.children)
                if (std::find(names.begin(), names.end(), p.text) == names.end())
                    names.push_back(p.text);
    return names;
}

// Turns a box entry into the codec name Probe reports; an entry not in the map is expected to
// probe under its own name.
std::string ExpectedCodec(const std::string& entry) {
    static const std::map<std::string, std::string> names = {
        {"x264", "h264"}, {"xvid", "mpeg4"}, {"VP8", "vp8"},       {"libtheora", "theora"},
        {"flv", "flv1"},  {"ogg", "vorbis"}, {"pcm", "pcm_s16le"}, {"mp3", "mp3"}};
    auto it = names.find(entry);
    return it == names.end() ? entry : it->second;
}

TEST_P(ShippedProfileTest, ConvertsWithItsDefaults) {
    TempDir dir;
    // Apply works on a copy in the test's own folder, not on the shipped file.
    fs::copy_file(testing::ShippedProfiles(), dir / "profiles.xml");
    auto applied = ProfileStore(dir / "profiles.xml").Apply(GetParam(), false);
    ASSERT_TRUE(applied);
    const fs::path clip = MakeClip(dir / "clip.mp4", 1, "320x240");
    ConvertSnapshot s;
    s.params = applied->params;
    // Selects each box's default entry, the same position that pick reads below.
    for (int p = 0; p < kParamCount; ++p) s.selection[p] = s.params[p].default_pos;
    const fs::path output = dir / ("out." + applied->file_ext);
    s.rows = {{output.string(), clip.string(), "00:00:01", testing::Probe(clip)}};
    auto r = std::make_shared<Recorder>();
    ASSERT_TRUE(StartWhenFree(s, r));
    ASSERT_TRUE(r->WaitDone());
    ASSERT_EQ(r->outcomes[0], RowOutcome::Converted) << r->errors[0];
    const SourceParams got = testing::Probe(output);
    auto pick = [&](int p) {
        const ParamList& l = s.params[p];
        // An empty list means the profile has no such box. For the video codec, this marks an
        // audio-only format.
        return l.entries.empty() ? std::string() : l.entries[l.default_pos];
    };
    if (pick(kVideoCodec).empty()) {
        EXPECT_EQ(got.video_codec, "") << "an audio format holds no video";
    } else {
        EXPECT_EQ(got.video_codec, ExpectedCodec(pick(kVideoCodec)));
        if (pick(kFrameSize) != "Original") {
            EXPECT_EQ(got.size, pick(kFrameSize));
        }
        const std::string rate = FrameRateText(got.frame_rate);
        if (pick(kFrameRate) != "Auto") {
            // Only the leading characters are compared, so an entry like 25 accepts any rate text
            // that begins with it.
            EXPECT_EQ(rate.substr(0, pick(kFrameRate).size()), pick(kFrameRate));
        }
    }
    EXPECT_EQ(got.audio_codec, ExpectedCodec(pick(kAudioCodec)));
    if (pick(kSampleRate) != "Auto") {
        EXPECT_EQ(got.sample_rate, pick(kSampleRate));
    }
    if (pick(kChannels) != "Auto") {
        EXPECT_EQ(got.channels, pick(kChannels));
    }
}

INSTANTIATE_TEST_SUITE_P(All, ShippedProfileTest, ::testing::ValuesIn(ShippedProfileNames()),
                         [](const auto& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so every
                             // other character of the profile name is dropped.
                             for (char c : info.param)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
}  // namespace vz
