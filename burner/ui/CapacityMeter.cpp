/*
 * Draws a rounded bar whose filled share is value over range. The fill is green normally and red
 * when the error flag is set. Each setter stores its value and asks for a repaint.
 */
#include "burner/ui/CapacityMeter.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include <algorithm>
#include <memory>

CapacityMeter::CapacityMeter(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE) {
    // wxAutoBufferedPaintDC needs the paint background style, and it avoids flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CapacityMeter::OnPaint, this);
}

void CapacityMeter::SetRange(int range) {
    // A range of at least 1 keeps the division in OnPaint away from zero.
    m_range = std::max(range, 1);
    Refresh();
}

void CapacityMeter::SetValue(int value) {
    m_value = std::clamp(value, 0, m_range);
    Refresh();
}

void CapacityMeter::SetError(bool error) {
    m_error = error;
    Refresh();
}

wxSize CapacityMeter::DoGetBestClientSize() const { return FromDIP(wxSize(200, 14)); }

void CapacityMeter::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const wxSize size = GetClientSize();
    const double radius = std::min(size.y / 2.0, static_cast<double>(FromDIP(3)));
    gc->SetPen(wxPen(wxColour(0xC8, 0xCC, 0xD2)));
    gc->SetBrush(wxBrush(wxColour(0xEE, 0xF0, 0xF3)));
    gc->DrawRoundedRectangle(0.5, 0.5, size.x - 1.0, size.y - 1.0, radius);
    // For example, a width of 202 with value 50 out of 100 fills 100 pixels.
    const double fill = (size.x - 2.0) * m_value / m_range;
    if (fill <= 0) return;
    const wxColour colour = m_error ? wxColour(0xD6, 0x36, 0x3A) : wxColour(0x2E, 0x7D, 0x32);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(colour));
    // The fill is at least two radii wide, so small values still draw as a well-formed rounded
    // end.
    gc->DrawRoundedRectangle(1.0, 1.0, std::max(fill, 2.0 * radius), size.y - 2.0, radius - 1.0);
}
