// The player area of the main window: a 640x360 native child window that libvlc draws into.
// While no video is drawn (an audio file, a stopped player) it shows the placeholder of the
// current file's kind; libvlc's own video window covers it while a video plays.
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <functional>

namespace vz {

class VideoSurface : public wxPanel {
  public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;
    static constexpr int kLeft = 59;

    explicit VideoSurface(wxWindow* parent);

    // Which placeholder shows: the audio one for an audio file, else the video one.
    void ShowPlaceholder(bool audio);
    bool ShowsAudioPlaceholder() const { return audio_; }

    // Moves the area to (59, y), 640x360, above its siblings.
    void PlacePlayerArea(int y);

    // Repaints the area at once (after playback ended, the video window is gone).
    void RedrawVideoArea();

    // The X window libvlc draws into; 0 when it does not exist yet.
    uint32_t WindowId();

    // Tells whether libvlc draws a picture into the window now: the placeholder is then left
    // out of repaints, so a paused picture stays.
    void SetVideoShown(std::function<bool()> video_shown) { video_shown_ = std::move(video_shown); }

    // Called for a left click on the area (the picture included).
    void SetOnClick(std::function<void()> on_click) { on_click_ = std::move(on_click); }

  private:
    void OnPaint(wxPaintEvent& event);

    bool audio_ = false;
    std::function<bool()> video_shown_;
    std::function<void()> on_click_;
};

}  // namespace vz
