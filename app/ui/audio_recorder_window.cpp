#include "app/ui/audio_recorder_window.h"

#include <filesystem>

#include "acquisition/ui/Page6.h"
#include "common/globals.h"
#include "shell/ui/Page2.h"

namespace vz {

void RegisterAudioRecorderWindow() {
    SetAudioRecorderWindowFactory([](wxWindow* parent) -> wxWindow* {
        // Recordings go where the recordings monitor looks; ffmpeg is looked for beside the
        // program first.
        return new Page6(parent, std::filesystem::path(g_strTempRecordsFolder),
                         {std::filesystem::path(g_strProgramFolder)});
    });
}

}  // namespace vz
