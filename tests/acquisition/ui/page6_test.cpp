// The audio recorder window under Xvfb against a private PulseAudio server with two null outputs:
// its device list, a recording of two devices until Stop, the messages without devices or
// ticks, a recording that ends by itself when the server goes, and a close (close box or Esc)
// while it records.
#include "acquisition/ui/Page6.h"

#include <signal.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <thread>

#include "common/media_tools.h"
#include "common/texts/ui_texts.h"
#include "platform/main_thread.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Pump;
using testing_support::PumpUntil;

void Click(wxButton* button) {
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->ProcessWindowEvent(e);
}

class Page6Test : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMainThreadPoster(
            [](std::function<void()> task) { wxTheApp->CallAfter(std::move(task)); });
        records_ = dir_.path() / "TempRecords";
        fs::create_directories(records_);
        runtime_ = dir_.path() / "runtime";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        // The server and every ffmpeg started from here meet in this folder.
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::setenv("HOME", runtime_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (runtime_ / "config").c_str(), 1);
        ::unsetenv("PULSE_SERVER");
    }
    void TearDown() override {
        if (window_) window_->Destroy();
        Pump();
        StopServer();
        SetMainThreadPoster(nullptr);
        RunPostedTasks();
        ::unsetenv("PULSE_SERVER");
    }

    void StartServer() {
        server_ = ChildProcess::Start(ProcessSpec{
            {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm",
             "--use-pid-file=no", "-L", "module-null-sink sink_name=vz_first", "-L",
             "module-null-sink sink_name=vz_second", "-L", "module-native-protocol-unix"},
            {},
            {}});
        ASSERT_TRUE(server_) << "pulseaudio is not installed";
        server_reader_ =
            std::thread([s = server_.get()] { s->ReadOutput([](std::string_view) {}); });
        for (int i = 0; i < 200 && !fs::exists(runtime_ / "pulse" / "native"); ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(fs::exists(runtime_ / "pulse" / "native")) << "pulseaudio did not start";
    }
    void StopServer() {
        if (server_) server_->Stop(SIGTERM, 5s);
        if (server_reader_.joinable()) server_reader_.join();
        server_.reset();
    }

    Page6* Open() {
        window_ = new Page6(nullptr, records_, {});
        window_->SetMessageBox(
            [this](wxWindow*, const std::string& text) { messages_.push_back(text); });
        window_->Show();
        EXPECT_TRUE(PumpUntil([this] { return window_->DevicesListed(); }));
        return window_;
    }
    std::string Title() const { return std::string(window_->GetTitle().utf8_str()); }
    std::string ButtonText() const {
        return std::string(window_->RecordButton()->GetLabel().utf8_str());
    }
    std::vector<fs::path> Recordings() const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(records_)) files.push_back(e.path());
        return files;
    }
    static std::string Duration(const fs::path& file) {
        return ParseProbeOutput(RunMediaTool(ProbeCommand(file), 20s)).duration;
    }

    vz::testing::TempDir dir_;
    fs::path records_, runtime_;
    std::unique_ptr<ChildProcess> server_;
    std::thread server_reader_;
    Page6* window_ = nullptr;
    std::vector<std::string> messages_;
};

TEST_F(Page6Test, ListsTheDevicesAndRecordsTwoUntilStop) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Page6* w = Open();
    const UiTextTable& texts = Texts();
    EXPECT_EQ(Title(), texts.m_strAudioRecorderCaption);
    EXPECT_EQ(ButtonText(), texts.m_strStartRecording);
    EXPECT_EQ(w->FormatBox()->GetStringSelection(), "MP3");
    wxListCtrl* list = w->DeviceList();
    ASSERT_EQ(list->GetItemCount(), 2);
    // ffmpeg lists vz_first's monitor first; the list shows it last. The descriptions show.
    EXPECT_EQ(w->DeviceName(0), "vz_second.monitor");
    EXPECT_EQ(w->DeviceName(1), "vz_first.monitor");
    EXPECT_EQ(list->GetItemText(0), "Monitor of Null Output");
    // The default output's monitor is ticked.
    std::string default_sink;
    for (const AudioSource& s : ParseAudioSources(RunMediaTool(ListAudioSinksCommand(), 20s)))
        if (s.is_default) default_sink = s.name;
    ASSERT_FALSE(default_sink.empty());
    for (long row = 0; row < 2; ++row)
        EXPECT_EQ(list->IsItemChecked(row), w->DeviceName(row) == default_sink + ".monitor");

    list->CheckItem(0, true);
    list->CheckItem(1, true);
    w->FormatBox()->SetSelection(1);
    Click(w->RecordButton());
    ASSERT_TRUE(w->IsRecording());
    EXPECT_EQ(ButtonText(), texts.m_strStop);
    EXPECT_EQ(Title().rfind("REC..00:0", 0), 0u);
    ASSERT_TRUE(PumpUntil([this] { return Title() == "REC..00:02"; }));
    if (const char* shot = std::getenv("VZ_PAGE6_SCREENSHOT")) {
        Pump(200);
        wxExecute(wxString::Format("import -window root %s", shot), wxEXEC_SYNC);
    }
    Click(w->RecordButton());
    ASSERT_TRUE(PumpUntil([&] { return !w->IsRecording(); }));
    EXPECT_EQ(Title(), texts.m_strAudioRecorderCaption);
    EXPECT_EQ(ButtonText(), texts.m_strStartRecording);
    EXPECT_TRUE(w->RecordButton()->IsEnabled());
    EXPECT_TRUE(messages_.empty());

    const auto files = Recordings();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".wav");
    EXPECT_NE(Duration(files[0]), "n/a");
}

TEST_F(Page6Test, WithoutDevicesOrTicksStartOnlyExplains) {
    // No sound server: no devices.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/vz-no-server", 1);
    Page6* w = Open();
    EXPECT_EQ(w->DeviceList()->GetItemCount(), 0);
    Click(w->RecordButton());
    EXPECT_FALSE(w->IsRecording());
    EXPECT_EQ(messages_, std::vector<std::string>{Texts().m_strNoAudioDevices});
    w->Destroy();
    window_ = nullptr;
    Pump();

    ::unsetenv("PULSE_SERVER");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    messages_.clear();
    w = Open();
    ASSERT_EQ(w->DeviceList()->GetItemCount(), 2);
    for (long row = 0; row < 2; ++row) w->DeviceList()->CheckItem(row, false);
    Click(w->RecordButton());
    EXPECT_FALSE(w->IsRecording());
    EXPECT_EQ(messages_, std::vector<std::string>{Texts().m_strSelectDevice});
    EXPECT_TRUE(Recordings().empty());
}

TEST_F(Page6Test, ARecordingThatEndsByItselfReturnsTheWindowToIdleAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    Page6* w = Open();
    ASSERT_EQ(w->DeviceList()->GetItemCount(), 2);
    Click(w->RecordButton());
    ASSERT_TRUE(w->IsRecording());
    ASSERT_TRUE(PumpUntil([this] { return Title() == "REC..00:01"; }));
    StopServer();  // the devices go away under ffmpeg
    ASSERT_TRUE(PumpUntil([&] { return !w->IsRecording(); }));
    EXPECT_EQ(Title(), Texts().m_strAudioRecorderCaption);
    EXPECT_EQ(ButtonText(), Texts().m_strStartRecording);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind(Texts().m_strRecordingEnded, 0), 0u) << messages_[0];
}

// Closing while recording, by the close box or by Esc, stops ffmpeg and keeps a whole file.
TEST_F(Page6Test, ClosingWhileRecordingFinishesTheFileFirst) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    for (const bool by_esc : {false, true}) {
        SCOPED_TRACE(by_esc ? "Esc" : "close box");
        Page6* w = Open();
        Click(w->RecordButton());
        ASSERT_TRUE(w->IsRecording());
        ASSERT_TRUE(PumpUntil([this] { return Title() == "REC..00:01"; }));
        const pid_t ffmpeg = w->Recording()->Pid();
        if (by_esc) {
            wxWeakRef<Page6> open(w);
            // A real key press through the X server, to the control of the window that has the
            // focus.
            wxUIActionSimulator sim;
            sim.MouseMove(w->GetScreenRect().GetPosition() + wxPoint(5, 5));
            Pump(50);
            sim.Char(WXK_ESCAPE);
            ASSERT_TRUE(PumpUntil([&] { return !open; }, 10000)) << "the window stayed open";
        } else {
            w->Close(true);  // returns once ffmpeg has ended and been reaped
        }
        window_ = nullptr;
        EXPECT_NE(::kill(ffmpeg, 0), 0);
        Pump(300);  // reports on their way find no window
        const auto files = Recordings();
        ASSERT_EQ(files.size(), by_esc ? 2u : 1u);
        for (const auto& file : files) {
            EXPECT_EQ(file.extension(), ".mp3");
            EXPECT_NE(Duration(file), "n/a") << file;
        }
    }
    EXPECT_TRUE(RunningStartedProcesses().empty() ||
                RunningStartedProcesses() == std::vector<std::string>{"pulseaudio"});
}

}  // namespace
}  // namespace vz
