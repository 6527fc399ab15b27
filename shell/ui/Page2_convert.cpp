// Members of the main window that belong to conversion and cutting (the converter window itself
// comes through SetConverterWindowFactory).
#include "convert/ui/Page5.h"
#include "library/player/ui/main_window_player.h"
#include "shell/ui/Page2.h"

namespace vz {

void Page2::RunCutter() {
    // The selection mark's row; without one every cell is empty and the cutter says so.
    const int row = GetSelectionMark();
    CutterFile file{MediaCell(row, kColumnTitle), MediaCell(row, kColumnFormat),
                    MediaCell(row, kColumnPath), MediaCell(row, kColumnDuration)};
    RunCutterDialog(this, file, m_player ? &m_player->GetPlayer() : nullptr);
}

}  // namespace vz
