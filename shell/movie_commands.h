// The commands that movies send the main window, in the order in which a request is searched for
// them. The search is by substring, case-sensitive: the first name found anywhere in the request
// wins, even when its condition then fails, and no later name is tried.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "library/player/player_commands.h"

namespace vz {

// What the commands act on: the main window implements it. Every call runs on the main thread.
class MovieCommandTarget {
  public:
    virtual ~MovieCommandTarget() = default;

    virtual int MediaRowCount() const = 0;
    virtual std::string ViewMode() const = 0;

    virtual void DownloadVideoByUrl() = 0;
    virtual void RecordVideo() = 0;
    virtual void OpenAudioRecorder() = 0;
    virtual void CutMediaFile() = 0;
    virtual void OpenConverter() = 0;
    virtual void DeleteItems() = 0;
    virtual void RenameSelected() = 0;
    virtual void ImportFiles() = 0;
    virtual void ExportItems() = 0;
    virtual void StartBurner() = 0;
    virtual void SetIconView() = 0;
    virtual void SetReportView() = 0;
    virtual void OnSettings() = 0;
    virtual void ShowFileInfo() = 0;
    virtual void OpenSupportPage() = 0;

    // The player that takes the player commands; null while there is none (they do nothing).
    virtual PlayerCommands* CommandPlayer() = 0;
    virtual void OpenInExternalPlayer() = 0;
    virtual void PlayerReplay() = 0;
    virtual void SetFlashMonitoring(bool on) = 0;
    virtual void PlayListClick(int index) = 0;
};

struct MovieCommand {
    std::string_view name;
    bool needs_rows;  // acts only when the media list has at least one row
    void (*action)(MovieCommandTarget& target, std::string_view request);
};

// The 28 commands in search order.
std::span<const MovieCommand> MovieCommands();

// The first command whose name the request holds, or nullptr.
const MovieCommand* FindMovieCommand(std::string_view request);

// Finds the command and, when its condition holds, runs it. Returns the command found (also when
// its condition failed), or nullptr when the request names none.
const MovieCommand* DispatchMovieCommand(std::string_view request, MovieCommandTarget& target);

// "MoveMySlider": the number between "BBBBB(" and ")EEEEE"; 0 when there is none.
double ParseSliderPercent(std::string_view request);
// "PlayListClick_": with every "PlayListClick_" removed, the decimal number between the first and
// the second double quote; 0 when there is none.
int ParsePlaylistIndex(std::string_view request);

}  // namespace vz
