// Members of the main window that belong to the embedded player and its control bar. The player
// itself (area, libvlc, watcher, commands) is MainWindowPlayer; these members hand it the media
// list's rows, the window's timers and the control bar movie.
#include <filesystem>
#include <vector>

#include "common/globals.h"
#include "library/player/player_rules.h"
#include "library/player/ui/main_window_player.h"
#include "library/ui/media_list_panel.h"
#include "movies/ui/movie.h"
#include "shell/ui/Page2.h"

namespace vz {

void Page2::InitPlayer() {
    MainWindowPlayer::Timers timers;
    timers.start = [this](int id, int ms) { StartTimer(id, ms); };
    timers.kill = [this](int id) { KillTimer(id); };
    m_player = std::make_unique<MainWindowPlayer>(
        this,
        [](const std::string& request) {
            if (g_hwndPlayControl) g_hwndPlayControl->CallFunction(request);
        },
        [this] { PlayerReplay(); }, std::move(timers));
}

void Page2::PlacePlayerArea(int y) {
    if (m_player) m_player->PlacePlayerArea(y);
}

void Page2::PlayMediaRow(int row, bool autoplay) {
    // No row (no selection mark) gives an empty path: nothing is played.
    if (m_player) m_player->PlayMediaRow(MediaCell(row, kColumnPath), autoplay);
}

void Page2::PreviewOnActivation() {
    if (m_player) m_player->OnActivate();
}

void Page2::PausePreview() {
    if (m_player) m_player->OnPreviewPauseTimer();
}

void Page2::ApplyStoredVolume() {
    if (m_player) m_player->ApplyVolumeSetting();
}

void Page2::SetAspect169() {
    if (m_player) m_player->OnAspectTimer();
}

void Page2::PlayForCutter(const std::string& path) {
    if (!m_player) return;
    Player& player = m_player->GetPlayer();
    player.Open(path);
    player.SetMute(true);
    player.Play();
}

void Page2::PauseForCutter() {
    if (m_player) m_player->GetPlayer().Pause();
}

void Page2::SetPlayerVolume(int volume) {
    if (m_player) m_player->GetPlayer().SetVolume(volume);
}

void Page2::StartResetPlayerDisplayThread() {
    if (m_player) m_player->ResetPlayerDisplay();
}

PlayerCommands* Page2::CommandPlayer() { return m_player.get(); }

void Page2::PlayerReplay() { PlayMediaRow(GetSelectionMark(), true); }

void Page2::PlayListClick(int index) {
    if (!m_media) return;
    std::vector<std::string> paths;
    const int rows = m_media->RowCount();
    paths.reserve(rows);
    for (int row = 0; row < rows; ++row) paths.push_back(MediaCell(row, kColumnPath));
    const int row =
        FindPlaylistRow(std::filesystem::path(g_strProgramFolder) / "videos.xml", index, paths);
    if (row < 0) return;
    m_media->SelectAndFocus(row);
    PlayMediaRow(row, true);
}

}  // namespace vz
