/*
 * Holds the event that carries a movie's requests and the base panel's plumbing: CallFunction
 * parses a host request and hands it to the subclass's OnFunction, SendCommand builds a request
 * and queues it to the parent, and two registries map movie names and file names to factories that
 * create movies.
 */
#include "movies/ui/movie.h"

#include <map>

#include "movies/movie_names.h"
#include "movies/ui/empty_movie.h"
#include "movies/ui/menu_movie.h"
#include "movies/ui/monitor_movie.h"
#include "movies/ui/play_control_movie.h"

namespace vz {

wxDEFINE_EVENT(vzEVT_FLASH_CALL, FlashCallEvent);

// With no movie the event gets wxID_ANY.
FlashCallEvent::FlashCallEvent(wxEventType type, Movie* movie, std::string request)
    : wxCommandEvent(type, movie ? movie->GetId() : wxID_ANY),
      movie_(movie),
      request_(std::move(request)) {
    SetEventObject(movie);
}

// Created at the origin with zero size; the whole panel is repainted on resize because the layouts
// depend on the size.
Movie::Movie(wxWindow* parent, std::string name)
    : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(0, 0),
              wxCLIP_SIBLINGS | wxFULL_REPAINT_ON_RESIZE),
      name_(std::move(name)) {
    // The paint handlers draw what they show and nothing else.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

bool Movie::CallFunction(std::string_view request) {
    std::optional<InvokeRequest> call = ParseInvokeRequest(request);
    if (!call) return false;
    return OnFunction(*call);
}

wxRect Movie::VisibleRect() const {
    const wxWindow* parent = GetParent();
    if (!parent) return GetClientRect();
    const wxPoint pos = GetPosition();
    const wxSize parent_size = parent->GetClientSize();
    // The parent's client area in the panel's coordinates: a panel at (-100, -20) in a 400 x 300
    // parent gives (100, 20, 400, 300), which is then clipped to the panel's own rectangle.
    wxRect visible(-pos.x, -pos.y, parent_size.x, parent_size.y);
    return visible.Intersect(GetClientRect());
}

void Movie::SendCommand(std::string_view command, const std::vector<InvokeArgument>& arguments) {
    wxWindow* parent = GetParent();
    if (!parent) return;
    // wxQueueEvent takes ownership of the heap event. With no parent the command is dropped.
    wxQueueEvent(
        parent, new FlashCallEvent(vzEVT_FLASH_CALL, this, BuildInvokeRequest(command, arguments)));
}

namespace {

std::map<std::string, MovieFactory, std::less<>>& Factories() {
    // Function-local statics are built on first use, so registrations at start-up find them ready;
    // std::less<> lets find take a string_view.
    static std::map<std::string, MovieFactory, std::less<>> factories = {
        {std::string(kMovieMenuEn), [](wxWindow* p) -> Movie* { return new MenuMovie(p, "EN"); }},
        {std::string(kMovieMenu), [](wxWindow* p) -> Movie* { return new MenuMovie(p, "RU"); }},
        {std::string(kMoviePlayControl),
         [](wxWindow* p) -> Movie* { return new PlayControlMovie(p); }},
        {std::string(kMovieMonitorEn),
         [](wxWindow* p) -> Movie* { return new MonitorMovie(p, "EN"); }},
        {std::string(kMovieMonitor),
         [](wxWindow* p) -> Movie* { return new MonitorMovie(p, "RU"); }},
        {std::string(kMovieEmpty), [](wxWindow* p) -> Movie* { return new EmptyMovie(p); }},
    };
    return factories;
}

std::map<std::string, MovieFactory, std::less<>>& FileFactories() {
    static std::map<std::string, MovieFactory, std::less<>> factories;
    return factories;
}

}  // namespace

void RegisterMovie(std::string name, MovieFactory factory) {
    Factories()[std::move(name)] = std::move(factory);
}

void RegisterMovieFile(std::string file_name, MovieFactory factory) {
    FileFactories()[std::move(file_name)] = std::move(factory);
}

Movie* CreateMovie(wxWindow* parent, std::string_view name) {
    auto it = Factories().find(name);
    // An empty factory counts as no movie.
    if (it == Factories().end() || !it->second) return nullptr;
    return it->second(parent);
}

Movie* LoadMovieFile(wxWindow* parent, const std::filesystem::path& file) {
    // Only the file name is matched, so any path ending in scroller.swf finds the same factory.
    auto it = FileFactories().find(file.filename().string());
    if (it != FileFactories().end() && it->second) return it->second(parent);
    return CreateMovie(parent, kMovieEmpty);
}

}  // namespace vz
