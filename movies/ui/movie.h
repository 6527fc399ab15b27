// The movie host. A movie is a native panel of ours, created by its name. It talks to its host
// only through invoke requests (movies/invoke.h):
//  - movie to host: SendCommand queues a FlashCallEvent carrying the request text to the parent
//    window, which searches the text for command names;
//  - host to movie: CallFunction hands the movie a request naming one of its functions.
// Everything here runs on the main thread.
#pragma once

#include <wx/event.h>
#include <wx/panel.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "movies/invoke.h"

namespace vz {

class Movie;

// The notification a movie sends its parent: the request text and the movie that sent it.
class FlashCallEvent : public wxCommandEvent {
  public:
    FlashCallEvent(wxEventType type = wxEVT_NULL, Movie* movie = nullptr, std::string request = {});
    wxEvent* Clone() const override { return new FlashCallEvent(*this); }

    Movie* GetMovie() const { return movie_; }
    const std::string& GetRequest() const { return request_; }

  private:
    Movie* movie_;
    std::string request_;
};

wxDECLARE_EVENT(vzEVT_FLASH_CALL, FlashCallEvent);

class Movie : public wxPanel {
  public:
    Movie(wxWindow* parent, std::string name);

    const std::string& MovieName() const { return name_; }

    // Runs the function that the request names. Returns false when the text is no request or the
    // movie has no such function; the host ignores the result, as it ignores every reply.
    bool CallFunction(std::string_view request);

    // The part of the panel that the parent's client area shows, in the panel's coordinates.
    // Movies may be placed partly outside their parent and over each other: a movie paints only
    // what it shows (never clears its whole panel), so that the windows below stay visible
    // around it.
    wxRect VisibleRect() const;

  protected:
    // A host call; returns false for a function the movie does not have.
    virtual bool OnFunction(const InvokeRequest& call) { return false; }

    // Sends a command to the host (queued, so the host acts after the current event).
    void SendCommand(std::string_view command, const std::vector<InvokeArgument>& arguments = {});

  private:
    std::string name_;
};

using MovieFactory = std::function<Movie*(wxWindow* parent)>;

// Registers a movie by name (or, for LoadMovieFile, by file name). Movies made outside movies/
// (the playlist strip, the converter's and the cutter's movies) register here at start-up; a
// later registration replaces an earlier one.
void RegisterMovie(std::string name, MovieFactory factory);
void RegisterMovieFile(std::string file_name, MovieFactory factory);

// Creates the named movie as a child of parent; nullptr when no movie has that name.
Movie* CreateMovie(wxWindow* parent, std::string_view name);
// Creates the movie registered for the file's name; a file with no movie gives an EMPTY movie,
// as a player shows nothing for a movie it cannot load.
Movie* LoadMovieFile(wxWindow* parent, const std::filesystem::path& file);

}  // namespace vz
