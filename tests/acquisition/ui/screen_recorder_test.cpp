// The screen recorder for real: our Recorder script, started and ended through
// acquisition/screen_recorder as the main window does, records an X screen (this test's own, and
// one of odd size) into a file that players outside the program read; and when the program that
// started it is killed, the recorder still finishes its file.
#include "acquisition/screen_recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui/x_server.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Whether the process runs; one that ended but is not reaped yet (a zombie) does not.
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class ScreenRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = dir_.path() / "program";
        fs::create_directories(program_ / "TempRecords");
        fs::copy_file(fs::path(VZ_TEST_SOURCE_DIR) / "data" / "Recorder", program_ / "Recorder");
        const char* display = std::getenv("DISPLAY");
        display_ = display ? display : "";
        // No sound server: the recordings have picture only, whatever runs on this machine.
        ::setenv("PULSE_SERVER", "unix:/nonexistent/vz-no-server", 1);
    }
    void TearDown() override {
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::unsetenv("PULSE_SERVER");
    }

    fs::path Recording() const {
        for (const auto& e : fs::directory_iterator(program_ / "TempRecords")) return e.path();
        return {};
    }
    // The first video stream as ffprobe reads it: nb_frames from the header, which ffmpeg writes
    // when it finishes the file, and nb_read_frames counted.
    static std::map<std::string, std::string> VideoStream(const fs::path& file) {
        const ProcessResult r = RunProcess(
            {{"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
              "stream=codec_name,profile,pix_fmt,width,height,nb_frames,nb_read_frames", "-of",
              "default=noprint_wrappers=1", file.string()},
             {},
             {}},
            60s);
        std::map<std::string, std::string> fields;
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);)
            if (const size_t eq = line.find('='); eq != std::string::npos)
                fields[line.substr(0, eq)] = line.substr(eq + 1);
        return fields;
    }
    // What a player meets: every frame decoded without a complaint.
    static ProcessResult Decode(const fs::path& file) {
        return RunProcess(
            {{"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"}, {}, {}},
            60s);
    }

    vz::testing::TempDir dir_;
    fs::path program_;
    std::string display_;
};

TEST_F(ScreenRecorderTest, RecordsTheScreenInAFormatThatPlayersRead) {
    struct Case {
        const char* size;  // nullptr: the test's own screen
        const char* width;
        const char* height;
    };
    // 4:2:0 wants an even size: an odd screen loses its last column and row.
    const Case cases[] = {{nullptr, "1600", "1200"}, {"641x481", "640", "480"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size ? c.size : "own screen");
        std::unique_ptr<testing_support::XServer> screen;
        if (c.size) {
            screen = std::make_unique<testing_support::XServer>(c.size);
            ASSERT_FALSE(screen->Name().empty()) << "Xvfb did not start";
            ::setenv("DISPLAY", screen->Name().c_str(), 1);
        }
        const pid_t pid = StartScreenRecorder(program_);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor([&] { return !Recording().empty(); }, 20s));
        const fs::path recording = Recording();
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(Alive(pid)) << "the recorder ended by itself";
        ASSERT_TRUE(StopScreenRecorder());
        EXPECT_FALSE(Alive(pid));
        EXPECT_FALSE(StopScreenRecorder());  // nothing left to end

        auto stream = VideoStream(recording);
        EXPECT_EQ(stream["codec_name"], "h264");
        EXPECT_EQ(stream["pix_fmt"], "yuv420p");
        EXPECT_EQ(stream["profile"].find("4:4:4"), std::string::npos) << stream["profile"];
        EXPECT_EQ(stream["width"], c.width);
        EXPECT_EQ(stream["height"], c.height);
        EXPECT_GT(std::atoi(stream["nb_read_frames"].c_str()), 10);
        EXPECT_GT(std::atoi(stream["nb_frames"].c_str()), 10);  // the finished header
        const ProcessResult decoded = Decode(recording);
        EXPECT_EQ(decoded.exit_status, 0);
        EXPECT_EQ(decoded.output, "");
        fs::remove(recording);
    }
}

// A program killed while it records: its recorder gets the stop signal and finishes the file.
TEST_F(ScreenRecorderTest, ARecorderWhoseProgramIsKilledFinishesItsFile) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The program: starts the recorder, says its process id, and waits to be killed.
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::close(pipe_fds[0]);
        const pid_t recorder = StartScreenRecorder(program_);
        [[maybe_unused]] auto n = ::write(pipe_fds[1], &recorder, sizeof recorder);
        for (;;) ::pause();
    }
    ::close(pipe_fds[1]);
    pid_t recorder = -1;
    const auto got = ::read(pipe_fds[0], &recorder, sizeof recorder);
    ::close(pipe_fds[0]);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof recorder));
    ASSERT_GT(recorder, 0);
    const bool recording = WaitFor([&] { return !Recording().empty(); }, 20s);
    if (recording) std::this_thread::sleep_for(1500ms);

    ::kill(program, SIGKILL);
    int status = 0;
    ::waitpid(program, &status, 0);
    ASSERT_TRUE(recording);
    const bool ended = WaitFor([&] { return !Alive(recorder); }, 30s);
    if (!ended) ::kill(recorder, SIGKILL);  // still recording: ours to end
    ASSERT_TRUE(ended) << "the recorder outlived the program";

    auto stream = VideoStream(Recording());
    EXPECT_EQ(stream["pix_fmt"], "yuv420p");
    EXPECT_GT(std::atoi(stream["nb_read_frames"].c_str()), 10);
    EXPECT_GT(std::atoi(stream["nb_frames"].c_str()), 10);  // the finished header
    const ProcessResult decoded = Decode(Recording());
    EXPECT_EQ(decoded.exit_status, 0);
    EXPECT_EQ(decoded.output, "");
}

}  // namespace
}  // namespace vz
