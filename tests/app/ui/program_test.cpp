// The program as a user starts it: its own X display with a window manager, a fresh home, settings
// folder and program folder per test, the real program file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "common/deletion_mark.h"
#include "platform/file_properties.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "shell/leftovers.h"
#include "shell/main_layout.h"
#include "shell/startup.h"
#include "shell/window_placement.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui/x_server.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Vezudidirez - program to Record & Convert";

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string Tool(const std::vector<std::string>& argv) {
    ProcessSpec spec;
    spec.argv = argv;
    return RunProcess(spec, 10s).output;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// One X server and window manager for the whole binary, so that no other test's windows or key
// presses meet ours.
class Display {
  public:
    static Display& Get() {
        static Display display;
        return display;
    }
    bool ok() const { return !name_.empty(); }

  private:
    Display() : server_("1600x1200"), name_(server_.Name()) {
        if (name_.empty()) return;
        ::setenv("DISPLAY", name_.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ProcessSpec wm;
        wm.argv = {"openbox", "--sm-disable"};
        wm_ = ChildProcess::Start(wm);
        std::this_thread::sleep_for(500ms);
    }
    // At exit: the window manager, then the server.
    ~Display() {
        if (wm_) wm_->Stop(SIGTERM, 2000ms);
    }
    testing_support::XServer server_;
    std::string name_;
    std::unique_ptr<ChildProcess> wm_;
};

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Display::Get().ok()) GTEST_SKIP() << "no X server";
        for (const char* d : {"home", "config", "runtime", "prog"})
            fs::create_directories(dir_ / d);
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
        program_ = dir_ / "prog" / "Vezudidirez";
        fs::copy_file(VZ_PROGRAM_PATH, program_);
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
        SetSettingsFilePath(dir_ / "config" / "Vezudidirez" / "settings");
    }
    void TearDown() override {
        // Stopping a program also ends its reader, so no thread outlives the process it reads.
        for (auto& p : running_)
            if (p) p->Stop(SIGTERM, 2000ms);
        for (std::thread& reader : readers_) reader.join();
        readers_.clear();
        running_.clear();
        SetSettingsFilePath({});
    }

    void Install() {
        auto values = InstallerSettingsValues();
        // The first start probes connectivity: keep it on this machine (a port nobody serves).
        values.emplace_back("pingurl", "http://127.0.0.1:9/");
        ASSERT_TRUE(CreateSettingsKey(values));
    }

    ChildProcess* Start(std::vector<std::string> args = {}) {
        ProcessSpec spec;
        spec.argv = {program_.string()};
        spec.argv.insert(spec.argv.end(), args.begin(), args.end());
        running_.push_back(ChildProcess::Start(spec));
        ChildProcess* p = running_.back().get();
        // Keep the pipe drained so that the program never blocks on its own output.
        if (p) readers_.emplace_back([p] { p->ReadOutput([](std::string_view) {}); });
        return p;
    }

    // Windows of the process with exactly the title; only visible (mapped) ones when asked.
    std::vector<std::string> Windows(pid_t pid, bool visible_only = false) {
        std::vector<std::string> argv = {"xdotool", "search", "--all"};
        if (visible_only) argv.push_back("--onlyvisible");
        argv.insert(argv.end(), {"--pid", std::to_string(pid), "--name",
                                 "^Vezudidirez - program to Record & Convert$"});
        std::istringstream out(Tool(argv));
        std::vector<std::string> ids;
        for (std::string id; std::getline(out, id);)
            if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos)
                ids.push_back(id);
        return ids;
    }
    std::string WaitForWindow(pid_t pid) {
        std::string id;
        WaitFor([&] {
            auto ids = Windows(pid, true);
            if (ids.empty()) return false;
            id = ids.front();
            return true;
        });
        return id;
    }
    // True once the window manager has framed the window.
    bool WaitForFrame(const std::string& id) {
        return WaitFor([&] {
            return Tool({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}).find(" = ") !=
                   std::string::npos;
        });
    }
    std::optional<int> ExitCode(ChildProcess* p, std::chrono::milliseconds limit) {
        if (!WaitFor([&] { return !Alive(p->Pid()); }, limit)) return std::nullopt;
        return p->Wait();
    }
    static bool Alive(pid_t pid) {
        // A process that ended but is not reaped yet is a zombie: not alive.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
    }
    int ClientWidth(const std::string& id) {
        const std::string geometry = Tool({"xdotool", "getwindowgeometry", id});
        const size_t at = geometry.find("Geometry: ");
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + 10);
    }
    int OuterWidth(const std::string& id) {
        const std::string geometry = Tool({"xdotool", "getwindowgeometry", id});
        const size_t at = geometry.find("Geometry: ");
        if (at == std::string::npos) return -1;
        int width = std::atoi(geometry.c_str() + at + 10);
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        const std::string extents = Tool({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
        int left = 0, right = 0;
        const size_t eq = extents.find("= ");
        if (eq != std::string::npos) std::sscanf(extents.c_str() + eq + 2, "%d, %d", &left, &right);
        return width + left + right;
    }
    // Closes the window as a user does (Alt+F4 through the window manager); the exit code, or
    // nullopt when the program kept running.
    std::optional<int> CloseByKey(ChildProcess* p, const std::string& id) {
        Tool({"xdotool", "windowactivate", "--sync", id});
        Tool({"xdotool", "key", "--clearmodifiers", "alt+F4"});
        return ExitCode(p, 15s);
    }
    std::string WindowState(const std::string& id) {
        return Tool({"xprop", "-id", id, "_NET_WM_STATE"});
    }
    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    vz::testing::TempDir dir_;
    fs::path program_;
    std::vector<std::unique_ptr<ChildProcess>> running_;
    std::vector<std::thread> readers_;
};

TEST_F(ProgramTest, WithoutTheSettingsKeyItEndsAtOnceShowingNothing) {
    ChildProcess* p = Start();
    const auto code = ExitCode(p, 10s);
    ASSERT_TRUE(code) << "still running";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(Windows(p->Pid()).empty());
    EXPECT_FALSE(SettingsKeyExists());  // the program never creates the key
    // The steps before the key check ran: the playlist and the folders exist.
    EXPECT_EQ(ReadFile(dir_ / "prog" / "videos.xml"), "<slideshow />");
    for (const char* name : kProgramSubfolders)
        EXPECT_TRUE(fs::is_directory(dir_ / "prog" / name)) << name;
}

TEST_F(ProgramTest, NormalStartShowsTheMainWindowWhichEnterAndEscDoNotClose) {
    Install();
    ChildProcess* p = Start();
    const std::string id = WaitForWindow(p->Pid());
    ASSERT_FALSE(id.empty()) << "no window titled " << kTitle;
    EXPECT_EQ(Trim(Tool({"xdotool", "getwindowname", id})), kTitle);
    // The window is 888 wide. Whether that counts the frame depends on when the window manager
    // tells GTK its frame size, which varies with how long start-up takes.
    const int outer = OuterWidth(id), frame = outer - ClientWidth(id);
    EXPECT_TRUE(outer == 888 || outer == 888 + frame) << outer << " with a frame of " << frame;
    EXPECT_EQ(ReadSetting("firstrun"), "false");

    Tool({"xdotool", "windowactivate", "--sync", id});
    Tool({"xdotool", "key", "--clearmodifiers", "Return"});
    Tool({"xdotool", "key", "--clearmodifiers", "Escape"});
    Tool({"xdotool", "key", "--clearmodifiers", "KP_Enter"});
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(Alive(p->Pid()));
    EXPECT_EQ(Windows(p->Pid(), true).size(), 1u);

    // Closing through the window manager ends the program and stores the placement.
    Tool({"xdotool", "windowactivate", "--sync", id});
    Tool({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    const auto code = ExitCode(p, 15s);
    ASSERT_TRUE(code) << "the window did not close";
    EXPECT_EQ(*code, 0);
    const std::string window = ReadSetting("window");
    EXPECT_TRUE(window.rfind("888x", 0) == 0 ||
                window.rfind(std::to_string(888 + frame) + "x", 0) == 0)
        << window;
}

TEST_F(ProgramTest, SecondStartRaisesTheFirstAndEnds) {
    Install();
    ChildProcess* first = Start();
    const std::string id = WaitForWindow(first->Pid());
    ASSERT_FALSE(id.empty());
    Tool({"xdotool", "windowminimize", "--sync", id});
    ASSERT_TRUE(WaitFor(
        [&] { return WindowState(id).find("_NET_WM_STATE_HIDDEN") != std::string::npos; }, 5s));

    ChildProcess* second = Start();
    const auto code = ExitCode(second, 10s);
    ASSERT_TRUE(code) << "the second copy kept running";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(Windows(second->Pid()).empty());
    // The first copy is back on screen.
    EXPECT_TRUE(WaitFor(
        [&] { return WindowState(id).find("_NET_WM_STATE_HIDDEN") == std::string::npos; }, 5s))
        << WindowState(id);
    EXPECT_TRUE(Alive(first->Pid()));
}

TEST_F(ProgramTest, MinimizedStartWithoutATrayLeavesTheWindowReachable) {
    Install();
    ChildProcess* p = Start({"/min"});
    std::string id;
    ASSERT_TRUE(WaitFor([&] {
        auto ids = Windows(p->Pid());
        if (ids.empty()) return false;
        id = ids.front();
        return WindowState(id).find("_NET_WM_STATE_HIDDEN") != std::string::npos;
    })) << "expected a minimized window";
    // A path argument that merely contains "/min" starts normally.
    p->Stop(SIGTERM);
    p->Wait();
    ChildProcess* q = Start({"/home/user/minutes"});
    const std::string shown = WaitForWindow(q->Pid());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(WindowState(shown).find("_NET_WM_STATE_HIDDEN"), std::string::npos);
}

TEST_F(ProgramTest, MinimizedStartStaysMinimizedWhenTheLibraryHasAClip) {
    Install();
    const fs::path videos = dir_ / "prog" / "Videos";
    fs::create_directories(videos);
    ProcessSpec make;
    make.argv = {"ffmpeg",   "-nostdin", "-v", "error",
                 "-f",       "lavfi",    "-i", "testsrc2=duration=2:size=160x120:rate=10",
                 "-pix_fmt", "yuv420p",  "-y", (videos / "clip.mp4").string()};
    ASSERT_EQ(RunProcess(make, 60s).exit_status, 0);

    ChildProcess* p = Start({"/min"});
    std::string id;
    ASSERT_TRUE(WaitFor([&] {
        auto ids = Windows(p->Pid());
        if (ids.empty()) return false;
        id = ids.front();
        return WindowState(id).find("_NET_WM_STATE_HIDDEN") != std::string::npos;
    })) << "expected a minimized window";
    // The library's first fill makes the clip's pictures, then lists, selects, focuses and
    // previews its row; the window stays minimized through it.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(dir_ / "prog" / "32x32" / "clip.bmp"); }, 60s));
    EXPECT_FALSE(WaitFor(
        [&] { return WindowState(id).find("_NET_WM_STATE_HIDDEN") == std::string::npos; }, 8s))
        << "the minimized window came back: " << WindowState(id);
    EXPECT_TRUE(Alive(p->Pid()));
}

TEST_F(ProgramTest, StartClearsLeftoversAndKeepsWhatIsInUseOrOwned) {
    Install();
    const fs::path prog = dir_ / "prog";
    CreateProgramFolders(prog);
    auto write = [](const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    };
    write(prog / "videos.xml", "<slideshow><photo video=\"Videos/1.mp4\"/></slideshow>");
    write(prog / "Temp" / "100_1", "part");
    write(prog / "Temp" / "100_2", "part in use");
    write(prog / "TempRecords" / "rec.mkv", "rec");
    write(prog / "Screens" / "100.bmp", "bmp");
    write(prog / "Videos" / "1.mp4", "video");
    write(prog / "Videos" / "2.mp4", "video");
    write(prog / "Videos" / "3.mp4", "video");
    const bool attributes = vz::testing::KeepsUserAttributes(prog / "Videos");
    if (attributes) {
        ASSERT_TRUE(MarkFileForDeletion(prog / "Videos" / "2.mp4"));
        ASSERT_TRUE(WriteFileProperty(prog / "Videos" / "3.mp4", "title", "inordertodelete"));
    }
    ProcessSpec holder_spec;
    holder_spec.argv = {"sh", "-c", "exec 3<\"$0\"; exec sleep 60",
                        (prog / "Temp" / "100_2").string()};
    auto holder = ChildProcess::Start(holder_spec);
    ASSERT_TRUE(holder);
    // Until the shell has run, descriptor 3 of the starting process may be another file.
    const fs::path held_fd = "/proc/" + std::to_string(holder->Pid()) + "/fd/3";
    ASSERT_TRUE(WaitFor(
        [&] {
            std::error_code ec;
            return fs::read_symlink(held_fd, ec) == prog / "Temp" / "100_2";
        },
        30s));

    ChildProcess* p = Start();
    ASSERT_FALSE(WaitForWindow(p->Pid()).empty());
    EXPECT_FALSE(fs::exists(prog / "Temp" / "100_1"));
    EXPECT_TRUE(fs::exists(prog / "Temp" / "100_2"));
    EXPECT_TRUE(fs::exists(prog / "TempRecords" / "rec.mkv"));  // not imported: it stays
    EXPECT_FALSE(fs::exists(prog / "Screens" / "100.bmp"));
    EXPECT_TRUE(fs::exists(prog / "Videos" / "1.mp4"));
    if (attributes) {
        EXPECT_FALSE(fs::exists(prog / "Videos" / "2.mp4"));
        EXPECT_TRUE(fs::exists(prog / "Videos" / "3.mp4"));
    }
    EXPECT_EQ(ReadFile(prog / "videos.xml"),
              "<slideshow><photo video=\"Videos/1.mp4\"/></slideshow>");
    holder->Stop(SIGTERM);
}

TEST_F(ProgramTest, StartRemovesTheTemporariesOfAKilledRunButASecondCopyLeavesThemAlone) {
    Install();
    const fs::path prog = dir_ / "prog";
    CreateProgramFolders(prog);
    // As the settings store, the playlist and profile writers and a copy into the library name
    // them.
    const std::vector<fs::path> temporaries = {
        dir_ / "config" / "Vezudidirez" / ".settings.k1Lm9Z", prog / "videos.xml.Qw3rTy",
        prog / "profiles.xml.Zx9Yw8", prog / "Videos" / ".vzcopy-A1b2C3"};
    auto all_there = [&] {
        return std::all_of(temporaries.begin(), temporaries.end(),
                           [](const fs::path& p) { return fs::exists(p); });
    };
    ChildProcess* first = Start();
    ASSERT_FALSE(WaitForWindow(first->Pid()).empty());
    // The first copy writes these now: a second start must not take them away.
    for (const fs::path& p : temporaries) std::ofstream(p, std::ios::binary) << "being written";
    ChildProcess* second = Start();
    const auto code = ExitCode(second, 10s);
    ASSERT_TRUE(code) << "the second copy kept running";
    EXPECT_TRUE(all_there());

    // The first copy is killed before it renames them: the next start clears them away.
    ::kill(first->Pid(), SIGKILL);
    first->Wait();
    ChildProcess* next = Start();
    ASSERT_FALSE(WaitForWindow(next->Pid()).empty());
    for (const fs::path& p : temporaries) EXPECT_FALSE(fs::exists(p)) << p;
}

TEST_F(ProgramTest, CloseThenStartKeepsThePlacement) {
    Install();
    // The first start stores where the default placement put the window; every later start and
    // close keeps exactly that, and a stored placement of its own as well.
    for (const std::string& stored : {std::string("NotSet"), std::string("888x900:100;50")}) {
        SCOPED_TRACE(stored);
        WriteSetting("window", stored);
        std::string first;
        for (int round = 0; round < 3; ++round) {
            ChildProcess* p = Start();
            const std::string id = WaitForWindow(p->Pid());
            ASSERT_FALSE(id.empty());
            ASSERT_TRUE(WaitForFrame(id));
            ASSERT_EQ(CloseByKey(p, id), 0) << "round " << round;
            const std::string window = ReadSetting("window");
            if (round == 0)
                first = window;
            else
                EXPECT_EQ(window, first) << "round " << round;
        }
        if (stored != "NotSet") {
            EXPECT_EQ(first, stored);
        }
    }
}

TEST_F(ProgramTest, AWindowShrunkToItsSmallestStaysSmallWhereItWas) {
    Install();
    WriteSetting("window", "888x900:100;50");
    std::string kept;
    for (int round = 0; round < 3; ++round) {
        ChildProcess* p = Start();
        const std::string id = WaitForWindow(p->Pid());
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(WaitForFrame(id));
        // The window manager holds the window at its least height, title bar included.
        if (round == 0) Tool({"xdotool", "windowsize", "--sync", id, "888", "100"});
        ASSERT_EQ(CloseByKey(p, id), 0) << "round " << round;
        const std::string window = ReadSetting("window");
        const auto placement = ParseWindowPlacement(window);
        // Smaller than the frame's least height is still a size to restore, not the default;
        // the window opens at its least size at most a title bar taller, then stays.
        ASSERT_TRUE(placement) << window;
        EXPECT_LE(placement->height, kMainWindowMinHeight) << "round " << round;
        EXPECT_EQ(placement->left, 100);
        EXPECT_EQ(placement->top, 50);
        if (round == 1) kept = window;
        if (round == 2) {
            EXPECT_EQ(window, kept);
        }
    }
}

TEST_F(ProgramTest, CloseImportsARecordingThatEndedJustBefore) {
    // A recording finished a moment before the user closes the program: the monitor has not
    // imported it yet, so the close imports it.
    Install();
    ChildProcess* p = Start();
    const std::string id = WaitForWindow(p->Pid());
    ASSERT_FALSE(id.empty());
    const fs::path prog = program_.parent_path();
    const fs::path made = dir_ / "made.mp3";
    ProcessResult r = RunProcess({{"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                   "sine=duration=2", "-c:a", "libmp3lame", "-y", made.string()}});
    ASSERT_EQ(r.exit_status, 0) << r.output;
    fs::rename(made, prog / "TempRecords" / "1700000000.mp3");
    ASSERT_EQ(CloseByKey(p, id), 0);

    std::vector<fs::path> imported;
    for (const auto& e : fs::directory_iterator(prog / "Videos"))
        if (e.path().extension() == ".mp3") imported.push_back(e.path());
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(ReadFileProperty(imported[0], "title").rfind("Audio Record ", 0), 0u);
    EXPECT_GT(fs::file_size(imported[0]), 1000u);
}

TEST_F(ProgramTest, StartImportsLeftoverRecordingsAlsoAfterAKilledImport) {
    // A recording whose import was killed with the program, and one that cannot be imported:
    // the next start imports the first and leaves the second where it is.
    Install();
    const fs::path prog = program_.parent_path();
    CreateProgramFolders(prog);
    const fs::path good = prog / "TempRecords" / "1700000000.avi";
    const fs::path broken = prog / "TempRecords" / "1700000001.avi";
    // Five minutes of sound, which the import encodes anew: seconds in which to kill it.
    const ProcessResult made = RunProcess(
        {{"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
          "testsrc=duration=300:size=64x48:rate=1", "-f", "lavfi", "-i", "sine=duration=300",
          "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-y", good.string()}},
        60s);
    ASSERT_EQ(made.exit_status, 0) << made.output;
    std::ofstream(broken, std::ios::binary) << "not a recording";
    auto files = [](const fs::path& folder, const std::string& start, const std::string& end) {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(start) && name.ends_with(end)) found.push_back(e.path());
        }
        return found;
    };
    auto copies = [&] { return files(prog / "Temp", "record_", ".mp4"); };
    auto library = [&] { return files(prog / "Videos", "", ".mp4"); };

    ChildProcess* p = Start();
    ASSERT_TRUE(WaitFor([&] { return !copies().empty(); }, 60s)) << "no import started";
    ASSERT_TRUE(library().empty()) << "the import ended before the kill";
    ::kill(p->Pid(), SIGKILL);
    p->Wait();
    EXPECT_TRUE(fs::exists(good));
    // The killed run's ffmpeg ends by itself; what it wrote is a leftover of Temp.
    const fs::path stale = copies().front();
    ASSERT_TRUE(WaitFor([&] { return !IsFileInUse(stale); }, 60s));

    ChildProcess* q = Start();
    const std::string id = WaitForWindow(q->Pid());
    ASSERT_FALSE(id.empty());
    EXPECT_FALSE(fs::exists(stale));
    ASSERT_TRUE(WaitFor([&] { return library().size() == 1 && !fs::exists(good); }, 90s));
    EXPECT_EQ(ReadFileProperty(library()[0], "title").rfind("Video Record ", 0), 0u);
    EXPECT_TRUE(copies().empty());
    // Given up after a few passes, it stays where it was.
    EXPECT_FALSE(WaitFor([&] { return !fs::exists(broken); }, 8s));
    ASSERT_EQ(CloseByKey(q, id), 0);
    EXPECT_EQ(library().size(), 1u);
    EXPECT_TRUE(fs::exists(broken));
}

}  // namespace
}  // namespace vz
