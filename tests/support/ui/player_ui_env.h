// Shared set-up of the player's display tests: wx on X11 with an active event loop, a PulseAudio
// null sink the player's sound goes to, and small clips made by ffmpeg.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

class wxFrame;
class wxWindow;

namespace vz::test {

struct Clips {
    std::filesystem::path dir;
    std::filesystem::path video;        // 320x240, 4 s, with a 440 Hz tone
    std::filesystem::path short_video;  // 320x240, 1.5 s, with sound
    std::filesystem::path audio;        // mp3, 4 s
};
const Clips& TestClips();

// Runs wx events and the tasks posted to the main thread until done() or the timeout.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
void PumpFor(std::chrono::milliseconds time);

// A shown frame holding a black 320x240 panel in a sizer; returns the panel.
wxWindow* ShowVideoFrame(wxFrame** frame);

}  // namespace vz::test
