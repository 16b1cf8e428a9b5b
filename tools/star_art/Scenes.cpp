/*
 * Paints the generator's whole-screen and stand-alone images with cairo, each drawer making a
 * Canvas, filling it and returning it. boardCells turns the model's cube coordinates into the rows
 * and columns that BoardPlacement maps to pixels. The wood, stone and night painters fill a
 * rectangle from a seeded Lcg, so a given seed repeats the same picture on every run; paintTable
 * picks one painter by the theme's texture. starPath outlines the star plate, plateSize says how
 * far it reaches, paintPlate composites it, and paintBoard lays holes, ball shadows and balls over
 * it.
 */
#include "tools/star_art/Scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "game/model/Board.h"
#include "game/model/CellTable.h"
#include "tools/star_art/Pieces.h"

namespace art {

const std::vector<Cell>& boardCells() {
    // Built once, on the first call, by the immediately invoked lambda; every later call returns
    // the same vector, so the reference stays valid for the rest of the program.
    static const std::vector<Cell> cells = [] {
        std::vector<Cell> out;
        out.reserve(model::kCellCount);
        for (int i = 0; i < model::kCellCount; ++i) {
            const model::Cube& c = model::cellAt(i);
            // Row is c.x - 1 and column c.y + c.z - 18; holeY subtracts 8 from the row and holeX
            // uses the column as it stands, so a cell with row 8 and column 0 lands exactly on
            // (cx, cy).
            out.push_back({c.x, c.y, c.z, c.x - 1, c.y + c.z - 18, HoleRegion(c.x, c.y, c.z)});
        }
        return out;
    }();
    return cells;
}

namespace {

// --- surfaces ------------------------------------------------------------

void paintWood(cairo_t* cr, const Theme& t, double w, double h, double scale, Lcg& rng, Rgb light, Rgb dark,
               bool planks) {
    // Wood: a diagonal light-to-dark gradient, then wavy grain strokes, then optional plank seams;
    // the theme argument is not read.
    cairo_pattern_t* base = cairo_pattern_create_linear(0, 0, w * 0.3, h);
    addStop(base, 0, light);
    addStop(base, 1, dark);
    cairo_set_source(cr, base);
    cairo_paint(cr);
    cairo_pattern_destroy(base);
    (void)t;

    // Grain runs across the width; the planks' seams across the height.
    const int lines = static_cast<int>(h / (2.2 * scale));
    // One grain line per 2.2 scaled pixels of height on average: h = 440 at scale 1 gives 200
    // lines, placed at random heights rather than evenly.
    for (int i = 0; i < lines; ++i) {
        const double y0 = rng.range(-10, h + 10);
        const double a1 = rng.range(1, 6) * scale, f1 = rng.range(0.002, 0.008) / scale,
                     p1 = rng.range(0, 6.28);
        const double a2 = rng.range(0.5, 2) * scale, f2 = rng.range(0.02, 0.05) / scale,
                     p2 = rng.range(0, 6.28);
        // Each line is a slow wave plus a fast ripple; it starts at x = -5 and runs past w + 10 so
        // that neither end shows inside the picture.
        cairo_move_to(cr, -5, y0 + a1 * std::sin(p1) + a2 * std::sin(p2));
        for (double x = 0; x <= w + 10; x += 6 * scale)
            cairo_line_to(cr, x, y0 + a1 * std::sin(x * f1 + p1) + a2 * std::sin(x * f2 + p2));
        // About two lines in three are drawn in a darkened dark colour, the rest in a lightened
        // light one, each faint (alpha 0.04 to 0.13).
        const bool darkLine = rng.uniform() < 0.65;
        setSource(cr, darkLine ? darken(dark, 0.4) : lighten(light, 0.3), rng.range(0.04, 0.13));
        cairo_set_line_width(cr, rng.range(0.4, 2.2) * scale);
        cairo_stroke(cr);
    }
    if (planks) {
        const double plank = 64 * scale;
        // The start is chosen so that one seam falls exactly on h / 2: for h = 300 at scale 1,
        // fmod(150, 64) = 22, so the seams lie at -42, 22, 86, 150 and so on.
        for (double y = std::fmod(h / 2, plank) - plank; y < h; y += plank) {
            cairo_rectangle(cr, 0, y, w, 1.2 * scale);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
            cairo_fill(cr);
            cairo_rectangle(cr, 0, y + 1.2 * scale, w, 0.8 * scale);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
            cairo_fill(cr);
        }
    }
}

// Stone: a diagonal gradient, 14 soft light or dark clouds, then veins; density multiplies the
// vein count, and the plate passes 3.
void paintStone(cairo_t* cr, double w, double h, double scale, Lcg& rng, Rgb light, Rgb dark, Rgb vein,
                double density = 1) {
    cairo_pattern_t* base = cairo_pattern_create_linear(0, 0, w * 0.4, h);
    addStop(base, 0, light);
    addStop(base, 1, dark);
    cairo_set_source(cr, base);
    cairo_paint(cr);
    cairo_pattern_destroy(base);
    // Each cloud is a radial gradient that fades to nothing at its radius, so the clouds blend
    // into the base with no visible edge.
    for (int i = 0; i < 14; ++i) {
        const double x = rng.range(0, w), y = rng.range(0, h), r = rng.range(40, 160) * scale;
        cairo_pattern_t* cloud = cairo_pattern_create_radial(x, y, 0, x, y, r);
        const bool bright = rng.uniform() < 0.5;
        addStop(cloud, 0, bright ? Rgb{1, 1, 1} : dark, 0.18);
        addStop(cloud, 1, bright ? Rgb{1, 1, 1} : dark, 0);
        cairo_set_source(cr, cloud);
        cairo_paint(cr);
        cairo_pattern_destroy(cloud);
    }
    // Veins: slow random walks, each drawn wide and faint, then thin.
    const int veins = static_cast<int>(density * std::max(6.0, w * h / (28000.0 * scale * scale)));
    for (int i = 0; i < veins; ++i) {
        // Starts may lie up to a tenth of a side outside the picture, so some veins enter from the
        // edges instead of all starting inside.
        double x = rng.range(-0.1 * w, 1.1 * w), y = rng.range(-0.1 * h, 1.1 * h);
        double dir = rng.range(0, 6.28);
        std::vector<std::array<double, 2>> points{{x, y}};
        const int steps = static_cast<int>(rng.range(12, 30));
        for (int s = 0; s < steps; ++s) {
            // The heading drifts by at most half a radian per step, which keeps each vein a gentle
            // curve rather than a zigzag.
            dir += rng.range(-0.5, 0.5);
            const double len = rng.range(8, 22) * scale;
            x += std::cos(dir) * len;
            y += std::sin(dir) * len;
            points.push_back({x, y});
        }
        const double alpha = rng.range(0.08, 0.3);
        // Pass 0 strokes the same points 4 scaled pixels wide at 30 % of the vein's alpha as a
        // soft halo; pass 1 strokes them thin at full alpha on top.
        for (int pass = 0; pass < 2; ++pass) {
            cairo_move_to(cr, points[0][0], points[0][1]);
            for (std::size_t k = 1; k < points.size(); ++k)
                cairo_line_to(cr, points[k][0], points[k][1]);
            setSource(cr, vein, pass == 0 ? alpha * 0.3 : alpha);
            cairo_set_line_width(cr, (pass == 0 ? 4.0 : rng.range(0.4, 1.2)) * scale);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        }
    }
}

// Night sky: a vertical gradient, six coloured nebula clouds and, if stars is set, a scatter of
// stars.
void paintNight(cairo_t* cr, double w, double h, double scale, Lcg& rng, Rgb top, Rgb bottom, bool stars) {
    cairo_pattern_t* base = cairo_pattern_create_linear(0, 0, 0, h);
    addStop(base, 0, top);
    addStop(base, 1, bottom);
    cairo_set_source(cr, base);
    cairo_paint(cr);
    cairo_pattern_destroy(base);
    const std::array<Rgb, 3> nebula = {hex(0x6A3FD0), hex(0x1E8FD0), hex(0xC03F9A)};
    // The clouds cycle through the three colours in turn, each spanning a quarter to three fifths
    // of the picture's larger side.
    for (int i = 0; i < 6; ++i) {
        const double x = rng.range(0, w), y = rng.range(0, h), r = rng.range(0.25, 0.6) * std::max(w, h);
        cairo_pattern_t* cloud = cairo_pattern_create_radial(x, y, 0, x, y, r);
        addStop(cloud, 0, nebula[static_cast<std::size_t>(i) % 3], 0.16);
        addStop(cloud, 1, nebula[static_cast<std::size_t>(i) % 3], 0);
        cairo_set_source(cr, cloud);
        cairo_paint(cr);
        cairo_pattern_destroy(cloud);
    }
    if (!stars) return;
    // One star per 900 square scaled pixels: 900 × 900 at scale 1 gives 900 stars.
    const int count = static_cast<int>(w * h / (900.0 * scale * scale));
    for (int i = 0; i < count; ++i) {
        const double x = rng.range(0, w), y = rng.range(0, h);
        // Cubing the uniform value crowds most radii near the 0.3 × scale minimum; the largest is
        // 1.6 × scale.
        const double r = std::pow(rng.uniform(), 3) * 1.3 * scale + 0.3 * scale;
        const double a = rng.range(0.25, 1);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, a);
        cairo_fill(cr);
        // Only stars wider than 1.2 × scale, those whose cubed draw exceeds about 0.69 (roughly
        // one in nine), get a faint cross of spikes four radii long.
        if (r > 1.2 * scale) {
            cairo_set_line_width(cr, 0.4 * scale);
            cairo_move_to(cr, x - 4 * r, y);
            cairo_line_to(cr, x + 4 * r, y);
            cairo_move_to(cr, x, y - 4 * r);
            cairo_line_to(cr, x, y + 4 * r);
            cairo_set_source_rgba(cr, 0.8, 0.9, 1, a * 0.5);
            cairo_stroke(cr);
        }
    }
}

// Chooses the surface by theme texture: 0 is planked wood, 1 is stone with a fixed vein colour,
// and any other value is a starry night.
void paintTable(cairo_t* cr, int themeIndex, double w, double h, double scale, std::uint32_t seed) {
    const Theme& t = theme(themeIndex);
    Lcg rng(seed);
    switch (t.texture) {
    case 0:
        paintWood(cr, t, w, h, scale, rng, t.tableTop, t.tableBottom, true);
        break;
    case 1:
        paintStone(cr, w, h, scale, rng, t.tableTop, t.tableBottom, hex(0x6F6A62));
        break;
    default:
        paintNight(cr, w, h, scale, rng, t.tableTop, t.tableBottom, true);
        break;
    }
}

void paintVignette(cairo_t* cr, double w, double h, double strength) {
    // The gradient runs from 45 % of the half-diagonal to the corners, so the middle stays
    // untouched and only the corners darken, up to strength.
    const double r = std::hypot(w, h) / 2;
    cairo_pattern_t* v = cairo_pattern_create_radial(w / 2, h / 2, r * 0.45, w / 2, h / 2, r);
    addStop(v, 0, {0, 0, 0}, 0);
    addStop(v, 1, {0, 0, 0}, strength);
    cairo_set_source(cr, v);
    cairo_paint(cr);
    cairo_pattern_destroy(v);
}

// --- the star plate --------------------------------------------------------

// The plate's outline: the hexagram through the outermost holes' centres,
// grown by `margin` pixels all round, its six points rounded (an arc about
// each point's hole) and its inner corners sharp.
void starPath(cairo_t* cr, const BoardPlacement& at, double margin) {
    // With even k at 30°, 90°, and so on, k = 2 points straight up 8·dy from the centre, where
    // holeY puts row 16; so the points' corners are the outermost holes' centres.
    const double tip = 8 * at.dy;
    double px[12], py[12];
    for (int k = 0; k < 12; ++k) {
        const double angle = (k * 30 + 30) * M_PI / 180; // even steps are the points
        // The hexagram's inner corners lie at the point radius divided by √3.
        const double r = k % 2 == 0 ? tip : tip / std::sqrt(3.0);
        px[k] = at.cx + r * std::cos(angle);
        py[k] = at.cy - r * std::sin(angle);
    }
    // The outward normal of the edge from corner k to corner k + 1.
    auto normal = [&](int k, double* nx, double* ny) {
        const int next = (k + 1) % 12;
        const double ex = px[next] - px[k], ey = py[next] - py[k], length = std::hypot(ex, ey);
        *nx = ey / length;
        *ny = -ex / length;
        // The perpendicular's sign depends on the edge's direction, so it is flipped whenever it
        // points towards the centre, measured from the edge's midpoint.
        if (*nx * ((px[k] + px[next]) / 2 - at.cx) + *ny * ((py[k] + py[next]) / 2 - at.cy) < 0) {
            *nx = -*nx;
            *ny = -*ny;
        }
    };
    // Starts a fresh path; the first cairo_arc then begins the outline with no stray line from an
    // earlier point.
    cairo_new_path(cr);
    for (int k = 0; k < 12; ++k) {
        double ax, ay, bx, by;
        normal((k + 11) % 12, &ax, &ay);
        normal(k, &bx, &by);
        // At a point the outline follows a circle of radius margin about the point's corner, from
        // the incoming edge's normal to the outgoing one's, joining both grown edges smoothly.
        if (k % 2 == 0) {
            const double a0 = std::atan2(ay, ax);
            double turn = std::atan2(by, bx) - a0;
            while (turn > M_PI)
                turn -= 2 * M_PI;
            while (turn <= -M_PI)
                turn += 2 * M_PI;
            // The turn was wrapped into (-π, π], so the arc always takes the short way round,
            // whichever way the outline winds.
            if (turn > 0)
                cairo_arc(cr, px[k], py[k], margin, a0, a0 + turn);
            else
                cairo_arc_negative(cr, px[k], py[k], margin, a0, a0 + turn);
        } else {
            // Where the two grown edges meet.
            const double f = margin / (1 + ax * bx + ay * by);
            // Because (a + b)·a = 1 + a·b and likewise for b, this point lies exactly margin out
            // along both normals, that is on both grown edges, which keeps the inner corner sharp.
            cairo_line_to(cr, px[k] + (ax + bx) * f, py[k] + (ay + by) * f);
        }
    }
    cairo_close_path(cr);
}

// How far the plate reaches beyond the outermost holes' rims: its surface,
// its rim and its shadow on the table. Where the picture is too narrow for
// the full plate (the holes of the side points lie close to the screen's
// edges), all three shrink together so that nothing of the plate reaches
// the edge.
struct PlateSize {
    double margin;     // the outline beyond the outermost holes' centres
    double edge;       // half the rim's width
    double shadowStep; // each of the four shadow layers' shift and growth
};

// Example with dx = 20: pitch 40, hole rim 14, wanted 10.8 + 11.2 + 16 = 38; if maxHalfWidth is
// 270, room = 270 - 254 = 16, so all three shrink by 16 / 38 ≈ 0.42; with no room left they vanish
// and the plate ends at the hole rims.
PlateSize plateSize(const BoardPlacement& at) {
    const double pitch = 2 * at.dx, holeRim = 0.35 * pitch;
    double surface = 0.27 * pitch, edge = 0.28 * pitch, shadow = 0.4 * pitch;
    if (at.maxHalfWidth > 0) {
        // With dy = √3·dx, as the callers pass, the side points' holes lie 12·dx from cx.
        const double room = at.maxHalfWidth - (12 * at.dx + holeRim);
        const double wanted = surface + edge + shadow;
        if (room < wanted) {
            const double fit = std::max(0.0, room) / wanted;
            surface *= fit;
            edge *= fit;
            shadow *= fit;
        }
    }
    // The widest shadow layer is grown by four steps and shifted sideways by four more, so eight
    // steps together reach the full shadow allowance.
    return {holeRim + surface, edge, shadow / 8};
}

void paintPlate(cairo_t* cr, int themeIndex, const BoardPlacement& at, double alpha) {
    const Theme& t = theme(themeIndex);
    const double pitch = 2 * at.dx;
    const PlateSize size = plateSize(at);
    const double margin = size.margin, edge = size.edge;

    // Everything is drawn into a group and painted once with alpha, so at partial alpha the
    // shadow, rim and surface don't show through one another.
    cairo_push_group(cr);
    // Shadow on the table, down and to the right.
    for (int i = 4; i >= 1; --i) {
        // Drawn from the largest, most shifted layer inward; each adds alpha 0.1, so the shadow
        // darkens towards the plate.
        cairo_save(cr);
        cairo_translate(cr, size.shadowStep * i, 0.09 * pitch * i);
        starPath(cr, at, margin);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_width(cr, 2 * (edge + size.shadowStep * i));
        cairo_set_source_rgba(cr, 0, 0, 0, 0.1);
        cairo_stroke_preserve(cr);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // Rim: a rounded border of the edge colour, lit from the upper left.
    starPath(cr, at, margin);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The stroke is centred on the outline, so edge pixels of rim lie outside it; the fill then
    // paints the inside in the same gradient, under the surface.
    cairo_set_line_width(cr, edge * 2);
    const double span = 8 * at.dy + margin * 2;
    cairo_pattern_t* rim =
        cairo_pattern_create_linear(at.cx - span, at.cy - span, at.cx + span, at.cy + span);
    addStop(rim, 0, lighten(t.plateEdge, 0.35));
    addStop(rim, 1, darken(t.plateEdge, 0.3));
    cairo_set_source(cr, rim);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);

    // Plate surface.
    cairo_save(cr);
    starPath(cr, at, margin);
    // The clip keeps the texture inside the outline; translating to the clip's corner lets the
    // painters fill a rectangle from (0, 0) that is just the plate's size.
    cairo_clip(cr);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_translate(cr, x1, y1);
    // A fixed seed per theme, so a plate's texture is the same in every picture that uses that
    // theme.
    Lcg rng(91 + static_cast<std::uint32_t>(themeIndex));
    // At 12 pixels between columns the textures appear at their unscaled size.
    const double scale = at.dx / 12;
    switch (t.texture) {
    case 0:
        paintWood(cr, t, x2 - x1, y2 - y1, scale, rng, t.plateLight, t.plateDark, false);
        break;
    case 1:
        paintStone(cr, x2 - x1, y2 - y1, scale, rng, t.plateLight, t.plateDark, hex(0xA8A39A), 3);
        break;
    default:
        paintNight(cr, x2 - x1, y2 - y1, scale, rng, t.plateLight, t.plateDark, false);
        break;
    }
    cairo_restore(cr);
    // Bevel: a light inner edge at the upper left, a dark one at the lower right.
    starPath(cr, at, margin);
    // Centred on the outline like the rim, so half of the bevel falls on the surface and half on
    // the rim; it never grows wider than the rim's half width.
    cairo_set_line_width(cr, std::min(0.08 * pitch, edge));
    cairo_pattern_t* bevel =
        cairo_pattern_create_linear(at.cx - span, at.cy - span, at.cx + span, at.cy + span);
    addStop(bevel, 0, {1, 1, 1}, 0.55);
    addStop(bevel, 0.5, {1, 1, 1}, 0.05);
    addStop(bevel, 1, {0, 0, 0}, 0.4);
    cairo_set_source(cr, bevel);
    cairo_stroke(cr);
    cairo_pattern_destroy(bevel);
    // Only texture 2 gets a thin line in the edge colour along the rim's outer border, margin +
    // edge out.
    if (t.texture == 2) {
        const double line = std::min(0.05 * pitch, size.shadowStep * 2);
        starPath(cr, at, margin + edge);
        cairo_set_line_width(cr, line);
        setSource(cr, t.plateEdge, 0.9);
        cairo_stroke(cr);
    }
    cairo_pop_group_to_source(cr);
    // The group becomes the source and is painted over the whole context at the given alpha.
    cairo_paint_with_alpha(cr, alpha);
}

} // namespace

void paintBoard(cairo_t* cr, int themeIndex, const BoardPlacement& at, const std::vector<int>& colours,
                bool withPlate) {
    // Layers go plate, every hole, every ball's shadow, then every ball, so no shadow is ever
    // drawn over a neighbour's ball.
    if (withPlate) paintPlate(cr, themeIndex, at, 1);
    const auto& cells = boardCells();
    const double pitch = 2 * at.dx;
    for (std::size_t i = 0; i < cells.size(); ++i)
        paintHole(cr, at.holeX(cells[i]), at.holeY(cells[i]), pitch, cells[i].region, themeIndex);
    // Cells beyond the end of colours, and cells with colour 0, stay empty holes.
    for (std::size_t i = 0; i < cells.size() && i < colours.size(); ++i) {
        if (colours[i] == 0) continue;
        const double x = at.holeX(cells[i]), y = at.holeY(cells[i]), R = 0.45 * pitch;
        // The shadow is centred a little below and to the right of the ball; a radius of 0.45
        // pitch leaves a tenth of a pitch between neighbouring balls.
        cairo_pattern_t* shadow =
            cairo_pattern_create_radial(x + 0.1 * R, y + 0.16 * R, 0, x + 0.1 * R, y + 0.16 * R, 1.3 * R);
        addStop(shadow, 0, {0, 0, 0}, 0.5);
        addStop(shadow, 1, {0, 0, 0}, 0);
        cairo_set_source(cr, shadow);
        // The filled circle is a pixel wider than the gradient, so the gradient fades to nothing
        // before the fill's edge.
        cairo_arc(cr, x, y, 1.3 * R + 1, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(shadow);
    }
    for (std::size_t i = 0; i < cells.size() && i < colours.size(); ++i) {
        if (colours[i] == 0) continue;
        const double x = at.holeX(cells[i]), y = at.holeY(cells[i]), R = 0.45 * pitch;
        paintBall(cr, x, y, R, colours[i]);
        paintBallOverlay(cr, x, y, R, colours[i]);
    }
}

Canvas drawPlayingBackground(int themeIndex, int w, int h, double scale, double dxPoints, double dyPoints,
                             double boardDrop, bool withPlate) {
    Canvas c(w, h);
    // Each theme has its own seed, so its table looks the same every time it is generated.
    paintTable(c.cr(), themeIndex, w, h, scale, 17 + static_cast<std::uint32_t>(themeIndex));
    // The vignette goes on before the plate, so only the table darkens at the corners.
    paintVignette(c.cr(), w, h, 0.45);
    // The plate stays a pixel and a half inside the picture, whose sides are
    // the screen's sides.
    const BoardPlacement at{w / 2.0, h / 2.0 + boardDrop * scale, dxPoints * scale, dyPoints * scale,
                            w / 2.0 - 1.5};
    if (withPlate) paintPlate(c.cr(), themeIndex, at, 1);
    return c;
}

Canvas drawMenuBackground(int themeIndex, int w, int h, double scale) {
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    paintTable(cr, themeIndex, w, h, scale, 41 + static_cast<std::uint32_t>(themeIndex));
    // A large board behind the buttons, faded into the table.
    const double dx = w / 2.0 / 15.5;
    const BoardPlacement at{w / 2.0, h / 2.0, dx, dx * std::sqrt(3.0), w / 2.0 - 1.5};
    cairo_push_group(cr);
    std::vector<int> colours(boardCells().size(), 0);
    // Each hole in regions 1 to 6 holds a ball whose colour number equals its region; regions 7
    // and 8 stay empty.
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (boardCells()[i].region <= 6) colours[i] = boardCells()[i].region;
    paintBoard(cr, themeIndex, at, colours, true);
    cairo_pop_group_to_source(cr);
    // The board is faded to 40 % over stone tables and 30 % over the others, then the vignette
    // goes over both.
    cairo_paint_with_alpha(cr, theme(themeIndex).texture == 1 ? 0.4 : 0.3);
    paintVignette(cr, w, h, 0.55);
    return c;
}

Canvas drawTitle(int language, int w, int h) {
    // The game has one name, the window's title, in every language.
    static const std::array<const char*, 3> kTitles = {"Star Capture", "Star Capture", "Star Capture"};
    // A low banner: the menus put their headings just below the title's
    // place, so the name keeps to one line with three marbles on either side.
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    // Out-of-range languages fall back to the nearest entry.
    const char* text = kTitles[static_cast<std::size_t>(std::clamp(language, 0, 2))];
    TextStyle style;
    style.sizePx = h * 0.72;
    style.fill = hex(0xFFF6C4);
    style.fillBottom = hex(0xE5A51E);
    style.outline = hex(0x4A2408);
    style.outlinePx = h * 0.045;
    style.shadowPx = h * 0.05;
    style.shadowAlpha = 0.55;
    // Marble radius 0.17 h, centres 2.6 r apart, the nearest sitting 2.2 r beyond the text's
    // outline; each side thus takes space + 2 r + 2 gap.
    const double r = h * 0.17, gap = r * 2.6, space = r * 2.2;
    const double marbles = 2 * (2 * gap + 2 * r + space);
    double tw = 0, th = 0;
    measureText(text, style, &tw, &th);
    const double room = w * 0.96 - marbles - 2 * style.outlinePx;
    const double tall = h - 2 * (style.outlinePx + style.shadowPx);
    // The text only ever shrinks, by the smaller of the width and height ratios; tw shrinks with
    // it so the marbles still hug the text, while the shadow keeps its size.
    const double fit = std::min(room / tw, tall / th);
    if (fit < 1) {
        style.sizePx *= fit;
        style.outlinePx *= fit;
        tw *= fit;
    }
    // Raised by half the shadow's depth so the text and its shadow together sit in the middle.
    const double cy = h / 2.0 - style.shadowPx / 2;
    drawText(cr, text, style, w / 2.0, cy);
    for (int i = 0; i < 6; ++i) {
        // i = 0, 1, 2 are the left marbles outermost first (k = 2, 1, 0); i = 3, 4, 5 are the
        // right ones innermost first, so colours 1 to 6 run from left to right.
        const int side = i < 3 ? -1 : 1, k = i < 3 ? 2 - i : i - 3;
        const double x = w / 2.0 + side * (tw / 2 + style.outlinePx + space + r + k * gap);
        // A dark disc shifted down and right stands for the marble's shadow, drawn before the
        // ball.
        cairo_arc(cr, x + r * 0.15, cy + r * 0.25, r, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        cairo_fill(cr);
        paintBall(cr, x, cy, r, i + 1);
    }
    return c;
}

Canvas drawThumbnail(int themeIndex, int side) {
    Canvas c(side, side);
    cairo_t* cr = c.cr();
    const double s = side, radius = s * 0.12, inset = s * 0.03;
    // The card is inset 3 % with corners of 12 % of the side; the same path is rebuilt later for
    // the border.
    roundedRect(cr, inset, inset, s - 2 * inset, s - 2 * inset, radius);
    cairo_save(cr);
    // The table and board are clipped to the rounded card; cairo_restore afterwards lifts the clip
    // before the border is stroked.
    cairo_clip_preserve(cr);
    // Scale is 1 on a 200-pixel thumbnail.
    paintTable(cr, themeIndex, s, s, s / 200.0, 5 + static_cast<std::uint32_t>(themeIndex));
    const double dx = s * 0.029;
    // No width limit is set, so the plate keeps its full size.
    const BoardPlacement at{s / 2, s / 2, dx, dx * std::sqrt(3.0)};
    std::vector<int> colours(boardCells().size(), 0);
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (boardCells()[i].region <= 6) colours[i] = boardCells()[i].region;
    paintBoard(cr, themeIndex, at, colours, true);
    cairo_restore(cr);
    // The border is stroked centred on the card's edge, so half of its width lies outside the
    // clipped picture.
    roundedRect(cr, inset, inset, s - 2 * inset, s - 2 * inset, radius);
    cairo_set_line_width(cr, s * 0.025);
    cairo_pattern_t* gold = cairo_pattern_create_linear(0, 0, s, s);
    addStop(gold, 0, hex(0xFFF0B0));
    addStop(gold, 1, hex(0xB98A26));
    cairo_set_source(cr, gold);
    cairo_stroke(cr);
    cairo_pattern_destroy(gold);
    return c;
}

Canvas drawBoardPicture(int side) {
    Canvas c(side, side);
    // Always the first theme, with a fixed seed and scale 1 at 400 pixels.
    paintTable(c.cr(), 0, side, side, side / 400.0, 7);
    paintVignette(c.cr(), side, side, 0.4);
    const double dx = side * 0.0285;
    const BoardPlacement at{side / 2.0, side / 2.0, dx, dx * std::sqrt(3.0)};
    // A game under way: the ring dealt from a fixed shuffle, some holes
    // already emptied by captures.
    std::vector<int> colours(boardCells().size(), 0);
    // A fixed seed, so the same game is drawn every time.
    Lcg rng(2024);
    std::vector<int> pool;
    // Ten balls of each of the six colours, 60 in all.
    for (int colour = 1; colour <= 6; ++colour)
        for (int k = 0; k < 10; ++k)
            pool.push_back(colour);
    // Holes in region 7 are dealt in cell order until the pool runs out; every deal removes one
    // random ball from the pool, but one hole in five is left empty, so that ball is used up
    // without showing.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (boardCells()[i].region != 7 || pool.empty()) continue;
        const std::size_t pick = rng.next() % pool.size();
        colours[i] = rng.uniform() < 0.2 ? 0 : pool[pick];
        pool.erase(pool.begin() + static_cast<long>(pick));
    }
    paintBoard(c.cr(), 0, at, colours, true);
    return c;
}

Canvas drawDimmer(int w, int h) {
    Canvas c(w, h);
    // An opaque black picture of the given size.
    cairo_set_source_rgb(c.cr(), 0, 0, 0);
    cairo_paint(c.cr());
    return c;
}

Canvas drawSocialIcon(int side) {
    Canvas c(side, side);
    cairo_t* cr = c.cr();
    const double s = side;
    // A dark rounded square, offset slightly down and right, is the badge's shadow; the badge
    // itself sits above and to its left.
    roundedRect(cr, s * 0.08, s * 0.1, s * 0.84, s * 0.84, s * 0.2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    roundedRect(cr, s * 0.06, s * 0.06, s * 0.84, s * 0.84, s * 0.2);
    // A vertical gradient from lighter blue at the top to darker blue at the bottom, then a white
    // border at 80 %.
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, s);
    addStop(body, 0, hex(0x5B7FD6));
    addStop(body, 1, hex(0x2A4A9E));
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_line_width(cr, s * 0.03);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_stroke(cr);
    TextStyle style;
    style.sizePx = s * 0.62;
    // The letter is drawn with the default TextStyle, centred on the badge.
    drawText(cr, "f", style, s * 0.5, s * 0.5);
    return c;
}

Canvas drawPrivacyIcon(int side) {
    Canvas c(side, side);
    cairo_t* cr = c.cr();
    const double s = side;
    // Traces the shield from its top centre with four Bézier curves, mirror images about x = 0.5
    // s, offset by (ox, oy).
    auto shield = [&](double ox, double oy) {
        cairo_new_path(cr);
        cairo_move_to(cr, ox + s * 0.5, oy + s * 0.06);
        cairo_curve_to(cr, ox + s * 0.66, oy + s * 0.16, ox + s * 0.8, oy + s * 0.18, ox + s * 0.88,
                       oy + s * 0.18);
        cairo_curve_to(cr, ox + s * 0.88, oy + s * 0.6, ox + s * 0.72, oy + s * 0.82, ox + s * 0.5,
                       oy + s * 0.94);
        cairo_curve_to(cr, ox + s * 0.28, oy + s * 0.82, ox + s * 0.12, oy + s * 0.6, ox + s * 0.12,
                       oy + s * 0.18);
        cairo_curve_to(cr, ox + s * 0.2, oy + s * 0.18, ox + s * 0.34, oy + s * 0.16, ox + s * 0.5,
                       oy + s * 0.06);
        cairo_close_path(cr);
    };
    // The shield is drawn shifted down and right in translucent black first as its shadow, then in
    // place.
    shield(s * 0.02, s * 0.03);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    shield(0, 0);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, s);
    addStop(body, 0, hex(0x4C8EE0));
    addStop(body, 1, hex(0x173F86));
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_line_width(cr, s * 0.04);
    setSource(cr, hex(0xF2D27C));
    cairo_stroke(cr);
    // Keyhole.
    cairo_arc(cr, s * 0.5, s * 0.42, s * 0.09, 0, 2 * M_PI);
    cairo_move_to(cr, s * 0.46, s * 0.46);
    cairo_line_to(cr, s * 0.43, s * 0.66);
    cairo_line_to(cr, s * 0.57, s * 0.66);
    cairo_line_to(cr, s * 0.54, s * 0.46);
    cairo_close_path(cr);
    // The keyhole's circle and stem share one path and are filled white together.
    setSource(cr, hex(0xFFFFFF));
    cairo_fill(cr);
    return c;
}

} // namespace art
