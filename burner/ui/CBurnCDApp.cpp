#include "burner/ui/CBurnCDApp.h"

#include <pthread.h>

#include <csignal>
#include <memory>
#include <thread>

#include "burner/disc_layer_libburn.h"
#include "burner/ui/CBurnCDDlg.h"
#include "platform/main_thread.h"
#include "platform/single_instance.h"

wxIMPLEMENT_APP_NO_MAIN(CBurnCDApp);

CBurnCDApp& theBurnerApp() { return wxGetApp(); }

namespace {

std::unique_ptr<vz::SingleInstanceGuard> g_guard;  // held for the life of the process

sigset_t TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    return set;
}

// SIGTERM closes the dialog as the user would, on the main thread.
void WatchTermination() {
    std::thread([] {
        const sigset_t set = TerminationSignals();
        int signal = 0;
        while (sigwait(&set, &signal) == 0) {
            vz::PostToMainThread([] {
                if (!wxTheApp) return;
                if (theBurnerApp().Dialog()) {
                    theBurnerApp().Dialog()->Close();
                } else {
                    wxTheApp->ExitMainLoop();
                }
            });
        }
    }).detach();  // waits for the signal as long as the process lives
}

}  // namespace

void CBurnCDApp::HoldTerminationSignal() {
    const sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool CBurnCDApp::IsFirstBurnerInstance() {
    g_guard = std::make_unique<vz::SingleInstanceGuard>("RivovudevurAZ");
    const bool first = g_guard->Acquire([] {
        vz::PostToMainThread([] {
            if (wxTheApp) theBurnerApp().ShowDialog();
        });
    });
    // Without any usable lock folder (said on standard error) Burner runs unguarded.
    if (!first && !g_guard->HeldByAnother()) return true;
    if (!first) {
        g_guard->AskFirstToShow();
        g_guard.reset();
    }
    return first;
}

bool CBurnCDApp::OnInit() {
    vz::SetMainThreadPoster([](std::function<void()> task) {
        if (wxTheApp) wxTheApp->CallAfter(std::move(task));
    });
    vz::RunPostedTasks();  // a show request that came before the poster
    WatchTermination();

    m_dialog = new CBurnCDDlg(nullptr, vz::LibburnDiscLayer());
    if (!m_dialog->OnInitDialog()) {
        // The reason was shown; end the way a closed dialog ends.
        m_dialog->Destroy();
        m_dialog = nullptr;
        CallAfter([this] { ExitMainLoop(); });
        return true;
    }
    m_dialog->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == m_dialog) m_dialog = nullptr;
        event.Skip();
    });
    SetTopWindow(m_dialog);
    m_dialog->Show();
    return true;
}

int CBurnCDApp::OnExit() {
    vz::StopMainThreadPosts();
    return wxApp::OnExit();
}

void CBurnCDApp::ShowDialog() {
    if (!m_dialog) return;
    m_dialog->Iconize(false);  // restore
    m_dialog->Show();
    m_dialog->Raise();
}
