/*
 * Sets up, once per test run, what the player window tests need: a temporary folder, a PulseAudio
 * server of its own, three generated media clips, and a started wx application whose event loop is
 * made active but never run. Tests drive that loop by hand through PumpUntil and PumpFor, and
 * ShowVideoFrame builds on them. The global variables carry state from SetUp to these functions,
 * so each of them needs SetUp to have run first. TearDown stops the audio server, joins its log
 * thread and deletes the folder.
 */
#include "tests/support/ui/player_ui_env.h"

extern "C" int XInitThreads(void);  // Xlib.h macros clash with gtest
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/wx.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/main_thread.h"
#include "platform/process.h"

namespace vz::test {
namespace {

// Set in SetUp and read by TestClips, StartPulse and PumpUntil; g_loop stays null until SetUp
// creates the loop.
std::filesystem::path g_dir;
Clips g_clips;
std::unique_ptr<ChildProcess> g_pulse;
std::thread g_pulse_log;
wxEventLoopBase* g_loop = nullptr;

void MakeClip(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = RunProcess({argv, {}, {}}, std::chrono::seconds(60));
    ASSERT_EQ(r.exit_status, 0) << r.output;
}

// A PulseAudio server of our own with only a null sink, reached through a socket in the test
// folder, so volume and mute behave as on a desktop and nothing is heard. It also ends by itself
// once idle, should a crashed test leave it behind.
void StartPulse() {
    const std::filesystem::path home = g_dir / "pulse";
    std::filesystem::create_directories(home);
    const std::string socket = (home / "native").string();
    ProcessSpec spec;
    spec.argv = {"env",
                 "HOME=" + home.string(),
                 "XDG_RUNTIME_DIR=" + home.string(),
                 "pulseaudio",
                 "-n",
                 "--daemonize=no",
                 "--exit-idle-time=30",
                 "--use-pid-file=no",
                 "--disallow-exit",
                 "--log-target=stderr",
                 "-L",
                 "module-null-sink sink_name=vz_test_null",
                 "-L",
                 "module-native-protocol-unix auth-anonymous=1 socket=" + socket};
    std::string error;
    g_pulse = ChildProcess::Start(spec, &error);
    ASSERT_TRUE(g_pulse) << "pulseaudio: " << error;
    // Drain its log so it never blocks on a full pipe.
    g_pulse_log =
        std::thread([pulse = g_pulse.get()] { pulse->ReadOutput([](std::string_view) {}); });
    // Polls up to 100 times at 50 ms, so the server gets about 5 s to create its socket.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(std::filesystem::exists(socket)) << "pulseaudio did not start";
    // Set only once the socket exists, so every audio client started later in this process
    // connects to this server.
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
}

class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Called before wx or any other code makes an Xlib call.
        XInitThreads();  // libvlc draws from its own threads
        setenv("GDK_BACKEND", "x11", 1);
        char dir_template[] = "/tmp/vz_player_test_XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        g_dir = dir_template;
        StartPulse();

        g_clips.dir = g_dir;
        g_clips.video = g_dir / "video.mp4";
        g_clips.short_video = g_dir / "short.mp4";
        g_clips.audio = g_dir / "audio.mp3";
        // Two clips of 4 s and 1.5 s, each a test pattern with a 440 Hz tone; -shortest ends the
        // file with the shorter of its two streams.
        for (auto [path, seconds] : {std::pair{g_clips.video, "4"}, {g_clips.short_video, "1.5"}}) {
            MakeClip({"-f", "lavfi", "-i",
                      std::string("testsrc=size=320x240:rate=25:duration=") + seconds, "-f",
                      "lavfi", "-i", std::string("sine=frequency=440:duration=") + seconds, "-c:v",
                      "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path.string()});
        }
        MakeClip({"-f", "lavfi", "-i", "sine=frequency=440:duration=4", g_clips.audio.string()});

        // Static, so the argument storage handed to wxEntryStart stays valid after SetUp returns.
        static int argc = 1;
        static char name[] = "test_library_player_ui";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        wxTheApp->CallOnInit();
        // Made active here but never run; PumpUntil dispatches its events instead.
        g_loop = new wxGUIEventLoop;
        wxEventLoopBase::SetActive(g_loop);
    }

    void TearDown() override {
        // Gives the server 1 s after SIGTERM; the log thread returns only once its output ends, so
        // it is joined after the stop.
        if (g_pulse) g_pulse->Stop(SIGTERM, std::chrono::milliseconds(1000));
        if (g_pulse_log.joinable()) g_pulse_log.join();
        g_pulse.reset();
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
        // wx is left to the process end: GTK does not come back after cleanup anyway.
    }
};

// Registered during static initialisation, so gtest runs SetUp before the first test.
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const Clips& TestClips() { return g_clips; }

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Each round dispatches native events, wx pending events, idle handlers and posted tasks
    // before checking done(), so a zero timeout still pumps once.
    for (;;) {
        while (g_loop->Pending()) g_loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();  // as a real loop does: windows given to Destroy() go here
        RunPostedTasks();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PumpFor(std::chrono::milliseconds time) {
    // done() never holds, so this always pumps for the whole time.
    PumpUntil([] { return false; }, time);
}

wxWindow* ShowVideoFrame(wxFrame** frame) {
    *frame = new wxFrame(nullptr, wxID_ANY, "player test", wxDefaultPosition, wxSize(400, 320));
    auto* panel = new wxPanel(*frame, wxID_ANY, wxDefaultPosition, wxSize(320, 240));
    panel->SetBackgroundColour(*wxBLACK);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 0, wxALL, 10);
    (*frame)->SetSizer(sizer);
    (*frame)->Show();
    // Waits at most 3 s for the panel to show and ignores the outcome; the caller owns the frame
    // returned through the pointer.
    PumpUntil([&] { return panel->IsShownOnScreen(); }, std::chrono::seconds(3));
    PumpFor(std::chrono::milliseconds(100));
    return panel;
}

}  // namespace vz::test
