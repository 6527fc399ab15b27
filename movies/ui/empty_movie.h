// EMPTY: the blank movie. It shows its parent's background and has no functions.
#pragma once

#include "movies/ui/movie.h"

namespace vz {

class EmptyMovie : public Movie {
  public:
    explicit EmptyMovie(wxWindow* parent);

  private:
    void OnPaint(wxPaintEvent& e);
};

}  // namespace vz
