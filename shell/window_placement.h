// The stored main window placement, the setting "window": width "x" height ":" left ";" top.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vz {

struct WindowPlacement {
    int width = 0, height = 0, left = 0, top = 0;
    bool operator==(const WindowPlacement&) const = default;
};

// The placement to restore, or nullopt for the default size. "NotSet", an empty value, a value
// with a piece that holds no number, a negative left or top, a size below the window's minimum
// less the largest frame (kMainWindowWidth x kMainWindowMinHeight, both less kMostFrameSize) and
// a size or position beyond 2560 x 1920 all give the default. The size is the window's area
// inside the window manager's frame.
std::optional<WindowPlacement> ParseWindowPlacement(std::string_view value);

std::string FormatWindowPlacement(const WindowPlacement& placement);

}  // namespace vz
