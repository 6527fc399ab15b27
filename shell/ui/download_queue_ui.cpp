/*
 * Connects the download service to the main window. WindowDownloadEvents turns service reports
 * from any thread into edits of the window's caption, tray balloon and queue list, posted to the
 * main thread. QueueProgressTimer polls the queue on each tick for every row's progress, and
 * DownloadsPanel owns the list, the service and the timer. Rows are matched by the record ID kept
 * in the zero-width third column, so each lookup walks the list. Every posted edit looks the
 * window up again when it runs, because the window may have closed after the post.
 */
#include "shell/ui/download_queue_ui.h"

#include <wx/app.h>

#include <functional>

#include "acquisition/download_progress.h"
#include "acquisition/download_service.h"
#include "acquisition/video_queue.h"
#include "common/texts/ui_texts.h"
#include "common/ui/wx_text.h"
#include "library/library_refresh.h"
#include "platform/main_thread.h"
#include "shell/ui/Page2.h"

namespace vz {
namespace {

// Runs f on the main thread with the main window's downloads panel and its list, if there
// still are both by then.
void OnPanel(std::function<void(Page2&, DownloadsPanel&, wxListCtrl&)> f) {
    // The window, panel and list are looked up inside the posted task, not when posting, so if any
    // of them is gone by then the task does nothing.
    PostToMainThread([f = std::move(f)] {
        Page2* w = Page2::Instance();
        DownloadsPanel* panel = w ? w->Downloads() : nullptr;
        wxListCtrl* list = panel ? panel->List() : nullptr;
        if (list) f(*w, *panel, *list);
    });
}

}  // namespace

void WindowDownloadEvents::SetCaption(const std::string& text) {
    PostToMainThread([text] {
        if (Page2* w = Page2::Instance()) w->SetTitle(Wx(text));
    });
}

void WindowDownloadEvents::FlashWindow() {
    PostToMainThread([] {
        Page2* w = Page2::Instance();
        // wxGTK yields to the main loop here, so only while there is one.
        if (w && wxTheApp && wxTheApp->GetMainLoop())
            w->RequestUserAttention(wxUSER_ATTENTION_INFO);
    });
}

void WindowDownloadEvents::ShowTrayBalloon(const std::string& text) {
    PostToMainThread([text] {
        if (Page2* w = Page2::Instance()) w->ShowTrayBalloon(text);
    });
}

void WindowDownloadEvents::AddQueueRow(const std::string& id, const std::string& url) {
    OnPanel([id, url](Page2& w, DownloadsPanel&, wxListCtrl& list) {
        // The panel is shown before the row goes in, so the list appears as soon as anything is
        // queued. New rows go on top at index 0, and a failed insert gives a negative index with
        // no row to fill in.
        w.ShowDownloadsPanel(true);
        long row = list.InsertItem(0, Wx(url));
        if (row < 0) return;
        // The row starts at 0%, with the ID in the hidden column that FindRow and the timer
        // search.
        list.SetItem(row, 1, "0%");
        list.SetItem(row, 2, Wx(id));
    });
}

void WindowDownloadEvents::SetQueueRowTitle(const std::string& id, const std::string& title) {
    OnPanel([id, title](Page2&, DownloadsPanel& panel, wxListCtrl& list) {
        long row = panel.FindRow(id);
        if (row >= 0) list.SetItem(row, 0, Wx(title));
    });
}

void WindowDownloadEvents::SetQueueRowState(const std::string& id, const std::string& text) {
    OnPanel([id, text](Page2&, DownloadsPanel& panel, wxListCtrl& list) {
        long row = panel.FindRow(id);
        if (row >= 0) list.SetItem(row, 1, Wx(text));
    });
}

void WindowDownloadEvents::RemoveQueueRow(const std::string& id) {
    OnPanel([id](Page2& w, DownloadsPanel& panel, wxListCtrl& list) {
        long row = panel.FindRow(id);
        if (row < 0) return;
        list.DeleteItem(row);
        // The panel hides again once its last row is gone.
        if (list.GetItemCount() == 0) w.ShowDownloadsPanel(false);
    });
}

void WindowDownloadEvents::InsertVideoToTable(const std::filesystem::path& file,
                                              const std::string& icon_name) {
    // The vz:: qualifier calls the free library function rather than this member itself.
    vz::InsertVideoToTable(file, icon_name);  // the probe and the pictures run here, on the worker
}

void QueueProgressTimer::Notify() {
    wxListCtrl* list = panel_.List();
    if (!list) return;
    // Walks every row on each tick. The text and caption are set only when they differ, so a tick
    // with no change leaves the controls untouched.
    for (long row = 0; row < list->GetItemCount(); ++row) {
        const std::string id(list->GetItemText(row, 2).utf8_str());
        std::optional<QueueRowProgress> p = RowProgress(queue_, id);
        if (!p) continue;  // cancelled or given up: the row keeps its last text
        const wxString text = Wx(p->text);
        if (list->GetItemText(row, 1) != text) list->SetItem(row, 1, text);
        const wxString caption = Wx(p->caption);
        // Only the top row drives the caption, and only while its download is running.
        if (row == 0 && p->running && window_.GetTitle() != caption) window_.SetTitle(caption);
    }
}

DownloadsPanel::DownloadsPanel(Page2& window) : window_(window) {
    const UiTextTable& texts = Texts();
    // The list is a child of the window, so the window destroys it. list_ is a weak reference that
    // then reads null, which List() and FindRow check.
    list_ = new wxListCtrl(&window, IDC_DOWNLOAD_LIST, wxDefaultPosition, wxDefaultSize,
                           wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SIMPLE);
    list_->InsertColumn(0, Wx(texts.m_strColumnCancelHint), wxLIST_FORMAT_LEFT, 310);
    list_->InsertColumn(1, Wx(texts.m_strColumnProgress), wxLIST_FORMAT_LEFT, 70);
    // Zero width hides the ID column, while GetItemText can still read it.
    list_->InsertColumn(2, "ID", wxLIST_FORMAT_LEFT, 0);
    list_->Hide();
}

DownloadsPanel::~DownloadsPanel() {
    // The timer is stopped first, then the service. Either may be absent when Start never ran.
    if (timer_) timer_->Stop();
    if (service_) service_->Stop();
}

long DownloadsPanel::FindRow(const std::string& id) const {
    if (!list_) return -1;
    const wxString key = Wx(id);
    for (long row = 0; row < list_->GetItemCount(); ++row)
        if (list_->GetItemText(row, 2) == key) return row;
    return -1;
}

void DownloadsPanel::Start() {
    // A second call returns at once, so there is only one service and one timer.
    if (service_) return;
    service_ = std::make_unique<DownloadService>(ProgramDownloadContext(&events_, nullptr));
    service_->Start();
    // The timer reads the program's queue, VideoFileArr(), directly rather than through the
    // service.
    timer_ = std::make_unique<QueueProgressTimer>(VideoFileArr(), *this, window_);
    timer_->Start(QueueProgressTimer::kPeriodMs);
}

std::optional<std::size_t> DownloadsPanel::CancelDownload(std::string_view id) {
    if (service_) return service_->CancelDownload(id);
    // Without a started service, the record is cancelled in the queue itself.
    return VideoFileArr().Cancel(id);
}

void DownloadsPanel::BuildCanceledDownloads() {
    // The build waits for the download's part to let go of its file and may remux: it runs on a
    // thread of the service, not on the main thread.
    if (service_) service_->StartCanceledBuilds();
}

}  // namespace vz
