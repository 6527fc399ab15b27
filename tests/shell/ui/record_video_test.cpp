// "Record video" for real: the window hides, our Recorder script records this test's own X
// screen, bringing the window back ends the recorder, which finishes its file, and the monitor
// imports it as the library's top row.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "acquisition/recordings_monitor.h"
#include "common/globals.h"
#include "common/media_tools.h"
#include "common/texts/ui_texts.h"
#include "library/library_refresh.h"
#include "platform/main_thread.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "shell/startup.h"
#include "shell/ui/Page2.h"
#include "tests/shell/ui/open_main_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Pump;
using testing_support::PumpUntil;

class RecordVideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = testing::OpenMainWindow(dir_.path() / "settings");
        ASSERT_NE(window_, nullptr);
        // The program folder of this test, with the Recorder beside the program as installed.
        program_ = dir_.path() / "program";
        for (const char* sub : {"Videos", "Temp", "TempRecords", "FavIcons"})
            fs::create_directories(program_ / sub);
        for (const char* name : {"DefaultVideo", "DefaultAudio"})
            fs::copy_file(fs::path(VZ_TEST_SOURCE_DIR) / "data" / "FavIcons" / name,
                          program_ / "FavIcons" / name);
        fs::copy_file(fs::path(VZ_TEST_SOURCE_DIR) / "data" / "Recorder", program_ / "Recorder");
        std::ofstream(program_ / "videos.xml") << "<slideshow />";
        SetFolderGlobals(program_.string());
        window_->StartRecordingsMonitorThread();  // a monitor of this folder
    }
    void TearDown() override {
        if (window_) window_->Destroy();
        WaitForLibraryRefreshes();
        Pump();
        SetMainThreadPoster(nullptr);
        RunPostedTasks();
        SetSettingsFilePath({});
    }

    std::vector<fs::path> Recordings() {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(program_ / "TempRecords"))
            files.push_back(e.path());
        return files;
    }

    vz::testing::TempDir dir_;
    fs::path program_;
    Page2* window_ = nullptr;
};

TEST_F(RecordVideoTest, BringingTheWindowBackEndsTheRecorderAndImportsItsFile) {
    window_->RecordVideo();
    EXPECT_TRUE(window_->IsHiddenForRecording());
    EXPECT_FALSE(g_bMonitoringEnabled);

    // The recorder makes its file as it starts (ffmpeg keeps what it writes in a buffer until
    // there is more of it: a still screen may leave the file empty for a while).
    ASSERT_TRUE(PumpUntil([&] { return Recordings().size() == 1; }));
    const fs::path recording = Recordings()[0];
    EXPECT_EQ(recording.extension(), ".avi");
    Pump(1500);
    ASSERT_EQ(RunningStartedProcesses(), std::vector<std::string>{"Recorder"});
    EXPECT_TRUE(window_->MediaRowCount() == 0);  // nothing is imported while it is written

    window_->ShowFromTray();
    EXPECT_FALSE(window_->IsHiddenForRecording());
    EXPECT_TRUE(g_bMonitoringEnabled);
    ASSERT_TRUE(PumpUntil([] { return RunningStartedProcesses().empty(); }));

    // The file is whole (ffmpeg wrote its index), and the row arrives within seconds.
    const std::string probe_text = RunMediaTool(ProbeCommand(recording), 20s);
    const ProbeInfo info = ParseProbeOutput(probe_text);
    EXPECT_NE(info.duration, "n/a") << probe_text;
    EXPECT_EQ(info.codec.rfind("h264", 0), 0u) << info.codec;
    ASSERT_TRUE(PumpUntil([&] { return window_->MediaRowCount() == 1; }, 30000));
    const std::string title = window_->MediaCell(0, kColumnTitle);
    EXPECT_EQ(title.rfind(Texts().m_strVideoRecordPrefix, 0), 0u) << title;
    const fs::path imported = window_->MediaCell(0, kColumnPath);
    EXPECT_EQ(imported.parent_path(), program_ / "Videos");
    EXPECT_EQ(imported.extension(), ".mp4");
    const std::string codec = ParseProbeOutput(RunMediaTool(ProbeCommand(imported), 20s)).codec;
    EXPECT_EQ(codec.rfind("h264", 0), 0u) << codec;
    const auto files = window_->Recordings()->Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].State, kRecordHasBeenImported);
}

TEST_F(RecordVideoTest, AnyActivationOfTheHiddenWindowEndsTheRecorderOnce) {
    // A recorder that only waits, so that the window's side is all there is to see.
    fs::remove(program_ / "Recorder");
    vz::testing::WriteFile(program_ / "Recorder", "#!/bin/sh\nexec sleep 60\n");
    fs::permissions(program_ / "Recorder", fs::perms::owner_all);
    window_->RecordVideo();
    ASSERT_TRUE(PumpUntil(
        [] { return RunningStartedProcesses() == std::vector<std::string>{"Recorder"}; }));
    EXPECT_FALSE(g_bMonitoringEnabled);

    // The window comes back by activation (the task bar; a tray click may still hold the button).
    wxActivateEvent activate(wxEVT_ACTIVATE, true, window_->GetId());
    window_->GetEventHandler()->ProcessEvent(activate);
    EXPECT_FALSE(window_->IsHiddenForRecording());
    EXPECT_TRUE(g_bMonitoringEnabled);
    ASSERT_TRUE(PumpUntil([] { return RunningStartedProcesses().empty(); }));
    window_->ShowFromTray();  // nothing more to end
    EXPECT_TRUE(RunningStartedProcesses().empty());
    EXPECT_TRUE(Recordings().empty());
}

}  // namespace
}  // namespace vz
