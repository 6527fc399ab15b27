// The playlist strip (the movie the main window loads as "scroller.swf"): the thumbnails of
// "videos.xml", newest first, in a column beside the player. A click on a thumbnail sends
// "PlayListClick_" followed by the entry's position; the wheel scrolls the column.
//
// The stage is 1280 x 400, placed so that the player covers its middle: the column sits at the
// stage's right, where the main window shows it. Main thread only.
#pragma once

#include <wx/bitmap.h>

#include <map>
#include <string>
#include <vector>

#include "library/playlist_file.h"
#include "movies/ui/movie.h"

namespace vz {

class ScrollerMovie : public Movie {
  public:
    explicit ScrollerMovie(wxWindow* parent);
    ~ScrollerMovie() override;

    // Reads "videos.xml" again and redraws. ReloadScroller() reaches the strip through this.
    void Reload();

    const std::vector<PlaylistEntry>& Entries() const { return entries_; }
    // A thumbnail's place in the panel at the current scroll position.
    wxRect ThumbnailRect(int index) const;
    // The entry under a point of the panel, or -1.
    int EntryAt(const wxPoint& point) const;
    void ScrollBy(int pixels);
    int ScrollOffset() const { return scroll_; }
    // The request a click on entry `index` sends.
    static std::string ClickCommand(int index);

    static constexpr int kStageWidth = 1280;
    static constexpr int kStageHeight = 400;
    static constexpr int kThumbWidth = 160;
    static constexpr int kThumbHeight = 90;

  private:
    wxRect ColumnRect() const;
    int MaxScroll() const;
    const wxBitmap& Thumbnail(const PlaylistEntry& entry);
    void OnPaint(wxPaintEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeave(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnWheel(wxMouseEvent& e);

    std::vector<PlaylistEntry> entries_;
    std::map<std::string, wxBitmap> thumbnails_;  // by image name, dropped at every reload
    int scroll_ = 0;
    int hover_ = -1;
};

// Registers the library's movies with the movie host: the playlist strip for "scroller.swf".
// Call once at start-up, before the main window creates its movies.
void RegisterLibraryMovies();

}  // namespace vz
