// Members of the main window that connect its media list panel (library/ui/media_list_panel.h):
// the panel's hooks into this window (player, caption, tools, the download queue's IDs), and the
// movies' library commands, which the panel runs.
#include "acquisition/video_queue.h"
#include "library/player/ui/main_window_player.h"
#include "library/ui/media_list_panel.h"
#include "shell/ui/Page2.h"

namespace vz {

// Every hook captures this, and the panel they are handed to is owned by m_media, so the hooks
// cannot outlive this window. The play and pause hooks check m_player on each call, so the panel
// may use them before InitPlayer has created the player; they then do nothing.
void Page2::CreateMediaPanel() {
    MediaListPanel::Hooks hooks;
    hooks.play = [this](const std::string& path, bool autoplay) {
        if (m_player) m_player->PlayMediaRow(path, autoplay);
    };
    // Only a player in the Playing state is paused; any other state is left as it is.
    hooks.pause_player = [this] {
        if (m_player && m_player->GetPlayer().State() == PlayerState::Playing)
            m_player->GetPlayer().Pause();
    };
    hooks.set_caption = [this](const std::string& text) { SetTitle(wxString::FromUTF8(text)); };
    hooks.open_converter = [this] { OpenConverter(); };
    hooks.cut_file = [this] { CutMediaFile(); };
    hooks.download_by_url = [this] { DownloadVideoByUrl(); };
    hooks.record_video = [this] { RecordVideo(); };
    hooks.record_sound = [this] { OpenAudioRecorder(); };
    // Captures nothing and asks VideoFileArr whether a video ID is free. For example, the panel
    // passes 42 and gets back whatever IsVideoIdFree(42) reports.
    hooks.import_number_is_free = [](std::int64_t number) {
        return VideoFileArr().IsVideoIdFree(number);
    };
    // The hooks are moved into the panel, so the local object is left empty afterwards.
    m_media = std::make_unique<MediaListPanel>(this, std::move(hooks));
}

// These queries give neutral answers (nullptr, -1, an empty string or 0) while no panel exists, so
// callers see no list and no rows.
wxListCtrl* Page2::MediaList() const { return m_media ? m_media->List() : nullptr; }
int Page2::GetSelectionMark() const { return m_media ? m_media->SelectionMark() : -1; }

std::string Page2::MediaCell(int row, int column) const {
    return m_media ? m_media->Cell(row, column) : std::string();
}

int Page2::MediaRowCount() const { return m_media ? m_media->RowCount() : 0; }
std::string Page2::ViewMode() const { return m_media ? m_media->ViewMode() : std::string(); }
// These commands dereference m_media without a check, so they require CreateMediaPanel to have run
// first.
void Page2::DeleteItems() { m_media->DeleteItems(); }
void Page2::RenameSelected() { m_media->RenameSelected(); }
void Page2::ImportFiles() { m_media->ImportFiles(); }
void Page2::ExportItems() { m_media->ExportItems(); }
void Page2::SetIconView() { m_media->SetIconView(); }
void Page2::SetReportView() { m_media->SetReportView(); }
void Page2::ShowFileInfo() { m_media->ShowFileInfo(); }
void Page2::OpenInExternalPlayer() { m_media->OpenInExternalPlayer(); }

}  // namespace vz
