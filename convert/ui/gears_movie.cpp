/*
 * A progress animation: an 80 ms timer turns angle_ and repaints while the movie is on screen, and
 * each paint draws two gears plus the percent text last set through OnFunction.
 */
#include "convert/ui/gears_movie.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <cmath>
#include <memory>

#include "movies/movie_names.h"

namespace vz {

namespace {

// A gear outline around (cx, cy): `teeth` teeth between radii r_in and r_out, turned by angle.
wxGraphicsPath GearPath(wxGraphicsContext& gc, double cx, double cy, double r_in, double r_out,
                        int teeth, double angle) {
    wxGraphicsPath path = gc.CreatePath();
    // Each tooth takes four steps: steps 1 and 2 sit on r_out and 0 and 3 on r_in; 12 teeth give
    // 48 steps, and i running up to points closes the outline at its start angle.
    const int points = teeth * 4;
    for (int i = 0; i <= points; ++i) {
        const double a = angle + 2 * M_PI * i / points;
        const double r = (i % 4 == 1 || i % 4 == 2) ? r_out : r_in;
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            path.MoveToPoint(x, y);
        else
            path.AddLineToPoint(x, y);
    }
    path.CloseSubpath();
    // With the odd-even fill this inner circle, 0.35 of r_in, becomes a hole.
    path.AddCircle(cx, cy, r_in * 0.35);
    return path;
}

}  // namespace

GearsMovie::GearsMovie(wxWindow* parent) : Movie(parent, std::string(kMovieGearsEn)), timer_(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &GearsMovie::OnPaint, this);
    Bind(wxEVT_TIMER, &GearsMovie::OnTick, this);
    timer_.Start(80);
}

GearsMovie::~GearsMovie() { timer_.Stop(); }

bool GearsMovie::OnFunction(const InvokeRequest& call) {
    // Only this function with at least one argument is handled; false leaves every other call to
    // the host.
    if (call.name != "CallMeFromApplicationSetPercent" || call.arguments.empty()) return false;
    percent_ = call.arguments[0].text;
    Refresh();
    return true;
}

void GearsMovie::OnTick(wxTimerEvent&) {
    // Off screen the angle stays put and nothing is redrawn.
    if (!IsShownOnScreen()) return;
    angle_ += 0.08;
    Refresh();
}

void GearsMovie::OnPaint(wxPaintEvent&) {
    // wxAutoBufferedPaintDC needs the wxBG_STYLE_PAINT set in the constructor.
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const wxSize size = GetClientSize();
    const double cx = size.x / 2.0, cy = size.y / 2.0 - 20;
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(wxColour(37, 99, 235)));
    gc->FillPath(GearPath(*gc, cx - 40, cy, 46, 60, 12, angle_), wxODDEVEN_RULE);
    gc->SetBrush(wxBrush(wxColour(13, 148, 136)));
    // The small gear turns the other way at 12/8 the speed, the tooth ratio, so the teeth keep
    // meshing; e.g. angle_ 0.8 gives -1.2 + 0.2 = -1.0.
    gc->FillPath(GearPath(*gc, cx + 52, cy - 40, 26, 36, 8, -angle_ * 12 / 8 + 0.2),
                 wxODDEVEN_RULE);
    if (!percent_.empty()) {
        wxFont font = GetFont();
        font.SetPointSize(22);
        font.MakeBold();
        gc->SetFont(font, wxColour(30, 41, 59));
        const wxString text = wxString::FromUTF8(percent_);
        double w = 0, h = 0;
        gc->GetTextExtent(text, &w, &h);
        gc->DrawText(text, cx - w / 2, cy + 80);
    }
}

void RegisterConverterMovies() {
    RegisterMovie(std::string(kMovieGearsEn),
                  [](wxWindow* parent) -> Movie* { return new GearsMovie(parent); });
}

}  // namespace vz
