// The message that the converter and the audio recorder cannot be open together, under a real
// window manager: it opens above the tool window that the request raised, so that it can be
// answered, and the tool window is usable again after it.
#include <wx/dialog.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "common/texts/ui_texts.h"
#include "platform/process.h"
#include "shell/ui/Page2.h"
#include "tests/shell/ui/open_main_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

using namespace std::chrono_literals;
using testing_support::Pump;
using testing_support::PumpUntil;

std::string Tool(const std::vector<std::string>& argv) {
    return RunProcess(ProcessSpec{argv, {}, {}}, 10s).output;
}

struct ClientWindow {
    std::string id;
    std::string name;
    bool dialog = false;
};

// The windows that the window manager manages, from the bottom of the stack to its top.
std::vector<ClientWindow> Stacking() {
    std::vector<ClientWindow> windows;
    const std::string list = Tool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    const size_t hash = list.find('#');
    if (hash == std::string::npos) return windows;
    std::istringstream ids(list.substr(hash + 1));
    for (std::string id; std::getline(ids, id, ',');) {
        id.erase(std::remove_if(id.begin(), id.end(), ::isspace), id.end());
        const std::string props = Tool({"xprop", "-id", id, "_NET_WM_NAME", "_NET_WM_WINDOW_TYPE"});
        ClientWindow w{id, "", props.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos};
        const size_t open = props.find("= \"");
        if (open != std::string::npos) {
            const size_t close = props.find('"', open + 3);
            w.name = props.substr(open + 3, close - open - 3);
        }
        windows.push_back(w);
    }
    return windows;
}

class ToolWindowMessageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wm_ = ChildProcess::Start(ProcessSpec{{"openbox", "--sm-disable"}, {}, {}});
        if (!wm_) GTEST_SKIP() << "no openbox";
        wm_reader_ = std::thread([wm = wm_.get()] { wm->ReadOutput([](std::string_view) {}); });
        // The window manager is up once it names itself on the root window.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") ==
                   std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        window_ = testing::OpenMainWindow(dir_.path() / "settings");
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (window_) window_->Destroy();
        WaitForLibraryRefreshes();
        Pump();
        SetAudioRecorderWindowFactory(nullptr);
        SetConverterWindowFactory(nullptr);
        SetMainThreadPoster(nullptr);
        RunPostedTasks();
        SetSettingsFilePath({});
        if (wm_) wm_->Stop(SIGTERM, 5s);
        if (wm_reader_.joinable()) wm_reader_.join();
    }

    vz::testing::TempDir dir_;
    std::unique_ptr<ChildProcess> wm_;
    std::thread wm_reader_;
    Page2* window_ = nullptr;
};

TEST_F(ToolWindowMessageTest, TheMessageStaysAboveTheRaisedRecorder) {
    wxWindow* recorder = nullptr;
    SetAudioRecorderWindowFactory([&](wxWindow* parent) {
        return recorder =
                   new wxDialog(parent, wxID_ANY, "recorder", wxDefaultPosition, wxSize(400, 200));
    });
    window_->OpenAudioRecorder();
    ASSERT_NE(recorder, nullptr);
    const auto is_recorder = [](const ClientWindow& w) { return w.name == "recorder"; };
    ASSERT_TRUE(PumpUntil([&] {
        const auto windows = Stacking();
        return std::any_of(windows.begin(), windows.end(), is_recorder);
    }));
    const std::string title = Texts().m_strAppTitle;
    const auto is_message = [&](const ClientWindow& w) { return w.dialog && w.name == title; };

    // While the message is open the recorder is raised again: by its own late raise, or by a
    // click on it. The message must stay above it, or the recorder, which the message disables,
    // covers the one window that takes clicks.
    for (const char* raise : {"windowraise", "windowactivate"}) {
        SCOPED_TRACE(raise);
        // The user goes back to the main window and asks for the converter.
        window_->Raise();
        Pump(300);
        std::vector<ClientWindow> seen;
        bool answered = false;
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        // The message is modal: this runs inside its loop, and answers it.
        wxTimer look;
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (answered) return;
            const auto windows = Stacking();
            const auto message = std::find_if(windows.begin(), windows.end(), is_message);
            const auto shown = std::find_if(windows.begin(), windows.end(), is_recorder);
            if (message == windows.end() && std::chrono::steady_clock::now() < give_up) return;
            answered = true;
            if (message == windows.end() || shown == windows.end()) return;
            Tool({"xdotool", raise, shown->id});
            std::this_thread::sleep_for(700ms);  // the window manager restacks meanwhile
            seen = Stacking();
            Tool({"xdotool", "windowactivate", "--sync", message->id, "key", "--clearmodifiers",
                  "Return"});
        });
        look.Start(100);
        window_->OpenConverter();
        look.Stop();

        std::string order;
        for (const ClientWindow& w : seen) order += " [" + w.name + (w.dialog ? ", dialog]" : "]");
        const long message_at = std::find_if(seen.begin(), seen.end(), is_message) - seen.begin();
        const long recorder_at = std::find_if(seen.begin(), seen.end(), is_recorder) - seen.begin();
        const long count = static_cast<long>(seen.size());
        ASSERT_LT(message_at, count) << "no message seen:" << order;
        ASSERT_LT(recorder_at, count) << order;
        EXPECT_EQ(message_at, count - 1) << "bottom to top:" << order;
        Pump(100);
        EXPECT_TRUE(recorder->IsEnabled());  // answered, the recorder takes clicks again
    }
}

}  // namespace
}  // namespace vz
