// Colours and line icons shared by our movies: one palette and one icon set, drawn as vector
// paths so they stay crisp at any size.
#pragma once

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/graphics.h>
#include <wx/pen.h>

namespace vz::art {

// Palette (slate greys with one blue accent).
inline const wxColour kSidebar{0x1E, 0x29, 0x3B};
inline const wxColour kSidebarHover{0x33, 0x41, 0x55};
inline const wxColour kSidebarIcon{0xCB, 0xD5, 0xE1};
inline const wxColour kSidebarRule{0x33, 0x41, 0x55};
inline const wxColour kAccent{0x25, 0x63, 0xEB};
inline const wxColour kAccentPressed{0x1D, 0x4E, 0xD8};
inline const wxColour kBar{0xF1, 0xF5, 0xF9};
inline const wxColour kBarBorder{0xE2, 0xE8, 0xF0};
inline const wxColour kBarHover{0xE2, 0xE8, 0xF0};
inline const wxColour kText{0x33, 0x41, 0x55};
inline const wxColour kMutedText{0x64, 0x74, 0x8B};
inline const wxColour kTrack{0xCB, 0xD5, 0xE1};
inline const wxColour kOn{0x16, 0xA3, 0x4A};
inline const wxColour kOff{0x94, 0xA3, 0xB8};
inline const wxColour kRecord{0xEF, 0x44, 0x44};
inline const wxColour kWhite{0xFF, 0xFF, 0xFF};

enum class Icon {
    Download,
    RecordScreen,
    Microphone,
    Scissors,
    Convert,
    Trash,
    Pencil,
    Import,
    Export,
    Disc,
    Grid,
    Sliders,
    Info,
    Help,
    Play,
    Pause,
    Replay,
    Stop,
    Camera,
    External,
    Speaker,
    SpeakerMuted,
    Minus,
    Plus,
};

// Draws the icon centred in box, in colour. The icons are drawn on a 24-unit grid.
void DrawIcon(wxGraphicsContext& gc, Icon icon, const wxRect2DDouble& box, const wxColour& colour);

// A rounded rectangle filled with colour.
void FillRoundedRect(wxGraphicsContext& gc, const wxRect2DDouble& r, double radius,
                     const wxColour& colour);

}  // namespace vz::art
