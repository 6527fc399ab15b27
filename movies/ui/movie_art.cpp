/*
 * Draws the shared icon set as vector paths. DrawIcon fits a square 24-unit grid into the given
 * box. Small helpers map each icon's grid coordinates through that Grid and add the shapes to one
 * of two paths, one stroked and one filled. After the switch, the stroke path is drawn with a
 * round-capped pen in the icon colour and no brush, then the fill path with that colour's brush
 * and no pen, so one icon can mix outlines and solid parts. FillRoundedRect is a separate helper
 * for solid rounded boxes with no outline.
 */
#include "movies/ui/movie_art.h"

#include <algorithm>
#include <cmath>

namespace vz::art {
namespace {

// Arc angles below are in radians. With screen y pointing down, a negative angle such as -kPi/3
// lies above and to the right of the centre.
constexpr double kPi = 3.14159265358979323846;

// Maps the 24-unit grid onto the box.
struct Grid {
    // x0,y0 is the grid origin in device units and s the size of one grid unit. For a 16x16 box s
    // is 16/24 ≈ 0.667, so grid point (12,12) lands on the box centre.
    double x0, y0, s;
    double X(double x) const { return x0 + x * s; }
    double Y(double y) const { return y0 + y * s; }
    // Scales a length without the origin offset, for radii, widths and corner radii.
    double L(double l) const { return l * s; }
};

// Each call starts its own subpath with a move, so consecutive Lines are never joined to each
// other.
void Line(wxGraphicsPath& p, const Grid& g, double x1, double y1, double x2, double y2) {
    p.MoveToPoint(g.X(x1), g.Y(y1));
    p.AddLineToPoint(g.X(x2), g.Y(y2));
}

// Starts a new subpath at the first point and joins the rest with straight segments. With close
// set, the last point is joined back to the first. An empty list adds nothing.
void Poly(wxGraphicsPath& p, const Grid& g, std::initializer_list<std::pair<double, double>> pts,
          bool close) {
    bool first = true;
    for (auto [x, y] : pts) {
        if (first)
            p.MoveToPoint(g.X(x), g.Y(y));
        else
            p.AddLineToPoint(g.X(x), g.Y(y));
        first = false;
    }
    if (close) p.CloseSubpath();
}

// The centre goes through X and Y but the radius only through L, since a radius is a length and
// takes no offset.
void Circle(wxGraphicsPath& p, const Grid& g, double cx, double cy, double r) {
    p.MoveToPoint(g.X(cx + r), g.Y(cy));
    p.AddCircle(g.X(cx), g.Y(cy), g.L(r));
}

// Position, size and corner radius are all in grid units. For example, RoundRect(2,4,20,13,2)
// spans grid x 2..22 and y 4..17.
void RoundRect(wxGraphicsPath& p, const Grid& g, double x, double y, double w, double h, double r) {
    p.AddRoundedRectangle(g.X(x), g.Y(y), g.L(w), g.L(h), g.L(r));
}

}  // namespace

// The transparent pen means only the brush shows. Both pen and brush stay set on gc afterwards.
void FillRoundedRect(wxGraphicsContext& gc, const wxRect2DDouble& r, double radius,
                     const wxColour& colour) {
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(colour));
    gc.DrawRoundedRectangle(r.m_x, r.m_y, r.m_width, r.m_height, radius);
}

void DrawIcon(wxGraphicsContext& gc, Icon icon, const wxRect2DDouble& box, const wxColour& colour) {
    // The icon uses the largest centred square that fits. For a 40x28 box, size is 28, the square
    // starts 6 units in from the left, and one grid unit is 28/24 ≈ 1.17.
    const double size = std::min(box.m_width, box.m_height);
    const Grid g{box.m_x + (box.m_width - size) / 2, box.m_y + (box.m_height - size) / 2,
                 size / 24.0};
    // Two paths let one icon have outlined and solid parts. A path that received nothing is still
    // stroked or filled, with no visible result.
    wxGraphicsPath stroke = gc.CreatePath();
    wxGraphicsPath fill = gc.CreatePath();

    switch (icon) {
        case Icon::Download:
            Line(stroke, g, 12, 3, 12, 15);
            Poly(stroke, g, {{7, 10}, {12, 15}, {17, 10}}, false);
            Poly(stroke, g, {{3, 15}, {3, 20}, {21, 20}, {21, 15}}, false);
            break;
        case Icon::RecordScreen:
            RoundRect(stroke, g, 2, 4, 20, 13, 2);
            Line(stroke, g, 8, 21, 16, 21);
            Line(stroke, g, 12, 17, 12, 21);
            Circle(fill, g, 12, 10.5, 3);
            break;
        case Icon::Microphone:
            RoundRect(stroke, g, 9, 2, 6, 12, 3);
            stroke.MoveToPoint(g.X(5), g.Y(11));
            // A half-circle of radius 7 centred on (12,11) runs between (5,11) and (19,11) to form
            // the stand's cup. The move puts the current point on the arc's start, so no
            // connecting line is drawn from the body.
            stroke.AddArc(g.X(12), g.Y(11), g.L(7), kPi, 0, false);
            Line(stroke, g, 12, 18, 12, 22);
            Line(stroke, g, 8, 22, 16, 22);
            break;
        case Icon::Scissors:
            Circle(stroke, g, 6, 6, 3);
            Circle(stroke, g, 6, 18, 3);
            // 8.1 is about 6 + 3·cos 45°, where a 45° line leaves a radius-3 handle circle, so the
            // blades start on the rims. The second blade is drawn in two pieces with a gap between
            // (12,12) and (14.5,14.5), where it passes under the first.
            Line(stroke, g, 20, 4, 8.1, 15.9);
            Line(stroke, g, 14.5, 14.5, 20, 20);
            Line(stroke, g, 8.1, 8.1, 12, 12);
            break;
        case Icon::Convert:
            Line(stroke, g, 4, 8, 19, 8);
            Poly(stroke, g, {{15, 4}, {19, 8}, {15, 12}}, false);
            Line(stroke, g, 20, 16, 5, 16);
            Poly(stroke, g, {{9, 12}, {5, 16}, {9, 20}}, false);
            break;
        case Icon::Trash:
            Line(stroke, g, 3, 6, 21, 6);
            Poly(stroke, g, {{9, 6}, {9, 3}, {15, 3}, {15, 6}}, false);
            Poly(stroke, g, {{5, 6}, {6, 21}, {18, 21}, {19, 6}}, false);
            Line(stroke, g, 10, 11, 10, 17);
            Line(stroke, g, 14, 11, 14, 17);
            break;
        case Icon::Pencil:
            Poly(stroke, g, {{16, 3}, {21, 8}, {8, 21}, {3, 21}, {3, 16}}, true);
            Line(stroke, g, 13.5, 5.5, 18.5, 10.5);
            break;
        case Icon::Import:
            Poly(stroke, g, {{6, 2}, {14, 2}, {20, 8}, {20, 22}, {6, 22}}, true);
            Poly(stroke, g, {{14, 2}, {14, 8}, {20, 8}}, false);
            Line(stroke, g, 13, 12, 13, 18);
            Line(stroke, g, 10, 15, 16, 15);
            break;
        case Icon::Export:
            Poly(stroke, g, {{3, 14}, {3, 20}, {21, 20}, {21, 14}}, false);
            Line(stroke, g, 12, 16, 12, 3);
            Poly(stroke, g, {{7, 8}, {12, 3}, {17, 8}}, false);
            break;
        case Icon::Disc:
            Circle(stroke, g, 12, 12, 9.5);
            Circle(stroke, g, 12, 12, 2.5);
            break;
        case Icon::Grid:
            RoundRect(stroke, g, 3, 3, 7, 7, 1.5);
            RoundRect(stroke, g, 14, 3, 7, 7, 1.5);
            RoundRect(stroke, g, 3, 14, 7, 7, 1.5);
            RoundRect(stroke, g, 14, 14, 7, 7, 1.5);
            break;
        case Icon::Sliders:
            Line(stroke, g, 3, 6, 21, 6);
            Line(stroke, g, 3, 12, 21, 12);
            Line(stroke, g, 3, 18, 21, 18);
            Circle(fill, g, 9, 6, 2.6);
            Circle(fill, g, 15, 12, 2.6);
            Circle(fill, g, 7, 18, 2.6);
            break;
        case Icon::Info:
            Circle(stroke, g, 12, 12, 10);
            Line(stroke, g, 12, 11, 12, 17);
            Circle(fill, g, 12, 7.5, 1.3);
            break;
        case Icon::Help:
            Circle(stroke, g, 12, 12, 10);
            stroke.MoveToPoint(g.X(9.2), g.Y(9.2));
            // Two cubic curves draw the question mark's hook from (9.2,9.2) over the top and down
            // to (12,13.6). Its dot is the filled circle below.
            stroke.AddCurveToPoint(g.X(9.4), g.Y(6.3), g.X(14.8), g.Y(6.0), g.X(14.9), g.Y(9.1));
            stroke.AddCurveToPoint(g.X(15.0), g.Y(11.0), g.X(12.0), g.Y(11.3), g.X(12.0),
                                   g.Y(13.6));
            Circle(fill, g, 12, 17.2, 1.3);
            break;
        case Icon::Play:
            Poly(fill, g, {{8, 5}, {19, 12}, {8, 19}}, true);
            break;
        case Icon::Pause:
            RoundRect(fill, g, 6, 5, 4, 14, 1);
            RoundRect(fill, g, 14, 5, 4, 14, 1);
            break;
        case Icon::Replay:
            // The arc starts at angle -pi/3 on a radius-8 circle, about (16, 5.07) in grid units.
            // It sweeps 1.7 pi, leaving a gap near the top right where the filled arrowhead sits.
            stroke.MoveToPoint(g.X(12 + 8 * std::cos(-kPi / 3)), g.Y(12 + 8 * std::sin(-kPi / 3)));
            stroke.AddArc(g.X(12), g.Y(12), g.L(8), -kPi / 3, -kPi / 3 + 1.7 * kPi, true);
            Poly(fill, g, {{16.5, 2.5}, {17.8, 8.6}, {11.6, 7.6}}, true);
            break;
        case Icon::Stop:
            RoundRect(fill, g, 6, 6, 12, 12, 2);
            break;
        case Icon::Camera:
            RoundRect(stroke, g, 2, 7, 20, 13, 2);
            Poly(stroke, g, {{8, 7}, {9.5, 4}, {14.5, 4}, {16, 7}}, false);
            Circle(stroke, g, 12, 13.5, 3.5);
            break;
        case Icon::External:
            Poly(stroke, g, {{18, 13}, {18, 20}, {4, 20}, {4, 6}, {11, 6}}, false);
            Poly(stroke, g, {{14, 3}, {21, 3}, {21, 10}}, false);
            Line(stroke, g, 10, 14, 21, 3);
            break;
        case Icon::Speaker:
        case Icon::SpeakerMuted:
            // The closed polygon is the speaker's body and cone, shared by both variants.
            Poly(stroke, g, {{11, 5}, {6, 9}, {2, 9}, {2, 15}, {6, 15}, {11, 19}}, true);
            if (icon == Icon::Speaker) {
                // Each wave is a 90° arc around (11,12), from -pi/4 to pi/4, with radius 4.5 or
                // 8.5. Each starts with a move to its own first point, so it is not joined to the
                // cone or to the other wave.
                stroke.MoveToPoint(g.X(11 + 4.5 * std::cos(-kPi / 4)),
                                   g.Y(12 + 4.5 * std::sin(-kPi / 4)));
                stroke.AddArc(g.X(11), g.Y(12), g.L(4.5), -kPi / 4, kPi / 4, true);
                stroke.MoveToPoint(g.X(11 + 8.5 * std::cos(-kPi / 4)),
                                   g.Y(12 + 8.5 * std::sin(-kPi / 4)));
                stroke.AddArc(g.X(11), g.Y(12), g.L(8.5), -kPi / 4, kPi / 4, true);
            } else {
                // The muted variant replaces the waves with an X beside the cone.
                Line(stroke, g, 15, 9, 21, 15);
                Line(stroke, g, 21, 9, 15, 15);
            }
            break;
        case Icon::Minus:
            Line(stroke, g, 5, 12, 19, 12);
            break;
        case Icon::Plus:
            Line(stroke, g, 5, 12, 19, 12);
            Line(stroke, g, 12, 5, 12, 19);
            break;
    }

    // Stroke width is two grid units but never under one device unit. A 24-unit box gives 2; a
    // 6-unit box would give 0.5 and is raised to 1.
    wxGraphicsPenInfo pen(colour, std::max(1.0, g.L(2.0)));
    pen.Cap(wxCAP_ROUND).Join(wxJOIN_ROUND);
    gc.SetPen(gc.CreatePen(pen));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Outlines are drawn first and solid parts second, so fills paint over strokes where they
    // overlap, as with the Sliders knobs on their lines.
    gc.StrokePath(stroke);
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(colour));
    gc.FillPath(fill);
}

}  // namespace vz::art
