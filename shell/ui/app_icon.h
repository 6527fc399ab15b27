// The program's icon, drawn by us: a blue rounded square with a white play sign and a red
// recording dot.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

namespace vz {

wxBitmap MakeAppBitmap(int size);
// The icon in the sizes window managers and trays ask for.
wxIconBundle MakeAppIcons();

}  // namespace vz
