// wx set-up for window tests: one application object for the whole test binary, started before
// the first test and cleaned up after the last. Include it from each window test file.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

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
    void TearDown() override { wxEntryCleanup(); }
};

inline ::testing::Environment* const kWxEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Runs the event loop for about ms milliseconds.
inline void Pump(int ms = 50) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// Runs the event loop until done() holds or ms milliseconds have passed; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) Pump(10);
    return done();
}

}  // namespace vz::testing_support
