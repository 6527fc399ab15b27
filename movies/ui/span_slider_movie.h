// SPANSLIDER: the cutter's two-thumb range slider. The thumbs stand for positions from 0 to
// 10000 (parts of the file's length) and start at both ends. Whenever a thumb moves, by mouse or
// key, the movie sends "CutSliderChanged(a,b)" with both positions; the host calls no function.
//
// Mouse: drag a thumb, or press on the track to bring the nearer thumb there and drag on.
// Keys (when focused): Left/Right move the active thumb by 0.5 % (Shift: 5 %), Page Up/Down by
// 10 %, Home/End to its limit; Up makes the right thumb active, Down the left one.
// The slider draws inside the part of its panel that the parent shows (VisibleRect).
#pragma once

#include <string>

#include "movies/ui/movie.h"

namespace vz {

class SpanSliderMovie : public Movie {
  public:
    static constexpr int kScale = 10000;

    explicit SpanSliderMovie(wxWindow* parent);

    int Start() const { return start_; }
    int End() const { return end_; }
    bool EndActive() const { return active_end_; }

    // Geometry in the panel's coordinates, for drawing and for tests that drive the mouse.
    wxPoint ThumbCentre(bool end) const;
    int ValueAt(int x) const;
    // The command a thumb move sends, e.g. "CutSliderChanged(2500,7500)".
    static std::string ChangeCommand(int start, int end);

  private:
    struct Track {
        double x0, x1, y;
    };
    Track TrackGeometry() const;
    double XOf(int value) const;
    // Puts a thumb at value (kept within 0..kScale and not past the other thumb); sends the
    // report when a position changed.
    void MoveThumb(bool end, int value);

    void OnPaint(wxPaintEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnLeave(wxMouseEvent& e);
    void OnKeyDown(wxKeyEvent& e);
    void OnFocus(wxFocusEvent& e);

    int start_ = 0;
    int end_ = kScale;
    bool active_end_ = false;
    enum class Drag { None, Start, End, Either };  // Either: both thumbs under the press
    Drag drag_ = Drag::None;
    int press_x_ = 0;
    int hover_ = -1;  // 0 start thumb, 1 end thumb
};

}  // namespace vz
