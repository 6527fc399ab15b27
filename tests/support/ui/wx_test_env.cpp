/*
 * Implements the event-loop helpers: PostsThroughWx routes main-thread posts into wx CallAfter for
 * its lifetime, Pump and PumpUntil repeatedly process pending events and yield, and RunUntil
 * dispatches through a loop it activates itself.
 */
#include "tests/support/ui/wx_test_env.h"

#include <wx/evtloop.h>
#include <wx/utils.h>

#include <thread>

namespace vz::testing_support {

PostsThroughWx::PostsThroughWx() {
    SetMainThreadPoster([](std::function<void()> task) {
        // Tasks posted when no application object exists are dropped.
        if (wxTheApp) wxTheApp->CallAfter(std::move(task));
    });
}

PostsThroughWx::~PostsThroughWx() { SetMainThreadPoster(nullptr); }

void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // do-while gives at least one pass, even for ms of zero.
    do {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) Pump(10);
    // done() is checked again, so a condition met during the last Pump still counts.
    return done();
}

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    wxEventLoop loop;
    // The activator makes this loop the active one until the function returns.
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

}  // namespace vz::testing_support
