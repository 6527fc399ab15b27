#include "app/ui/CMyProjApp.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "app/ui/audio_recorder_window.h"
#include "app/ui/converter_window.h"
#include "common/file_helpers.h"
#include "convert/ui/Page5.h"
#include "library/ui/scroller_movie.h"
#include "platform/main_thread.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "shell/leftovers.h"
#include "shell/startup.h"
#include "shell/ui/Page2.h"

namespace vz {

namespace {
constexpr const char* kInstanceEvent = "MyVeryUniqEvent_762158";
bool g_endedSilently = false;
}  // namespace

CMyProjApp::CMyProjApp() = default;
CMyProjApp::~CMyProjApp() = default;

bool StartEndedSilently() { return g_endedSilently; }

bool CMyProjApp::OnInit() {
    // Worker threads reach the main thread through wx's event queue from now on.
    SetMainThreadPoster([](std::function<void()> task) {
        if (wxTheApp) wxTheApp->CallAfter(std::move(task));
    });

    // The program works in its own folder: "videos.xml", its data folders and the tools it ships
    // are all found relative to it.
    const std::filesystem::path program_folder = GetProgramFolder();
    if (!program_folder.empty() && ::chdir(program_folder.c_str()) != 0) {
        // Stay where we are; the folders below are made under the program folder all the same.
    }

    // 1. Texts for the language.
    m_strLanguage = "EN";
    FillUiTextTable(*this, m_strLanguage);

    // 2. The playlist file, created only when missing.
    EnsurePlaylistFile("videos.xml");

    // 3. The movies are our own windows: registering them is all there is to load.
    RegisterLibraryMovies();
    RegisterCutterMovies();
    RegisterConverterWindow();
    RegisterAudioRecorderWindow();

    // 4. The program's folders.
    if (!program_folder.empty()) CreateProgramFolders(program_folder);

    // 5. Without the settings key the program ends at once, silently.
    if (!SettingsKeyExists()) {
        g_endedSilently = true;
        return false;
    }

    // 6. One copy per user: a second start shows the first copy's window and ends.
    m_guard = std::make_unique<SingleInstanceGuard>(kInstanceEvent);
    const bool first = m_guard->Acquire([] {
        PostToMainThread([] {
            if (Page2* window = Page2::Instance()) window->ShowFromOtherInstance();
        });
    });
    // Without any usable lock folder (said on standard error) the program runs unguarded.
    if (!first && m_guard->HeldByAnother()) {
        m_guard->AskFirstToShow();
        m_guard.reset();
        g_endedSilently = true;
        return false;
    }

    // 7. Leftovers of the last run, and the temporaries of a run killed while it wrote; only
    // now that this copy runs, so that a second copy never removes the first one's.
    if (!program_folder.empty()) {
        ClearLeftovers(program_folder);
        RemoveStaleTemporaries(program_folder, SettingsFilePath().parent_path());
    }

    // 8. The main window; with "/min" only the tray icon shows it.
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i].utf8_str());
    auto* window = new Page2();
    SetTopWindow(window);
    window->OnInitDialog();
    if (HasMinimizedSwitch(args)) {
        // Where there is no tray the window starts minimized, so that it can still be reached.
        if (!window->HasTrayIcon()) {
            window->Iconize(true);
            window->Show();
        }
    } else {
        window->Show();
    }
    return true;
}

int CMyProjApp::OnExit() {
    StopMainThreadPosts();
    m_guard.reset();
    return wxApp::OnExit();
}

}  // namespace vz
