#include "movies/ui/monitor_movie.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <memory>

#include "movies/movie_names.h"
#include "movies/ui/movie_art.h"

namespace vz {

MonitorMovie::MonitorMovie(wxWindow* parent, const std::string& language)
    : Movie(parent, language == "EN" ? std::string(kMovieMonitorEn) : std::string(kMovieMonitor)),
      english_(language == "EN"),
      spots_(this, [this] { return MakeSpots(); }) {
    Bind(wxEVT_PAINT, &MonitorMovie::OnPaint, this);
}

std::vector<HotSpot> MonitorMovie::MakeSpots() {
    const wxRect r = SwitchRect();
    if (r.width <= 0 || r.height <= 0) return {};
    return {{r,
             wxString::FromUTF8(english_ ? "Catch the media that your browser plays"
                                         : "Перехватывать медиафайлы, которые проигрывает браузер"),
             [this] { SendCommand(enabled_ ? "Disable" : "Enable"); }}};
}

bool MonitorMovie::OnFunction(const InvokeRequest& call) {
    if (call.name == "SetFlashMonitoringEnabled")
        enabled_ = true;
    else if (call.name == "SetFlashMonitoringDisabled")
        enabled_ = false;
    else
        return false;
    Refresh(false);
    return true;
}

wxRect MonitorMovie::SwitchRect() const {
    const wxRect v = VisibleRect();
    // The label and the switch, from the left edge of the visible strip.
    return wxRect(v.x + 4, v.y, std::min(v.width - 4, 190), v.height);
}

void MonitorMovie::OnPaint(wxPaintEvent&) {
    // Only the switch and its label are painted; the rest of the stage stays see-through.
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const wxRect r = SwitchRect();
    if (r.width <= 0 || r.height <= 0) return;
    spots_.Update();

    // A pill switch, then its label.
    const double h = std::min(10.0, r.height - 2.0);
    const double w = h * 2.0;
    const double y = r.y + (r.height - h) / 2.0;
    const wxColour track = enabled_ ? art::kOn : art::kOff;
    art::FillRoundedRect(*gc, wxRect2DDouble(r.x, y, w, h), h / 2, track);
    gc->SetBrush(wxBrush(art::kWhite));
    const double knob = h - 3;
    gc->DrawEllipse(enabled_ ? r.x + w - knob - 1.5 : r.x + 1.5, y + 1.5, knob, knob);

    // The label fills the strip's height in the dark text colour: the strip is only 12 pixels
    // high, and a smaller or paler label cannot be read.
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPixelSize(wxSize(0, std::max(11, r.height)));
    const bool hover = spots_.Hover() == 0;
    gc->SetFont(font, hover ? art::kOn : art::kText);
    const char* label = english_ ? (enabled_ ? "Media catching: on" : "Media catching: off")
                                 : (enabled_ ? "Перехват медиа: вкл." : "Перехват медиа: выкл.");
    const wxString text = wxString::FromUTF8(label);
    double tw, th;
    gc->GetTextExtent(text, &tw, &th);
    gc->DrawText(text, r.x + w + 6, r.y + (r.height - th) / 2.0);
}

}  // namespace vz
