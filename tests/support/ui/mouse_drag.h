// Real drags with the mouse for window tests: xdotool moves and presses the X server's pointer,
// and a window that starts a drag of one file, as a file manager does.
#pragma once

#include <wx/dnd.h>
#include <wx/frame.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz::testing_support {

inline bool HasXdotool() {
    return RunProcess(ProcessSpec{{"xdotool", "version"}}).exit_status == 0;
}

inline void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunProcess(ProcessSpec{argv});
}

// Drags the mouse from one screen point to another with xdotool, in small steps. Run it on a
// thread of its own while the test runs the event loop.
inline void MouseDrag(wxPoint from, wxPoint to) {
    auto move = [](wxPoint p) {
        Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    move(from);
    Xdotool({"mousedown", "1"});
    for (int i = 1; i <= 5; ++i) move(from + wxSize(4 * i, 2 * i));
    for (int i = 1; i <= 10; ++i) move(from + (to - from) * i / 10);
    for (int i = 0; i < 5; ++i) move(to + wxSize(i * 3, i * 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdotool({"mouseup", "1"});
}

// Drags with the mouse on a thread of its own while the event loop runs until done() holds (at
// most ms milliseconds), then lets the drop's last events through. Returns done().
inline bool MouseDragUntil(wxPoint from, wxPoint to, const std::function<bool()>& done, int ms) {
    std::thread mouse([from, to] { MouseDrag(from, to); });
    const bool held = PumpUntil(done, ms);
    mouse.join();
    Pump(300);
    return held;
}

// A window that starts a drag of one file when the mouse goes down on it.
class DragSourceWindow : public wxFrame {
  public:
    explicit DragSourceWindow(const std::filesystem::path& file)
        : wxFrame(nullptr, wxID_ANY, "source", wxPoint(1250, 100), wxSize(340, 400)) {
        Bind(wxEVT_LEFT_DOWN, [this, file](wxMouseEvent&) {
            wxFileDataObject data;
            data.AddFile(wxString::FromUTF8(file.string()));
            wxDropSource source(data, this);
            result = source.DoDragDrop(wxDrag_CopyOnly);
        });
    }
    wxDragResult result = wxDragNone;
};

}  // namespace vz::testing_support
