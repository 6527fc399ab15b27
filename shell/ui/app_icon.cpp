/*
 * Draws the program's icon with wxGraphicsContext into a transparent wxImage of any square size,
 * and packs that drawing at six sizes into one icon bundle.
 */
#include "shell/ui/app_icon.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/rawbmp.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vz {

// The alpha channel is zeroed first so everything outside the rounded square stays see-through.
// Every shape scales with size: at 32 the square starts at about 0.96 px and its corner radius is
// about 7 px.
wxBitmap MakeAppBitmap(int size) {
    wxImage image(size, size);
    image.InitAlpha();
    std::memset(image.GetAlpha(), 0, static_cast<size_t>(size) * size);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    if (gc) {
        const double s = size;
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(gc->CreateLinearGradientBrush(0, 0, 0, s, wxColour(0x3B, 0x82, 0xF6),
                                                   wxColour(0x1D, 0x4E, 0xD8)));
        gc->DrawRoundedRectangle(s * 0.03, s * 0.03, s * 0.94, s * 0.94, s * 0.22);
        wxGraphicsPath play = gc->CreatePath();
        play.MoveToPoint(s * 0.36, s * 0.27);
        play.AddLineToPoint(s * 0.74, s * 0.5);
        play.AddLineToPoint(s * 0.36, s * 0.73);
        play.CloseSubpath();
        gc->SetBrush(wxBrush(*wxWHITE));
        gc->FillPath(play);
        gc->SetBrush(wxBrush(wxColour(0xEF, 0x44, 0x44)));
        // The dot's white outline is size/24 px wide but at least 1, so 16 and 24 give 1, 48 gives
        // 2 and 128 gives 5.
        gc->SetPen(wxPen(*wxWHITE, std::max(1, size / 24)));
        gc->DrawEllipse(s * 0.66, s * 0.08, s * 0.24, s * 0.24);
        gc.reset();  // draws into the image
    }
    // When no graphics context could be made, the bitmap is the fully transparent square.
    return wxBitmap(image);
}

wxIconBundle MakeAppIcons() {
    wxIconBundle bundle;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        wxIcon icon;
        icon.CopyFromBitmap(MakeAppBitmap(size));
        bundle.AddIcon(icon);
    }
    return bundle;
}

}  // namespace vz
