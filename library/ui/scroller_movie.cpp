/*
 * Draws a scrollable column of playlist thumbnails on a Movie stage, right of the player area, and
 * turns a click on one into the command "PlayListClick_<index>". Reload reads the playlist, drops
 * cached bitmaps and clamps the scroll. Painting, hit tests and wheel scrolling all place entries
 * through ThumbnailRect, which offsets each one by index times kPitch minus scroll_. The last
 * instance made is kept in g_strip, so the scroller reload hook can reach it.
 */
#include "library/ui/scroller_movie.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>

#include <algorithm>

#include "common/globals.h"
#include "library/thumbnails.h"
#include "library/ui/library_art.h"
#include "movies/movie_names.h"
#include "movies/ui/movie_art.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

// The column: right of the player area (which covers stage x 465-1105 and y 4-364), above the
// control bar.
constexpr int kColumnLeft = 1108;
constexpr int kColumnTop = 4;
constexpr int kColumnBottom = 364;
constexpr int kPad = 4;
// Each entry takes its thumbnail height plus an 8 pixel gap.
constexpr int kPitch = ScrollerMovie::kThumbHeight + 8;

// The reload hook reads this rather than capturing an instance, so it always reaches the last
// scroller made, or nothing.
ScrollerMovie* g_strip = nullptr;

// A thumbnail named in the playlist, if it lies inside the program folder.
fs::path ThumbnailFile(const std::string& image) {
    // After normalizing, "a/../b.png" becomes "b.png" and is kept, while "../x.png" keeps its ".."
    // and is refused, as is an absolute path.
    const fs::path relative = fs::path(image).lexically_normal();
    if (relative.empty() || relative.is_absolute()) return {};
    for (const fs::path& part : relative)
        if (part == "..") return {};
    return fs::path(g_strProgramFolder) / relative;
}

}  // namespace

ScrollerMovie::ScrollerMovie(wxWindow* parent) : Movie(parent, std::string(kScrollerFileName)) {
    Bind(wxEVT_PAINT, &ScrollerMovie::OnPaint, this);
    Bind(wxEVT_MOTION, &ScrollerMovie::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &ScrollerMovie::OnLeave, this);
    Bind(wxEVT_LEFT_UP, &ScrollerMovie::OnLeftUp, this);
    Bind(wxEVT_MOUSEWHEEL, &ScrollerMovie::OnWheel, this);
    g_strip = this;
    SetScrollerReloadHook([] {
        if (g_strip) g_strip->Reload();
    });
    Reload();
}

ScrollerMovie::~ScrollerMovie() {
    // Only the registered instance clears the hook; an older one destroyed later leaves the newer
    // one's hook in place.
    if (g_strip == this) {
        g_strip = nullptr;
        SetScrollerReloadHook(nullptr);
    }
}

std::string ScrollerMovie::ClickCommand(int index) {
    return "PlayListClick_" + std::to_string(index);
}

void ScrollerMovie::Reload() {
    entries_ = ReadPlaylist(PlaylistFilePath());
    thumbnails_.clear();  // a remade thumbnail keeps its name
    // The playlist may have shrunk, so the old scroll could now be past the end.
    scroll_ = std::clamp(scroll_, 0, MaxScroll());
    hover_ = -1;
    Refresh(false);
}

wxRect ScrollerMovie::ColumnRect() const {
    return {kColumnLeft, kColumnTop, kThumbWidth + 2 * kPad, kColumnBottom - kColumnTop};
}

int ScrollerMovie::MaxScroll() const {
    // Content shorter than the 360 pixel column gives 0, so nothing scrolls.
    const int content = static_cast<int>(entries_.size()) * kPitch + kPad;
    return std::max(0, content - ColumnRect().height);
}

wxRect ScrollerMovie::ThumbnailRect(int index) const {
    const wxRect column = ColumnRect();
    // Entry 0 at scroll 0 sits at y 8: the column's top 4 plus the pad 4.
    return {column.x + kPad, column.y + kPad + index * kPitch - scroll_, kThumbWidth, kThumbHeight};
}

int ScrollerMovie::EntryAt(const wxPoint& point) const {
    const wxRect column = ColumnRect();
    // Thumbnails scrolled partly outside the column cannot be hit outside it.
    if (!column.Contains(point)) return -1;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (ThumbnailRect(i).Contains(point)) return i;
    return -1;
}

void ScrollerMovie::ScrollBy(int pixels) {
    const int next = std::clamp(scroll_ + pixels, 0, MaxScroll());
    // Wheeling down when already at MaxScroll changes nothing and skips the repaint.
    if (next == scroll_) return;
    scroll_ = next;
    Refresh(false);
}

const wxBitmap& ScrollerMovie::Thumbnail(const PlaylistEntry& entry) {
    // Failed loads are cached too, as invalid bitmaps, so a missing file is not read again on
    // every paint.
    auto it = thumbnails_.find(entry.image);
    if (it != thumbnails_.end()) return it->second;
    const fs::path file = ThumbnailFile(entry.image);
    wxImage image = file.empty() ? wxImage() : LoadImageQuietly(file);
    wxBitmap bitmap =
        image.IsOk() ? wxBitmap(ImageOfExactSize(image, kThumbWidth, kThumbHeight)) : wxBitmap();
    return thumbnails_.emplace(entry.image, bitmap).first->second;
}

void ScrollerMovie::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxRect column = ColumnRect().Intersect(VisibleRect());
    if (column.IsEmpty()) return;
    dc.SetClippingRegion(column);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(art::kBar));
    gc->DrawRectangle(column.x, column.y, column.width, column.height);

    wxFont font = GetFont();
    // One point smaller than the window's font, but never below 7.
    font.SetPointSize(std::max(7, font.GetPointSize() - 1));
    gc->SetFont(font, art::kWhite);

    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        const wxRect r = ThumbnailRect(i);
        // Entries wholly above or below the column are not drawn or loaded.
        if (r.GetBottom() < column.y || r.y > column.GetBottom()) continue;
        const wxBitmap& thumb = Thumbnail(entries_[i]);
        if (thumb.IsOk()) {
            gc->DrawBitmap(thumb, r.x, r.y, r.width, r.height);
        } else {
            // Without a bitmap, a rounded placeholder with a centered 28 pixel play icon stands
            // in.
            art::FillRoundedRect(*gc, wxRect2DDouble(r.x, r.y, r.width, r.height), 4,
                                 art::kSidebar);
            art::DrawIcon(*gc, art::Icon::Play,
                          wxRect2DDouble(r.x + r.width / 2 - 14, r.y + r.height / 2 - 14, 28, 28),
                          art::kSidebarIcon);
        }
        // The duration in a small dark label in the lower right corner.
        const wxString duration = wxString::FromUTF8(entries_[i].duration);
        if (!duration.empty()) {
            double w = 0, h = 0;
            gc->GetTextExtent(duration, &w, &h);
            // The text sits 8 pixels in from the right edge and 6 up from the bottom; its backing
            // is 3 wider on each side and 1 taller above and below.
            const double lx = r.GetRight() - w - 8, ly = r.GetBottom() - h - 6;
            art::FillRoundedRect(*gc, wxRect2DDouble(lx - 3, ly - 1, w + 6, h + 2), 3,
                                 wxColour(15, 23, 42, 200));
            gc->DrawText(duration, lx, ly);
        }
        if (i == hover_) {
            // The outline is inset by 1, and the pen is reset afterwards so the next entry's fills
            // have no border.
            gc->SetPen(wxPen(art::kAccent, 3));
            gc->SetBrush(*wxTRANSPARENT_BRUSH);
            gc->DrawRectangle(r.x + 1, r.y + 1, r.width - 2, r.height - 2);
            gc->SetPen(*wxTRANSPARENT_PEN);
        }
    }
}

void ScrollerMovie::OnMotion(wxMouseEvent& e) {
    const int over = EntryAt(e.GetPosition());
    if (over != hover_) {
        hover_ = over;
        SetCursor(over >= 0 ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
        Refresh(false);
    }
    e.Skip();
}

void ScrollerMovie::OnLeave(wxMouseEvent& e) {
    if (hover_ != -1) {
        hover_ = -1;
        Refresh(false);
    }
    e.Skip();
}

void ScrollerMovie::OnLeftUp(wxMouseEvent& e) {
    const int index = EntryAt(e.GetPosition());
    // The index follows entries_, which is the playlist's order.
    if (index >= 0) SendCommand(ClickCommand(index));
    e.Skip();
}

void ScrollerMovie::OnWheel(wxMouseEvent& e) {
    // Wheel events outside the column pass on; inside they are consumed.
    if (!ColumnRect().Contains(e.GetPosition())) return e.Skip();
    // The max guards a zero delta. Rotation 120 with delta 120 gives 1 line, which scrolls up by
    // half a pitch.
    const int lines = e.GetWheelRotation() / std::max(1, e.GetWheelDelta());
    ScrollBy(-lines * kPitch / 2);
}

void RegisterLibraryMovies() {
    // Makes a ScrollerMovie whenever a movie of this file name is opened.
    RegisterMovieFile(std::string(kScrollerFileName),
                      [](wxWindow* parent) -> Movie* { return new ScrollerMovie(parent); });
}

}  // namespace vz
