// The bitmaps the program ships by number (251 list watermark, 302/303 default list icons, 304/315
// player placeholders), read from "<program folder>/res/<number>.png". A missing or unreadable
// file gives a plain stand-in drawn here, of the same size, so nothing that counts on a picture
// ever goes without one. Main thread only.
#pragma once

#include <wx/image.h>

#include <filesystem>

namespace vz {

// Adds the PNG and JPEG readers to wxImage once; BMP is always there.
void EnsureImageHandlers();

// The folder the numbered bitmaps are read from; default g_strProgramFolder + "res". Tests point
// it elsewhere; an empty path returns to the default.
void SetResourceFolder(const std::filesystem::path& folder);

wxImage LoadResourceImage(int number);

// The image at exactly width x height (scaled when it is not), so that image lists, which refuse
// or split pictures of another size, receive one picture per call.
wxImage ImageOfExactSize(const wxImage& image, int width, int height);

// Loads a picture file without logging a failure; an invalid image when it cannot be read.
wxImage LoadImageQuietly(const std::filesystem::path& file);

}  // namespace vz
