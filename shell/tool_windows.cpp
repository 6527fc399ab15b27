#include "shell/tool_windows.h"

namespace vz {

ToolWindowAction DecideToolWindowOpen(ToolWindow requested, bool mark_set, bool converter_open,
                                      bool recorder_open) {
    ToolWindowAction action;
    if (!mark_set || (!converter_open && !recorder_open)) {
        action.create = true;
        return action;
    }
    // Only one of the two can be open; the converter is looked at first.
    const ToolWindow open = converter_open ? ToolWindow::Converter : ToolWindow::AudioRecorder;
    action.raise = open;
    // Asking for the recorder while the converter runs, or the converter while the recorder runs.
    action.conflict_message = open != requested;
    return action;
}

}  // namespace vz
