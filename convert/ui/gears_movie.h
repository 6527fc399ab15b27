// GEARS_EN: the converter's progress movie. Two turning gears and the percent of the file being
// converted, which the host sets with CallMeFromApplicationSetPercent (one string argument such
// as "37%"). Main thread only.
#pragma once

#include <wx/timer.h>

#include <string>

#include "movies/ui/movie.h"

namespace vz {

class GearsMovie : public Movie {
  public:
    explicit GearsMovie(wxWindow* parent);
    ~GearsMovie() override;

    const std::string& PercentText() const { return percent_; }

  protected:
    bool OnFunction(const InvokeRequest& call) override;

  private:
    void OnPaint(wxPaintEvent& e);
    void OnTick(wxTimerEvent& e);

    std::string percent_;
    double angle_ = 0;
    wxTimer timer_;
};

// Registers GEARS_EN with the movie host; called once at start-up.
void RegisterConverterMovies();

}  // namespace vz
