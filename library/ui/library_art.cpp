/*
 * Loads the numbered bitmaps from the resource folder. When a file cannot be read, it builds a
 * solid-colour image sized for that number instead. It also provides helpers for quiet loading and
 * exact sizing. LoadResourceImage goes through LoadImageQuietly, which registers the image
 * handlers first.
 */
#include "library/ui/library_art.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/log.h>

#include <system_error>

#include "common/globals.h"

namespace vz {

namespace fs = std::filesystem;

namespace {

// Read at each load, so a change takes effect on the next LoadResourceImage call.
fs::path g_resource_folder;

// Sizes of the known numbers; any other number gets 32x32.
wxSize ResourceSize(int number) {
    switch (number) {
        case 251:
            return {153, 151};
        case 302:
            return {16, 16};
        case 303:
            return {32, 32};
        case 304:
        case 315:
            return {640, 360};
        default:
            return {32, 32};
    }
}

// A flat slate square (a dark one for icons and placeholders, white for the watermark).
wxImage StandIn(int number) {
    const wxSize size = ResourceSize(number);
    wxImage image(size);
    // Only 251 comes out white; every other number gets the dark colour.
    const bool light = number == 251;
    image.SetRGB(wxRect(size), light ? 255 : 51, light ? 255 : 65, light ? 255 : 85);
    return image;
}

}  // namespace

void EnsureImageHandlers() {
    // The FindHandler checks keep repeated calls from adding duplicate handlers.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
}

void SetResourceFolder(const fs::path& folder) { g_resource_folder = folder; }

wxImage LoadImageQuietly(const fs::path& file) {
    EnsureImageHandlers();
    std::error_code ec;
    // A missing path returns an invalid image before wx tries to open it.
    if (!fs::is_regular_file(file, ec)) return {};
    // Silences wx logging for this scope, so a file that fails to decode produces no log message
    // or error box.
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_ANY)) return {};
    return image;
}

wxImage LoadResourceImage(int number) {
    const fs::path folder =
        g_resource_folder.empty() ? fs::path(g_strProgramFolder) / "res" : g_resource_folder;
    wxImage image = LoadImageQuietly(folder / (std::to_string(number) + ".png"));
    return image.IsOk() ? image : StandIn(number);
}

wxImage ImageOfExactSize(const wxImage& image, int width, int height) {
    // An invalid input still yields a valid image of the requested size, filled with the same dark
    // colour.
    if (!image.IsOk()) {
        wxImage blank(width, height);
        blank.SetRGB(wxRect(0, 0, width, height), 51, 65, 85);
        return blank;
    }
    if (image.GetWidth() == width && image.GetHeight() == height) return image;
    // Scaling ignores the aspect ratio: 640x360 asked for at 32x32 comes out squeezed.
    return image.Scale(width, height, wxIMAGE_QUALITY_HIGH);
}

}  // namespace vz
