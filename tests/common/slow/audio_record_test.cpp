// Audio sources and recording through ffmpeg's PulseAudio input, against a private PulseAudio
// server with two null sinks started for the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/ffmpeg_runner.h"
#include "common/media_tools.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vz {
namespace {

class AudioRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vz_pulse_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
        // The server and every client started from here meet in this folder.
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        ::setenv("HOME", dir_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::unsetenv("PULSE_SERVER");
        server_ = ChildProcess::Start(ProcessSpec{
            {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm",
             "--use-pid-file=no", "-L", "module-null-sink sink_name=vz_first", "-L",
             "module-null-sink sink_name=vz_second", "-L", "module-native-protocol-unix"},
            {},
            {}});
        if (!server_) GTEST_SKIP() << "pulseaudio is not installed";
        for (int i = 0; i < 100 && !fs::exists(dir_ / "pulse" / "native"); ++i)
            std::this_thread::sleep_for(50ms);
        if (!fs::exists(dir_ / "pulse" / "native")) GTEST_SKIP() << "pulseaudio did not start";
    }
    void TearDown() override {
        if (server_) server_->Stop(SIGTERM);
        server_.reset();
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::unique_ptr<ChildProcess> server_;
};

// Records both monitors into `out` until ffmpeg reports `seconds`, then stops it as the recorder
// does (SIGINT to its own ffmpeg); whether ffmpeg reported its progress at all.
bool RecordBothMonitors(const fs::path& out, double seconds) {
    FfmpegRun ffmpeg;
    FfmpegJob job;
    job.argv = AudioRecordCommand({"vz_first.monitor", "vz_second.monitor"}, out);
    job.time_limit = 60s;
    bool reported = false;
    std::thread stopper;
    ffmpeg.Run(job, {[&](double position) {
                         reported = true;
                         if (position >= seconds && !stopper.joinable())
                             stopper = std::thread([&] { ffmpeg.Stop(); });
                     },
                     {}});
    if (stopper.joinable()) stopper.join();
    return reported;
}

TEST_F(AudioRecordTest, ListsSourcesAndRecordsUntilStopped) {
    const auto sources = ParseAudioSources(RunMediaTool(ListAudioSourcesCommand(), 20s));
    std::vector<std::string> names;
    for (const auto& s : sources) names.push_back(s.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "vz_first.monitor"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "vz_second.monitor"), names.end());

    // Record from both monitors until ffmpeg reports a second, then stop it as the recorder does.
    const fs::path out = dir_ / "1700000000.wav";
    ASSERT_TRUE(RecordBothMonitors(out, 1.0));
    const ProbeInfo info = ParseProbeOutput(RunMediaTool(ProbeCommand(out), 20s));
    EXPECT_NE(info.duration, "n/a");  // a finished, readable file
    EXPECT_GT(fs::file_size(out), 1000u);
}

// The mean volume of a recording in dB, from ffmpeg's volumedetect; -1000 when unreadable.
double MeanVolume(const fs::path& file) {
    const std::string out = RunMediaTool(
        FfmpegCommand({"-i", file.string(), "-af", "volumedetect", "-f", "null", "-"}), 20s);
    const auto at = out.find("mean_volume: ");
    return at == std::string::npos ? -1000 : std::atof(out.c_str() + at + 13);
}

TEST_F(AudioRecordTest, TwoDevicesAreMixedSoTheSecondIsHeard) {
    // A tone plays on the second output only; a recording of both monitors must hold it.
    auto tone = ChildProcess::Start(
        ProcessSpec{FfmpegCommand({"-re", "-f", "lavfi", "-i", "sine=frequency=440:duration=20",
                                   "-f", "pulse", "-device", "vz_second", "vz tone"}),
                    {},
                    {}});
    ASSERT_TRUE(tone);
    std::thread tone_reader([&] { tone->ReadOutput([](std::string_view) {}); });
    const fs::path out = dir_ / "1700000001.wav";
    const bool recorded = RecordBothMonitors(out, 2.0);
    tone->Stop(SIGINT);
    tone_reader.join();
    ASSERT_TRUE(recorded);
    // Without the mix ffmpeg records the first input alone: about -91 dB here.
    EXPECT_GT(MeanVolume(out), -50.0);
}

}  // namespace
}  // namespace vz
