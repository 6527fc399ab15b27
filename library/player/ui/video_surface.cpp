/*
 * Paints the player area in one of three ways. When the video-shown callback reports a picture, it
 * leaves the area to libvlc. When the player offers a still, it draws the still placed by
 * PlaceStillPicture on black. Otherwise it draws a gradient with a ringed play or note glyph. The
 * scaled still is cached and rebuilt only when its serial or target rectangle changes. The owner
 * supplies the callbacks for video, still and click.
 */
#include "library/player/ui/video_surface.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <memory>

#include "library/player/player_rules.h"
#include "library/player/ui/x11_window.h"

namespace vz {

namespace {

const wxColour kTop{0x1E, 0x29, 0x3B};
const wxColour kBottom{0x0F, 0x17, 0x2A};
const wxColour kRing{0x33, 0x41, 0x55};
const wxColour kVideoGlyph{0x60, 0xA5, 0xFA};
const wxColour kAudioGlyph{0x5E, 0xEA, 0xD4};

// A right-pointing triangle whose size is given as fractions of the ring radius r.
void DrawPlay(wxGraphicsContext& gc, double cx, double cy, double r) {
    wxGraphicsPath path = gc.CreatePath();
    path.MoveToPoint(cx - r * 0.38, cy - r * 0.55);
    path.AddLineToPoint(cx + r * 0.58, cy);
    path.AddLineToPoint(cx - r * 0.38, cy + r * 0.55);
    path.CloseSubpath();
    gc.SetBrush(wxBrush(kVideoGlyph));
    gc.FillPath(path);
}

// Two note heads, their stems and a slanted beam joining the stem tops, all scaled by r.
void DrawNote(wxGraphicsContext& gc, double cx, double cy, double r) {
    gc.SetBrush(wxBrush(kAudioGlyph));
    const double head = r * 0.2;
    gc.DrawEllipse(cx - r * 0.42 - head, cy + r * 0.3 - head * 0.8, head * 2, head * 1.6);
    gc.DrawEllipse(cx + r * 0.28 - head, cy + r * 0.18 - head * 0.8, head * 2, head * 1.6);
    const double stem = r * 0.08;
    gc.DrawRectangle(cx - r * 0.42 + head - stem, cy - r * 0.42, stem, r * 0.72);
    gc.DrawRectangle(cx + r * 0.28 + head - stem, cy - r * 0.54, stem, r * 0.72);
    wxGraphicsPath beam = gc.CreatePath();
    beam.MoveToPoint(cx - r * 0.42 + head - stem, cy - r * 0.42);
    beam.AddLineToPoint(cx + r * 0.28 + head, cy - r * 0.54);
    beam.AddLineToPoint(cx + r * 0.28 + head, cy - r * 0.38);
    beam.AddLineToPoint(cx - r * 0.42 + head - stem, cy - r * 0.26);
    beam.CloseSubpath();
    gc.FillPath(beam);
}

}  // namespace

VideoSurface::VideoSurface(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(0, 0), wxBORDER_NONE) {
    // wxBG_STYLE_PAINT is required for wxAutoBufferedPaintDC and stops a background erase before
    // each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(kBottom);
    Bind(wxEVT_PAINT, &VideoSurface::OnPaint, this);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        // Skip lets the click also reach the default handling.
        e.Skip();
        if (on_click_) on_click_();
    });
}

void VideoSurface::ShowPlaceholder(bool audio) {
    // An unchanged kind causes no repaint.
    if (audio_ == audio) return;
    audio_ = audio;
    Refresh(false);
}

void VideoSurface::PlacePlayerArea(int y) {
    SetSize(kLeft, y, kWidth, kHeight);
    Raise();
}

void VideoSurface::RedrawVideoArea() {
    Refresh(false);
    // Update paints immediately rather than waiting for the next idle repaint.
    Update();
}

uint32_t VideoSurface::WindowId() { return X11WindowId(this); }

void VideoSurface::PaintStill(wxDC& dc, const Still& still) {
    const wxSize size = GetClientSize();
    const PictureRect place = PlaceStillPicture(size.x, size.y, still.aspect, still.picture->width,
                                                still.picture->height);
    const wxRect rect(place.x, place.y, place.width, place.height);
    // The PNG is decoded again only for a new serial, a new rectangle or a missing bitmap, so
    // repaints at the same size reuse the cached bitmap.
    if (still.picture->serial != still_serial_ || rect != still_rect_ || !still_bitmap_.IsOk()) {
        // The PNG handler is registered on first use if the application has not added it.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        wxMemoryInputStream in(still.picture->png.data(), still.picture->png.size());
        wxImage image(in, wxBITMAP_TYPE_PNG);
        // A failed decode or an empty rectangle leaves an invalid bitmap, and only the black
        // background is drawn.
        still_bitmap_ = image.IsOk() && rect.width > 0 && rect.height > 0
                            ? wxBitmap(image.Scale(rect.width, rect.height, wxIMAGE_QUALITY_HIGH))
                            : wxBitmap();
        still_serial_ = still.picture->serial;
        still_rect_ = rect;
    }
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (still_bitmap_.IsOk()) dc.DrawBitmap(still_bitmap_, rect.GetPosition());
}

void VideoSurface::OnPaint(wxPaintEvent&) {
    if (video_shown_ && video_shown_()) {
        // A paint handler must still create a wxPaintDC, even when it draws nothing.
        wxPaintDC dc(this);  // libvlc's picture is in the window; leave it
        return;
    }
    wxAutoBufferedPaintDC dc(this);
    if (std::optional<Still> still = still_ ? still_() : std::nullopt; still && still->picture) {
        PaintStill(dc, *still);
        return;
    }
    const wxSize size = GetClientSize();
    dc.GradientFillLinear(wxRect(size), kTop, kBottom, wxSOUTH);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // A zero-sized area gets no glyph.
    if (!gc || size.x <= 0 || size.y <= 0) return;
    const double cx = size.x / 2.0, cy = size.y / 2.0;
    // The ring radius is 17% of the shorter side: 61.2 pixels for a 640x360 area.
    const double r = std::min(size.x, size.y) * 0.17;
    gc->SetPen(wxPen(kRing, 6));
    // The ring is filled with its own colour at alpha 140.
    gc->SetBrush(wxBrush(wxColour(kRing.Red(), kRing.Green(), kRing.Blue(), 140)));
    gc->DrawEllipse(cx - r, cy - r, 2 * r, 2 * r);
    gc->SetPen(*wxTRANSPARENT_PEN);
    if (audio_) {
        DrawNote(*gc, cx, cy, r);
    } else {
        DrawPlay(*gc, cx, cy, r);
    }
}

}  // namespace vz
