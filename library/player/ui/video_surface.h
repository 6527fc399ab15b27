// The player area of the main window: a 640x360 native child window that libvlc draws into.
// While no video is drawn (an audio file, a stopped player) it shows the placeholder of the
// current file's kind, or the player's still of a paused picture; libvlc's own video window covers
// it while a video plays.
#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "library/player/player.h"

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

    // The still that stands in for a paused picture, and the aspect ratio the picture is shown
    // in ("16:9"; empty: the still's own). The still is drawn as libvlc draws its pictures:
    // as large as fits, in the middle, on black.
    struct Still {
        const PlayerStill* picture = nullptr;
        std::string aspect;
    };
    void SetStill(std::function<std::optional<Still>()> still) { still_ = std::move(still); }

    // Called for a left click on the area (the picture included).
    void SetOnClick(std::function<void()> on_click) { on_click_ = std::move(on_click); }

  private:
    void OnPaint(wxPaintEvent& event);
    void PaintStill(wxDC& dc, const Still& still);

    bool audio_ = false;
    std::function<bool()> video_shown_;
    std::function<std::optional<Still>()> still_;
    std::function<void()> on_click_;
    // The last still drawn, scaled, and what it was made from.
    wxBitmap still_bitmap_;
    int still_serial_ = 0;
    wxRect still_rect_;
};

}  // namespace vz
