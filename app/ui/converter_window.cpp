/*
 * Registers the converter's window factory. Each window it makes is a Page4, fed from the main
 * window's media list, the profiles file and a player lookup. The factory makes a window only when
 * the parent is a Page2.
 */
#include "app/ui/converter_window.h"

#include "common/globals.h"
#include "convert/ui/Page4.h"
#include "convert/ui/gears_movie.h"
#include "library/player/ui/main_window_player.h"
#include "shell/ui/Page2.h"

namespace vz {

namespace {

// The rows the converter takes: every checked row and the row holding the selection mark, in
// list order.
ConverterInput InputFrom(Page2& main) {
    ConverterInput input;
    wxListCtrl* list = main.MediaList();
    const int mark = main.GetSelectionMark();
    for (int row = 0; list && row < list->GetItemCount(); ++row) {
        // A row is taken when it is checked or holds the selection mark; for example, mark 2 with
        // row 0 checked gives rows 0 and 2, in that order.
        if (row != mark && !list->IsItemChecked(row)) continue;
        input.files.push_back({main.MediaCell(row, kColumnTitle), main.MediaCell(row, kColumnPath),
                               main.MediaCell(row, kColumnDuration)});
    }
    // An empty program folder falls back to ".", so profiles.xml is then looked up in the current
    // folder.
    input.profiles_file =
        std::filesystem::path(g_strProgramFolder.empty() ? "." : g_strProgramFolder) /
        "profiles.xml";
    // The player is looked up on each call rather than once, and is null when there is no main
    // window or it has no player.
    input.player = []() -> Player* {
        Page2* window = Page2::Instance();
        MainWindowPlayer* player = window ? window->GetPlayer() : nullptr;
        return player ? &player->GetPlayer() : nullptr;
    };
    return input;
}

}  // namespace

void RegisterConverterWindow() {
    RegisterConverterMovies();
    SetConverterWindowFactory([](wxWindow* parent) -> wxWindow* {
        auto* main = dynamic_cast<Page2*>(parent);
        // Any other parent gets no window: nullptr.
        if (!main) return nullptr;
        return new Page4(parent, InputFrom(*main));
    });
}

}  // namespace vz
