// The guard that keeps the converter and the audio recorder from being open together.
#pragma once

#include <optional>

namespace vz {

enum class ToolWindow { Converter, AudioRecorder };

struct ToolWindowAction {
    bool create = false;              // open a new window of the requested kind
    std::optional<ToolWindow> raise;  // bring this open window forward instead
    bool conflict_message = false;    // then tell the user that both cannot run together
    bool operator==(const ToolWindowAction&) const = default;
};

// mark_set: the main window's "a tool window is open" mark; converter_open / recorder_open: the
// windows that still exist. A mark left behind by a window that no longer exists does not block.
ToolWindowAction DecideToolWindowOpen(ToolWindow requested, bool mark_set, bool converter_open,
                                      bool recorder_open);

}  // namespace vz
