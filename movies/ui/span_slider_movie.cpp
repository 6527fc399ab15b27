/*
 * Runs the cutter's two-thumb range slider. start_ and end_ hold positions in 0..kScale, and every
 * change from mouse or keys goes through MoveThumb. MoveThumb clamps the value, keeps start at or
 * below end, and sends ChangeCommand only when a position actually moved. The track geometry is
 * recomputed from VisibleRect on each call, and XOf and ValueAt convert between positions and x
 * using it. The mouse handlers choose a thumb in drag_ on press, move it on motion and release,
 * and track hover_ otherwise; the key handler moves the thumb chosen by active_end_.
 */
#include "movies/ui/span_slider_movie.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "movies/movie_names.h"
#include "movies/ui/movie_art.h"

namespace vz {
namespace {

constexpr double kMargin = 16;      // track ends, room for half a thumb and its halo
constexpr double kThumbRadius = 8;  // thumbs are 16 px discs
constexpr double kTrackHeight = 4;

}  // namespace

// Gaining and losing focus share one handler, since focus only changes how the active thumb is
// painted.
SpanSliderMovie::SpanSliderMovie(wxWindow* parent) : Movie(parent, std::string(kMovieSpanSlider)) {
    Bind(wxEVT_PAINT, &SpanSliderMovie::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &SpanSliderMovie::OnLeftDown, this);
    Bind(wxEVT_MOTION, &SpanSliderMovie::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &SpanSliderMovie::OnLeftUp, this);
    Bind(wxEVT_LEAVE_WINDOW, &SpanSliderMovie::OnLeave, this);
    Bind(wxEVT_KEY_DOWN, &SpanSliderMovie::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &SpanSliderMovie::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &SpanSliderMovie::OnFocus, this);
    // Losing capture just ends the drag; the thumbs stay where the last motion left them.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { drag_ = Drag::None; });
}

// Gives plain integers, e.g. the initial range gives "CutSliderChanged(0,10000)".
std::string SpanSliderMovie::ChangeCommand(int start, int end) {
    return "CutSliderChanged(" + std::to_string(start) + "," + std::to_string(end) + ")";
}

// Insets the track by kMargin at both ends and centres it vertically. x1 is kept at least x0 + 1,
// so XOf and ValueAt never divide by zero on a narrow strip.
SpanSliderMovie::Track SpanSliderMovie::TrackGeometry() const {
    const wxRect v = VisibleRect();
    const double x0 = v.x + kMargin;
    const double x1 = std::max(x0 + 1, v.x + v.width - kMargin);
    return {x0, x1, v.y + v.height / 2.0};
}

// With x0 = 16 and x1 = 216, value 2500 maps to 16 + 200 · 0.25 = 66.
double SpanSliderMovie::XOf(int value) const {
    const Track t = TrackGeometry();
    return t.x0 + (t.x1 - t.x0) * value / kScale;
}

wxPoint SpanSliderMovie::ThumbCentre(bool end) const {
    return wxPoint(static_cast<int>(std::lround(XOf(end ? end_ : start_))),
                   static_cast<int>(std::lround(TrackGeometry().y)));
}

// Inverse of XOf, rounded to the nearest position and clamped. With the same track, x = 66 gives
// 2500 and any x left of 16 gives 0.
int SpanSliderMovie::ValueAt(int x) const {
    const Track t = TrackGeometry();
    const double value = (x - t.x0) * kScale / (t.x1 - t.x0);
    return std::clamp(static_cast<int>(std::lround(value)), 0, kScale);
}

void SpanSliderMovie::MoveThumb(bool end, int value) {
    value = std::clamp(value, 0, kScale);
    // A thumb pushed past the other stops at it. With start 3000 and end 5000, moving the start to
    // 6000 leaves it at 5000.
    int start = start_, stop = end_;
    if (end)
        stop = std::max(value, start_);
    else
        start = std::min(value, end_);
    // The moved thumb becomes active even when nothing changed, and the repaint shows that. Only a
    // real change sends the command.
    active_end_ = end;
    if (start == start_ && stop == end_) {
        Refresh(false);
        return;
    }
    start_ = start;
    end_ = stop;
    Refresh(false);
    SendCommand(ChangeCommand(start_, end_));
}

void SpanSliderMovie::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxRect v = VisibleRect();
    // An empty visible strip paints nothing.
    if (v.width <= 0 || v.height <= 0) return;
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;

    // Only the visible strip is ours: it takes the parent's background.
    const wxColour back = GetParent() ? GetParent()->GetBackgroundColour() : art::kWhite;
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(back));
    gc->DrawRectangle(v.x, v.y, v.width, v.height);

    const Track t = TrackGeometry();
    const double a = XOf(start_), b = XOf(end_);
    // The whole track, then the chosen span over it in the accent colour.
    art::FillRoundedRect(*gc,
                         wxRect2DDouble(t.x0, t.y - kTrackHeight / 2, t.x1 - t.x0, kTrackHeight),
                         kTrackHeight / 2, art::kTrack);
    // The span's width is never negative. When disabled, the span and thumb rims use kOff instead
    // of the accent.
    art::FillRoundedRect(
        *gc, wxRect2DDouble(a, t.y - kTrackHeight / 2, std::max(b - a, 0.0), kTrackHeight),
        kTrackHeight / 2, IsEnabled() ? art::kAccent : art::kOff);

    const bool focused = HasFocus();
    for (int i = 0; i < 2; ++i) {
        const bool end = i == 1;
        const double x = end ? b : a;
        // The active thumb is marked as active only while the slider has focus.
        const bool active = focused && end == active_end_;
        const bool lit = hover_ == i || active || (drag_ == (end ? Drag::End : Drag::Start));
        if (lit) {
            // A soft halo marks the thumb under the mouse or the keys.
            gc->SetBrush(wxBrush(wxColour(art::kAccent.Red(), art::kAccent.Green(),
                                          art::kAccent.Blue(), active ? 56 : 32)));
            // The halo reaches 5 units past the thumb on each side. Its alpha is 56 for the
            // key-active thumb and 32 for a hovered or dragged one.
            gc->DrawEllipse(x - kThumbRadius - 5, t.y - kThumbRadius - 5, 2 * kThumbRadius + 10,
                            2 * kThumbRadius + 10);
        }
        // A faint shadow, then a white disc with an accent rim.
        gc->SetBrush(wxBrush(wxColour(15, 23, 42, 40)));
        // The shadow disc sits 1.5 units below the thumb, so only its lower edge shows.
        gc->DrawEllipse(x - kThumbRadius, t.y - kThumbRadius + 1.5, 2 * kThumbRadius,
                        2 * kThumbRadius);
        gc->SetPen(wxPen(IsEnabled() ? art::kAccent : art::kOff, 2));
        gc->SetBrush(wxBrush(art::kWhite));
        // Inset by 1 unit so the 2-unit rim stays within the 16-unit disc.
        gc->DrawEllipse(x - kThumbRadius + 1, t.y - kThumbRadius + 1, 2 * kThumbRadius - 2,
                        2 * kThumbRadius - 2);
        gc->SetPen(*wxTRANSPARENT_PEN);
    }
}

// Picks the nearer thumb. If the press is farther than kThumbRadius from it, that thumb first
// jumps to the press point, so the drag continues from there.
void SpanSliderMovie::OnLeftDown(wxMouseEvent& e) {
    SetFocus();
    const int x = e.GetPosition().x;
    const double da = std::abs(x - XOf(start_)), db = std::abs(x - XOf(end_));
    if (start_ == end_ && da <= kThumbRadius) {
        // Both thumbs lie here: the first move's direction chooses one.
        drag_ = Drag::Either;
        press_x_ = x;
    } else if (da < db || (da == db && x < XOf(start_))) {
        drag_ = Drag::Start;
        if (da > kThumbRadius) MoveThumb(false, ValueAt(x));
        active_end_ = false;
    } else {
        drag_ = Drag::End;
        if (db > kThumbRadius) MoveThumb(true, ValueAt(x));
        active_end_ = true;
    }
    if (!HasCapture()) CaptureMouse();
    Refresh(false);
}

void SpanSliderMovie::OnMotion(wxMouseEvent& e) {
    const int x = e.GetPosition().x;
    // The first motion away from the press point settles an Either drag: moving left takes the
    // start thumb, moving right the end thumb. A motion at the same x keeps waiting.
    if (drag_ == Drag::Either && x != press_x_) drag_ = x < press_x_ ? Drag::Start : Drag::End;
    if (drag_ == Drag::Start || drag_ == Drag::End) {
        MoveThumb(drag_ == Drag::End, ValueAt(x));
        return;
    }
    // Without a drag, a thumb counts as hovered within kThumbRadius + 3 of its centre. When both
    // qualify, the end thumb wins because it is checked last.
    const wxPoint p = e.GetPosition();
    int hover = -1;
    for (int i = 0; i < 2; ++i) {
        const wxPoint c = ThumbCentre(i == 1);
        if (std::hypot(p.x - c.x, p.y - c.y) <= kThumbRadius + 3) hover = i;
    }
    // Repaints only when the hovered thumb changes, not on every motion.
    if (hover != hover_) {
        hover_ = hover;
        Refresh(false);
    }
}

void SpanSliderMovie::OnLeftUp(wxMouseEvent& e) {
    // The release point counts too: motion events may be merged away on a quick drag.
    const int x = e.GetPosition().x;
    if (drag_ == Drag::Either && x != press_x_) drag_ = x < press_x_ ? Drag::Start : Drag::End;
    if (drag_ == Drag::Start || drag_ == Drag::End) MoveThumb(drag_ == Drag::End, ValueAt(x));
    // The drag ends even if it was never settled, in which case nothing moves.
    drag_ = Drag::None;
    if (HasCapture()) ReleaseMouse();
    Refresh(false);
}

void SpanSliderMovie::OnLeave(wxMouseEvent& e) {
    if (hover_ != -1) {
        hover_ = -1;
        Refresh(false);
    }
    e.Skip();
}

void SpanSliderMovie::OnKeyDown(wxKeyEvent& e) {
    // The step is 500 with Shift and 50 otherwise, 5% and 0.5% of 10000. The page keys move 1000.
    const int value = active_end_ ? end_ : start_;
    const int step = e.ShiftDown() ? kScale / 20 : kScale / 200;
    switch (e.GetKeyCode()) {
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            MoveThumb(active_end_, value - step);
            break;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            MoveThumb(active_end_, value + step);
            break;
        case WXK_PAGEDOWN:
            // Page Down lowers the active thumb and Page Up raises it.
            MoveThumb(active_end_, value - kScale / 10);
            break;
        case WXK_PAGEUP:
            MoveThumb(active_end_, value + kScale / 10);
            break;
        case WXK_HOME:
            MoveThumb(active_end_, 0);
            break;
        case WXK_END:
            MoveThumb(active_end_, kScale);
            break;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            // Up and Down only switch which thumb the keys move; neither thumb moves.
            active_end_ = true;
            Refresh(false);
            break;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            active_end_ = false;
            Refresh(false);
            break;
        default:
            // Other keys are passed on unhandled.
            e.Skip();
    }
}

void SpanSliderMovie::OnFocus(wxFocusEvent& e) {
    Refresh(false);
    e.Skip();
}

}  // namespace vz
