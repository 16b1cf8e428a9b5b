#pragma once
// The board's pieces and the small interface images: balls, their overlays
// and shadows, holes of every region in every theme, the flash, the cursor
// ring, buttons and arrows. Board pieces are sized by the hole pitch (the
// distance between neighbouring holes) in pixels; interface pieces by the
// pixels per phone point.

#include <string>

#include "tools/star_art/Canvas.h"

namespace art {

inline constexpr int kThemeCount = 3;
inline constexpr int kColourCount = 6;

// Ball colours 1 to 6 (index 0 is colour 1). Region k of the board is the
// home of colour k in the free game, so the same colours mark the holes.
Rgb ballColour(int colour);

struct Theme {
    Rgb tableTop, tableBottom;   // around the board
    Rgb plateLight, plateDark;   // the star plate
    Rgb plateEdge;               // its rim
    Rgb holeDeep, holeLip;       // inside a hole, and its lit lip
    Rgb neutralRing, centreRing; // rims of the ring and the centre holes
    Rgb accent, accentDark;      // arrows and the cursor
    int texture = 0;             // 0 wood grain, 1 stone veins, 2 night sky
};
const Theme& theme(int index);

// Painting into an existing context (also used by the thumbnails and the
// board picture).
void paintBall(cairo_t* cr, double cx, double cy, double radius, int colour);
void paintBallOverlay(cairo_t* cr, double cx, double cy, double radius, int colour);
void paintHole(cairo_t* cr, double cx, double cy, double pitch, int region, int themeIndex);

// Sheet frames.
Canvas drawBall(int colour, double pitch);
Canvas drawBallOverlay(int colour, double pitch);
Canvas drawShadow(double pitch);
Canvas drawLight(double pitch);
Canvas drawRing(double pitch);
Canvas drawHole(int region, int themeIndex, double pitch);

Canvas drawButton(double ui);
// A small pill-shaped button with a label and an arrow mark.
Canvas drawNextPlayer(const std::string& label, double ui, double widthPt);
Canvas drawSelect(const std::string& label, double ui);
Canvas drawOptionIcon(double ui);
Canvas drawArrow(int themeIndex, bool highlighted, double ui);

} // namespace art
