#pragma once
// The whole-screen and stand-alone images: playing backgrounds with the star
// plate under the holes, main-menu backgrounds, titles, theme thumbnails, the
// shared board picture, the dimmer and the two small icons.

#include <vector>

#include "tools/star_art/Canvas.h"

namespace art {

// One of the 121 holes: cube coordinates, screen row (0 at the bottom) and
// column (centre 0, neighbours in a row two apart), and its region 1 to 8.
struct Cell {
    int x, y, z;
    int row, col;
    int region;
};
const std::vector<Cell>& boardCells();

// Where the board lies in a picture: its centre hole in pixels and the
// column and row steps in pixels (y grows downwards in pictures).
struct BoardPlacement {
    double cx, cy;
    double dx, dy;
    // How far from cx the plate may reach at most (its shadow included);
    // 0: no limit.
    double maxHalfWidth = 0;
    double holeX(const Cell& c) const { return cx + dx * c.col; }
    double holeY(const Cell& c) const { return cy - dy * (c.row - 8); }
};

// A playing background of w × h pixels, `scale` pixels per point; the board
// lies `boardDrop` points below the picture's centre (the layouts put the
// centre hole slightly off the screen's centre). The plate stays inside the
// picture's sides; `withPlate` false gives the table alone (to tell the two
// apart).
Canvas drawPlayingBackground(int themeIndex, int w, int h, double scale, double dxPoints, double dyPoints,
                             double boardDrop, bool withPlate = true);
Canvas drawMenuBackground(int themeIndex, int w, int h, double scale);
Canvas drawTitle(int language, int w, int h);
Canvas drawThumbnail(int themeIndex, int side);
Canvas drawBoardPicture(int side);
Canvas drawDimmer(int w, int h);
Canvas drawSocialIcon(int side);
Canvas drawPrivacyIcon(int side);

// Paints a board (plate, holes, shadows and balls; `colours` maps cell index
// to a ball colour, 0 for none) into a context. Used by the previews too.
void paintBoard(cairo_t* cr, int themeIndex, const BoardPlacement& at, const std::vector<int>& colours,
                bool withPlate);

} // namespace art
