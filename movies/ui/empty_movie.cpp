#include "movies/ui/empty_movie.h"

#include "movies/movie_names.h"

#include <wx/dcbuffer.h>

namespace vz {

EmptyMovie::EmptyMovie(wxWindow* parent) : Movie(parent, std::string(kMovieEmpty)) {
    Bind(wxEVT_PAINT, &EmptyMovie::OnPaint, this);
}

void EmptyMovie::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : *wxWHITE));
    dc.Clear();
}

}  // namespace vz
