/*
 * Runs the player's control bar. Host function calls land in OnFunction, which stores the time
 * texts, position, play-button state and volume and requests a repaint; OnPaint then draws
 * everything from those fields. ComputeLayout derives every control rectangle from VisibleRect on
 * each call, and both MakeSpots, whose callback is handed to spots_, and the painting use it, so
 * clicks and drawing line up. Buttons send commands through their hot-spot callbacks. The seek
 * track is handled by the mouse handlers here, which keep a drag position until release and then
 * send one SeekCommand.
 */
#include "movies/ui/play_control_movie.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "movies/movie_names.h"
#include "movies/ui/movie_art.h"

namespace vz {

namespace {
using art::Icon;
constexpr int kContentLeft = 202;  // the video area's left edge on the stage
constexpr int kStageRight = 838;
// Side of each round button and the height of every control box.
constexpr int kButton = 28;
}  // namespace

// end_glow_ gets this window as its owner, so its wxEVT_TIMER events arrive here and reach the
// timer binding below.
PlayControlMovie::PlayControlMovie(wxWindow* parent)
    : Movie(parent, std::string(kMoviePlayControl)),
      spots_(this, [this] { return MakeSpots(); }),
      end_glow_(this) {
    Bind(wxEVT_PAINT, &PlayControlMovie::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &PlayControlMovie::OnTrackDown, this);
    Bind(wxEVT_MOTION, &PlayControlMovie::OnTrackMotion, this);
    Bind(wxEVT_LEFT_UP, &PlayControlMovie::OnTrackUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &PlayControlMovie::OnCaptureLost, this);
    // end_glow_ is started one-shot. Its single tick comes after it has stopped, so this repaint
    // returns the track from the glow colour to the accent colour.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Refresh(false); });
}

// Formats percent with exactly two decimals: 37.5 becomes "37.50", giving
// MoveMySliderBBBBB(37.50)EEEEE. If to_chars fails, the text falls back to "0".
std::string PlayControlMovie::SeekCommand(double percent) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, percent, std::chars_format::fixed, 2);
    std::string text = ec == std::errc() ? std::string(buf, end) : "0";
    return "MoveMySliderBBBBB(" + text + ")EEEEE";
}

// Returns false for names it does not handle and true otherwise. Every handled call ends with a
// repaint.
bool PlayControlMovie::OnFunction(const InvokeRequest& call) {
    // Missing arguments read as empty strings, so a short call never indexes past the list.
    auto arg = [&](size_t i) -> std::string {
        return i < call.arguments.size() ? call.arguments[i].text : std::string();
    };
    if (call.name == "CallMeFromApplication") {
        time_ = arg(0);
        total_ = arg(1);
        int position = 0;
        const std::string p = arg(2);
        // from_chars writes only on success, so an empty or non-numeric position stays 0. Parsing
        // stops at the first non-digit, so "37.5" gives 37. The clamp then turns "150" into 100.
        std::from_chars(p.data(), p.data() + p.size(), position);
        position_ = std::clamp(position, 0, 100);
    } else if (call.name == "CallMeFromApplicationSetPlayButton") {
        const std::string state = arg(0);
        // Any other state string is ignored and the button keeps its last state.
        if (state == "one" || state == "two" || state == "three") play_button_ = state;
    } else if (call.name == "CallMeFromApplicationPlayEndAnimation") {
        position_ = 100;
        // Jumps the track to the end and starts the one-shot timer. The track's filled part paints
        // in kOn while the timer runs.
        end_glow_.StartOnce(900);
    } else if (call.name == "CallMeFromApplicationSetVolume") {
        const std::string text = arg(0);
        // Only the two fixed on/off texts change muted_. Any other text, including an empty one,
        // is stored as the volume shown.
        if (text == "Вкл.")
            muted_ = false;
        else if (text == "Выкл.")
            muted_ = true;
        else
            volume_ = text;
    } else {
        return false;
    }
    Refresh(false);
    return true;
}

// Every box is vertically centred on the visible strip. Play, stop and time pack rightward from
// the left edge, the other buttons and the volume text pack leftward from the right edge, and the
// track takes what lies between.
PlayControlMovie::Layout PlayControlMovie::ComputeLayout() const {
    const wxRect visible = VisibleRect();
    // The bar spans the visible part clipped to 202..838. With a visible x range of 0..839, left
    // is 202 and right is min(840, 838) = 838.
    const int left = std::max(visible.x, kContentLeft);
    const int right = std::min(visible.GetRight() + 1, kStageRight);
    const int cy = visible.y + visible.height / 2;
    auto box = [&](int x, int w) { return wxRect(x, cy - kButton / 2, w, kButton); };
    Layout l;
    int x = left + 2;
    l.play = box(x, kButton);
    x += kButton + 2;
    l.stop = box(x, kButton);
    x += kButton + 8;
    l.time = box(x, 118);
    x += 118 + 6;
    // Continuing the example, the left side puts play at 204, stop at 234 and time at 270, so x
    // becomes 394. The right side ends with camera at 628 and r at 618, so the track spans
    // 394..618, width 224.
    int r = right - 2;
    l.plus = box(r - 24, 24);
    r -= 24;
    l.volume = box(r - 40, 40);
    r -= 40;
    l.minus = box(r - 24, 24);
    r -= 24;
    l.mute = box(r - kButton, kButton);
    r -= kButton + 8;
    l.external = box(r - kButton, kButton);
    r -= kButton;
    l.camera = box(r - kButton, kButton);
    r -= kButton + 10;
    // The width clamps to 0 when the strip is too narrow for both groups.
    l.track = wxRect(x, cy - 8, std::max(0, r - x), 16);
    return l;
}

// The order here matters. OnPaint treats index 0 as the play button and pairs indexes 1..6 with
// its own icon list in this same order.
std::vector<HotSpot> PlayControlMovie::MakeSpots() {
    const Layout l = ComputeLayout();
    // Command and tip follow the play-button state: "two" pauses, "three" replays, and anything
    // else plays.
    const char* play_command = play_button_ == "two"     ? "PlayerPause"
                               : play_button_ == "three" ? "PlayerReplay"
                                                         : "PlayerPlay";
    const char* play_tip = play_button_ == "two"     ? "Pause"
                           : play_button_ == "three" ? "Play again"
                                                     : "Play";
    return {
        {l.play, play_tip, [this, play_command] { SendCommand(play_command); }},
        {l.stop, "Stop", [this] { SendCommand("PlayerStrop"); }},
        {l.camera, "Save a picture of the paused video", [this] { SendCommand("MakeScreenShot"); }},
        {l.external, "Play in an external player", [this] { SendCommand("ExternalPlayer"); }},
        {l.mute, muted_ ? "Sound on" : "Mute", [this] { SendCommand("VolumeMute"); }},
        {l.minus, "Quieter", [this] { SendCommand("VolumeMinus"); }},
        {l.plus, "Louder", [this] { SendCommand("VolumePlus"); }},
    };
}

// Maps x to 0..100 across the track. With the track at 394..618, x = 506 gives 50. Points beyond
// either end clamp to 0 or 100, and a zero-width track returns 0.
double PlayControlMovie::PercentAt(int x) const {
    const wxRect track = ComputeLayout().track;
    if (track.width <= 0) return 0;
    return std::clamp(100.0 * (x - track.x) / track.width, 0.0, 100.0);
}

void PlayControlMovie::OnTrackDown(wxMouseEvent& e) {
    // Skip lets other handlers see the press as well. Presses outside the track are ignored here.
    e.Skip();
    if (!ComputeLayout().track.Contains(e.GetPosition())) return;
    dragging_ = true;
    drag_percent_ = PercentAt(e.GetX());
    // Capture keeps motion and release events coming here even when the pointer leaves the window
    // mid-drag.
    if (!HasCapture()) CaptureMouse();
    Refresh(false);
}

void PlayControlMovie::OnTrackMotion(wxMouseEvent& e) {
    e.Skip();
    if (!dragging_) return;
    drag_percent_ = PercentAt(e.GetX());
    Refresh(false);
}

void PlayControlMovie::OnTrackUp(wxMouseEvent& e) {
    e.Skip();
    if (!dragging_) return;
    dragging_ = false;
    if (HasCapture()) ReleaseMouse();
    drag_percent_ = PercentAt(e.GetX());
    // The shown position jumps to the release point at once, truncated so that 49.9 shows as 49.
    // The command carries the unrounded value.
    position_ = static_cast<int>(drag_percent_);
    SendCommand(SeekCommand(drag_percent_));
    Refresh(false);
}

// Losing capture ends the drag without seeking, so the track falls back to position_.
void PlayControlMovie::OnCaptureLost(wxMouseCaptureLostEvent&) {
    dragging_ = false;
    Refresh(false);
}

void PlayControlMovie::OnPaint(wxPaintEvent&) {
    // Only the bar is painted: the stage's other parts leave the windows below it visible.
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // Nothing is painted when no graphics context can be created, or below when the clipped bar
    // has no width.
    if (!gc) return;
    const Layout l = ComputeLayout();
    const wxRect visible = VisibleRect();
    const int left = std::max(visible.x, kContentLeft);
    const int right = std::min(visible.GetRight() + 1, kStageRight);
    if (right <= left) return;

    // The bar itself.
    art::FillRoundedRect(*gc, wxRect2DDouble(left, visible.y + 1, right - left, visible.height - 2),
                         8, art::kBarBorder);
    // An inner rectangle one unit smaller, in the bar colour, over the border-coloured one leaves
    // a one-unit rim.
    art::FillRoundedRect(
        *gc, wxRect2DDouble(left + 1, visible.y + 2, right - left - 2, visible.height - 4), 7,
        art::kBar);

    spots_.Update();
    const Icon play_icon = play_button_ == "two"     ? Icon::Pause
                           : play_button_ == "three" ? Icon::Replay
                                                     : Icon::Play;
    const auto& s = spots_.Spots();
    // Gives 2 for pressed, 1 for hovered and 0 otherwise, comparing this spot's index with
    // spots_'s pressed and hover indexes.
    auto state = [&](size_t i) {
        return spots_.Pressed() == int(i) ? 2 : spots_.Hover() == int(i) ? 1 : 0;
    };

    // Play button: a filled accent circle.
    {
        const wxRect& r = l.play;
        gc->SetPen(*wxTRANSPARENT_PEN);
        // The play circle is always filled and only darkens when pressed.
        gc->SetBrush(wxBrush(state(0) == 2 ? art::kAccentPressed : art::kAccent));
        gc->DrawEllipse(r.x + 1, r.y + 1, r.width - 2, r.height - 2);
        art::DrawIcon(*gc, play_icon, wxRect2DDouble(r.x + 7, r.y + 7, r.width - 14, r.height - 14),
                      art::kWhite);
    }
    const Icon icons[] = {Icon::Stop,     Icon::Camera,
                          Icon::External, muted_ ? Icon::SpeakerMuted : Icon::Speaker,
                          Icon::Minus,    Icon::Plus};
    // Starts at 1 because the play spot is drawn above, so s[i] pairs with icons[i - 1].
    for (size_t i = 1; i < s.size(); ++i) {
        const wxRect& r = s[i].rect;
        // Only a hovered or pressed button gets a circle behind it; a pressed one uses the track
        // colour.
        if (state(i)) {
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->SetBrush(wxBrush(state(i) == 2 ? art::kTrack : art::kBarHover));
            const int d = std::min(r.width, r.height);
            gc->DrawEllipse(r.x + (r.width - d) / 2.0, r.y + (r.height - d) / 2.0, d, d);
        }
        // Icons are a fixed 16 units, centred in each spot whatever its size.
        const double icon = 16;
        art::DrawIcon(
            *gc, icons[i - 1],
            wxRect2DDouble(r.x + (r.width - icon) / 2, r.y + (r.height - icon) / 2, icon, icon),
            art::kText);
    }

    // Time and volume texts.
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(9);
    gc->SetFont(font, art::kText);
    std::string time_text = time_;
    // Joins the texts as "time / total". With an empty time only the total shows; with an empty
    // total only the time shows.
    if (!total_.empty()) time_text += (time_text.empty() ? "" : " / ") + total_;
    const wxString time = wxString::FromUTF8(time_text);
    double tw, th;
    gc->GetTextExtent(time, &tw, &th);
    gc->DrawText(time, l.time.x, l.time.y + (l.time.height - th) / 2);
    gc->SetFont(font, art::kMutedText);
    const wxString volume = wxString::FromUTF8(volume_);
    gc->GetTextExtent(volume, &tw, &th);
    gc->DrawText(volume, l.volume.x + (l.volume.width - tw) / 2,
                 l.volume.y + (l.volume.height - th) / 2);

    // Seek track with its filled part and knob.
    const wxRect& t = l.track;
    // A track 10 units wide or less is not drawn at all.
    if (t.width > 10) {
        // While dragging, the track follows the pointer instead of the host's position.
        const double percent = dragging_ ? drag_percent_ : position_;
        const double cy = t.y + t.height / 2.0;
        art::FillRoundedRect(*gc, wxRect2DDouble(t.x, cy - 2, t.width, 4), 2, art::kTrack);
        // A 224-unit track at 25% fills 56 units, and the 12-unit knob is centred on that point.
        const double fill = t.width * percent / 100.0;
        const wxColour colour = end_glow_.IsRunning() ? art::kOn : art::kAccent;
        art::FillRoundedRect(*gc, wxRect2DDouble(t.x, cy - 2, fill, 4), 2, colour);
        gc->SetPen(wxPen(colour, 2));
        gc->SetBrush(wxBrush(art::kWhite));
        gc->DrawEllipse(t.x + fill - 6, cy - 6, 12, 12);
    }
}

}  // namespace vz
