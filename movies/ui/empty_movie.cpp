#include "movies/ui/empty_movie.h"

#include <wx/dcclient.h>

#include "movies/movie_names.h"

namespace vz {

EmptyMovie::EmptyMovie(wxWindow* parent) : Movie(parent, std::string(kMovieEmpty)) {
    Bind(wxEVT_PAINT, &EmptyMovie::OnPaint, this);
}

void EmptyMovie::OnPaint(wxPaintEvent&) {
    // Nothing to draw: what lies below shows through.
    wxPaintDC dc(this);
}

}  // namespace vz
