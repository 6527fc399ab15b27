// wx set up once for a GUI test binary (under Xvfb), with the main-thread poster going through
// CallAfter, and a helper that runs the event loop until a condition holds.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/main_thread.h"

namespace vz::testing {

class WxEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_burner_ui";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display?";
        wxTheApp->CallOnInit();
        vz::SetMainThreadPoster([](std::function<void()> task) {
            if (wxTheApp) wxTheApp->CallAfter(std::move(task));
        });
    }
    void TearDown() override {
        vz::StopMainThreadPosts();
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

// Dispatches events (posted reports, deferred deletions) until done() or the time limit.
inline bool RunUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (loop.Pending()) loop.Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vz::testing
