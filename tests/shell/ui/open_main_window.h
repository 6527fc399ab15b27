// The main window as the window tests start it: settings as an installer writes them, tasks for
// the main thread run by wx, the window set up and shown, its first library refill finished.
#pragma once

#include <wx/app.h>

#include <filesystem>

#include "library/library_refresh.h"
#include "platform/main_thread.h"
#include "platform/settings_store.h"
#include "shell/startup.h"
#include "shell/ui/Page2.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz::testing {

// The settings file lives at `settings`; nullptr when it cannot be written.
inline Page2* OpenMainWindow(const std::filesystem::path& settings) {
    SetSettingsFilePath(settings);
    if (!CreateSettingsKey(InstallerSettingsValues())) return nullptr;
    SetMainThreadPoster([](std::function<void()> task) { wxTheApp->CallAfter(std::move(task)); });
    auto* window = new Page2();
    window->OnInitDialog();
    window->Show();
    WaitForLibraryRefreshes();
    testing_support::Pump(100);
    return window;
}

}  // namespace vz::testing
