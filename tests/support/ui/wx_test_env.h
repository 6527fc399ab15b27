// wx set-up for window tests: one application object for the whole test binary, started before
// the first test and cleaned up after the last, and helpers that run the event loop. Include it
// from each window test file.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "platform/main_thread.h"

namespace vz::testing_support {

class WxEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("GDK_BACKEND", "x11", 1);
        static int argc = 1;
        static char name[] = "vz_window_test";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        wxTheApp->CallOnInit();
    }
    void TearDown() override {
        StopMainThreadPosts();
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

inline ::testing::Environment* const kWxEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Routes vz::PostToMainThread through wx CallAfter, as the programs do, until the object goes.
class PostsThroughWx {
  public:
    PostsThroughWx();
    ~PostsThroughWx();
    PostsThroughWx(const PostsThroughWx&) = delete;
    PostsThroughWx& operator=(const PostsThroughWx&) = delete;
};

// Runs the event loop for about ms milliseconds.
void Pump(int ms = 50);

// Runs the event loop until done() holds or ms milliseconds have passed; returns done().
bool PumpUntil(const std::function<bool()>& done, int ms = 30000);

// Dispatches events (posted reports, deferred deletions, idle handling) until done() or the time
// limit; returns whether done() held.
bool RunUntil(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace vz::testing_support
