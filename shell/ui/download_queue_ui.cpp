#include "shell/ui/download_queue_ui.h"

#include <wx/app.h>

#include <functional>

#include "acquisition/download_progress.h"
#include "library/library_refresh.h"
#include "platform/main_thread.h"
#include "shell/ui/Page2.h"

namespace vz {
namespace {

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// The queue row whose column 2 holds the ID, or -1.
long FindQueueRow(const std::string& id) {
    if (!g_listDownloads) return -1;
    const wxString key = Wx(id);
    for (long row = 0; row < g_listDownloads->GetItemCount(); ++row) {
        if (g_listDownloads->GetItemText(row, 2) == key) return row;
    }
    return -1;
}

// Runs f on the main thread with the main window, if there still is one by then.
void OnWindow(std::function<void(Page2&)> f) {
    PostToMainThread([f = std::move(f)] {
        if (Page2* w = Page2::Instance()) f(*w);
    });
}

}  // namespace

void WindowDownloadEvents::SetCaption(const std::string& text) {
    OnWindow([text](Page2& w) { w.SetTitle(Wx(text)); });
}

void WindowDownloadEvents::FlashWindow() {
    OnWindow([](Page2& w) {
        // wxGTK yields to the main loop here, so only while there is one.
        if (wxTheApp && wxTheApp->GetMainLoop()) w.RequestUserAttention(wxUSER_ATTENTION_INFO);
    });
}

void WindowDownloadEvents::ShowTrayBalloon(const std::string& text) {
    OnWindow([text](Page2& w) { w.ShowTrayBalloon(text); });
}

void WindowDownloadEvents::AddQueueRow(const std::string& id, const std::string& url) {
    OnWindow([id, url](Page2& w) {
        if (!g_listDownloads) return;
        w.ShowDownloadsPanel(true);
        long row = g_listDownloads->InsertItem(0, Wx(url));
        if (row < 0) return;
        g_listDownloads->SetItem(row, 1, "0%");
        g_listDownloads->SetItem(row, 2, Wx(id));
    });
}

void WindowDownloadEvents::SetQueueRowTitle(const std::string& id, const std::string& title) {
    OnWindow([id, title](Page2&) {
        long row = FindQueueRow(id);
        if (row >= 0) g_listDownloads->SetItem(row, 0, Wx(title));
    });
}

void WindowDownloadEvents::SetQueueRowState(const std::string& id, const std::string& text) {
    OnWindow([id, text](Page2&) {
        long row = FindQueueRow(id);
        if (row >= 0) g_listDownloads->SetItem(row, 1, Wx(text));
    });
}

void WindowDownloadEvents::RemoveQueueRow(const std::string& id) {
    OnWindow([id](Page2& w) {
        long row = FindQueueRow(id);
        if (row < 0) return;
        g_listDownloads->DeleteItem(row);
        if (g_listDownloads->GetItemCount() == 0) w.ShowDownloadsPanel(false);
    });
}

void WindowDownloadEvents::InsertVideoToTable(const std::filesystem::path& file,
                                              const std::string& icon_name) {
    vz::InsertVideoToTable(file, icon_name);  // the probe and the pictures run here, on the worker
}

void QueueProgressTimer::Notify() {
    Page2* w = Page2::Instance();
    if (!w || !g_listDownloads) return;
    for (long row = 0; row < g_listDownloads->GetItemCount(); ++row) {
        const std::string id(g_listDownloads->GetItemText(row, 2).utf8_str());
        std::optional<QueueRowProgress> p = RowProgress(queue_, id);
        if (!p) continue;  // cancelled or given up: the row keeps its last text
        const wxString text = Wx(p->text);
        if (g_listDownloads->GetItemText(row, 1) != text) g_listDownloads->SetItem(row, 1, text);
        const wxString caption = Wx(p->caption);
        if (row == 0 && p->running && w->GetTitle() != caption) w->SetTitle(caption);
    }
}

}  // namespace vz
