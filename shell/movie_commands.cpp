/*
 * Movie requests are matched by substring against a fixed table of 28 named commands, in table
 * order. DispatchMovieCommand takes the first match and skips it when it needs rows and the media
 * list is empty. Otherwise it runs the command's action with the whole request. Two actions parse
 * an argument out of that same request: the slider percent and the playlist index. Player commands
 * reach the player through CommandPlayer and do nothing while it returns null.
 */
#include "shell/movie_commands.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>

namespace vz {
namespace {

using T = MovieCommandTarget;

// A player command goes straight to the window's player, when there is one.
void OnPlayer(T& t, void (PlayerCommands::*command)()) {
    if (PlayerCommands* p = t.CommandPlayer()) (p->*command)();
}

// Only ConvertFromMenu, MovieDelete and Export need rows; every other action also runs while the
// media list is empty.
constexpr std::array<MovieCommand, 28> kCommands = {{
    {"DownloadVideoByURL", false, [](T& t, std::string_view) { t.DownloadVideoByUrl(); }},
    {"RecordVideo", false, [](T& t, std::string_view) { t.RecordVideo(); }},
    {"RecordAudio", false, [](T& t, std::string_view) { t.OpenAudioRecorder(); }},
    {"CutMediaFile", false, [](T& t, std::string_view) { t.CutMediaFile(); }},
    {"ConvertFromMenu", true, [](T& t, std::string_view) { t.OpenConverter(); }},
    {"MovieDelete", true, [](T& t, std::string_view) { t.DeleteItems(); }},
    {"MovieRename", false, [](T& t, std::string_view) { t.RenameSelected(); }},
    {"Import", false, [](T& t, std::string_view) { t.ImportFiles(); }},
    {"Export", true, [](T& t, std::string_view) { t.ExportItems(); }},
    {"Burn", false, [](T& t, std::string_view) { t.StartBurner(); }},
    {"View", false,
     [](T& t, std::string_view) {
         // "report" switches to icon view; any other mode, an empty one included, switches to
         // report view.
         if (t.ViewMode() == "report")
             t.SetIconView();
         else
             t.SetReportView();
     }},
    {"Settings", false, [](T& t, std::string_view) { t.OnSettings(); }},
    {"FileInfo", false, [](T& t, std::string_view) { t.ShowFileInfo(); }},
    {"Support", false, [](T& t, std::string_view) { t.OpenSupportPage(); }},
    {"MoveMySlider", false,
     [](T& t, std::string_view r) {
         // Without a player the request is not parsed at all.
         if (PlayerCommands* p = t.CommandPlayer()) p->MoveMySlider(ParseSliderPercent(r));
     }},
    {"PlayerPlay", false, [](T& t, std::string_view) { OnPlayer(t, &PlayerCommands::PlayerPlay); }},
    {"ExternalPlayer", false, [](T& t, std::string_view) { t.OpenInExternalPlayer(); }},
    {"PlayerPause", false,
     [](T& t, std::string_view) { OnPlayer(t, &PlayerCommands::PlayerPause); }},
    {"PlayerReplay", false, [](T& t, std::string_view) { t.PlayerReplay(); }},
    {"PlayerStrop", false,
     [](T& t, std::string_view) { OnPlayer(t, &PlayerCommands::PlayerStrop); }},
    {"MakeScreenShot", false,
     [](T& t, std::string_view) { OnPlayer(t, &PlayerCommands::MakeScreenShot); }},
    {"VolumeMute", false, [](T& t, std::string_view) { OnPlayer(t, &PlayerCommands::VolumeMute); }},
    {"VolumeMinus", false,
     [](T& t, std::string_view) { OnPlayer(t, &PlayerCommands::VolumeMinus); }},
    {"VolumePlus", false, [](T& t, std::string_view) { OnPlayer(t, &PlayerCommands::VolumePlus); }},
    {"Disable", false, [](T& t, std::string_view) { t.SetFlashMonitoring(false); }},
    {"Enable", false, [](T& t, std::string_view) { t.SetFlashMonitoring(true); }},
    {"ClickInPlayer", false,
     [](T& t, std::string_view) { OnPlayer(t, &PlayerCommands::ClickInPlayer); }},
    {"PlayListClick_", false,
     [](T& t, std::string_view r) { t.PlayListClick(ParsePlaylistIndex(r)); }},
}};

}  // namespace

// The span views the namespace-scope array, so it stays valid for the whole run.
std::span<const MovieCommand> MovieCommands() { return kCommands; }

const MovieCommand* FindMovieCommand(std::string_view request) {
    for (const MovieCommand& c : kCommands)
        if (request.find(c.name) != std::string_view::npos) return &c;
    return nullptr;
}

const MovieCommand* DispatchMovieCommand(std::string_view request, MovieCommandTarget& target) {
    const MovieCommand* command = FindMovieCommand(request);
    if (!command) return nullptr;
    // MediaRowCount is asked only for the three commands that need rows; the command is still
    // returned so the caller knows the request was recognised.
    if (command->needs_rows && target.MediaRowCount() < 1) return command;
    command->action(target, request);
    return command;
}

double ParseSliderPercent(std::string_view request) {
    constexpr std::string_view open = "BBBBB(";
    constexpr std::string_view close = ")EEEEE";
    const size_t begin = request.find(open);
    if (begin == std::string_view::npos) return 0;
    std::string_view rest = request.substr(begin + open.size());
    // When ")EEEEE" is missing, find gives npos and the substring keeps everything to the end of
    // the request.
    rest = rest.substr(0, rest.find(close));
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
        rest.remove_prefix(1);
    // from_chars takes neither leading spaces nor a '+', so both are stripped first: "BBBBB(
    // +42.5)EEEEE" reaches from_chars as "42.5".
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    double value = 0;
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Text after the number is ignored ("42.5x" gives 42.5); a text that does not start with a
    // number gives 0.
    return ec == std::errc() ? value : 0;
}

int ParsePlaylistIndex(std::string_view request) {
    constexpr std::string_view name = "PlayListClick_";
    std::string text(request);
    // Every occurrence is removed before the quotes are sought, so PlayListClick_"3" becomes "3"
    // and yields 3.
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.erase(at, name.size());
    const size_t first = text.find('"');
    if (first == std::string::npos) return 0;
    const size_t second = text.find('"', first + 1);
    if (second == std::string::npos) return 0;
    // Two adjacent quotes give an empty text, which from_chars rejects, so the result is 0.
    std::string_view inside = std::string_view(text).substr(first + 1, second - first - 1);
    while (!inside.empty() && std::isspace(static_cast<unsigned char>(inside.front())))
        inside.remove_prefix(1);
    if (!inside.empty() && inside.front() == '+') inside.remove_prefix(1);
    int value = 0;
    auto [ptr, ec] = std::from_chars(inside.data(), inside.data() + inside.size(), value);
    // A value that does not fit an int fails with result_out_of_range and also gives 0.
    return ec == std::errc() ? value : 0;
}

}  // namespace vz
