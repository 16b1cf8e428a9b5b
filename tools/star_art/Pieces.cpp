#include "tools/star_art/Pieces.h"

#include <array>
#include <cmath>

namespace art {
namespace {

constexpr std::array<Rgb, kColourCount> kBallColours = {
    hex(0xE0302A), // 1 red
    hex(0xF6C21C), // 2 yellow
    hex(0x2EAA4C), // 3 green
    hex(0x2C6BDF), // 4 blue
    hex(0x9A3ED0), // 5 purple
    hex(0xF47A1C), // 6 orange
};

const std::array<Theme, kThemeCount> kThemes = {{
    // 0: walnut table, maple plate
    {hex(0x4A2C17), hex(0x24140A), hex(0xE6B676), hex(0xB97A3F), hex(0x6E4220), hex(0x3A200D), hex(0xF6D9A8),
     hex(0x8F5B2C), hex(0xE2B53E), hex(0xF2A93B), hex(0x8A4B12), 0},
    // 1: pale stone, white marble plate
    {hex(0xD8D2C6), hex(0xA9A194), hex(0xFCFBF8), hex(0xDCD8D0), hex(0x8F897E), hex(0x5F5B55), hex(0xFFFFFF),
     hex(0xAFA89C), hex(0xC9A24A), hex(0x5C6E82), hex(0x2E3A48), 1},
    // 2: night sky, dark glass plate
    {hex(0x101848), hex(0x03050F), hex(0x26376F), hex(0x111A40), hex(0x56D6FF), hex(0x02040B), hex(0x8AEBFF),
     hex(0x2D79B8), hex(0xFFD15A), hex(0x4FD4FF), hex(0x0E4E77), 2},
}};

int frameSide(double extent) {
    return static_cast<int>(std::ceil(extent)) + 2;
}

} // namespace

Rgb ballColour(int colour) {
    return kBallColours[static_cast<std::size_t>((colour < 1 || colour > kColourCount ? 1 : colour) - 1)];
}

const Theme& theme(int index) {
    return kThemes[static_cast<std::size_t>(index < 0 || index >= kThemeCount ? 0 : index)];
}

// A glass marble lit from the upper left: body gradient, light bounced from
// the board at the lower right, a soft highlight and a sharp glint.
void paintBall(cairo_t* cr, double cx, double cy, double R, int colour) {
    const Rgb c = ballColour(colour);
    cairo_save(cr);
    cairo_arc(cr, cx, cy, R, 0, 2 * M_PI);
    cairo_clip(cr);

    cairo_pattern_t* body = cairo_pattern_create_radial(cx - 0.35 * R, cy - 0.4 * R, 0.05 * R, cx, cy, R);
    addStop(body, 0, lighten(c, 0.55));
    addStop(body, 0.35, lighten(c, 0.1));
    addStop(body, 0.75, c);
    addStop(body, 1, darken(c, 0.5));
    cairo_set_source(cr, body);
    cairo_paint(cr);
    cairo_pattern_destroy(body);

    cairo_pattern_t* bounce =
        cairo_pattern_create_radial(cx + 0.2 * R, cy + 0.75 * R, 0, cx + 0.2 * R, cy + 0.75 * R, 0.7 * R);
    addStop(bounce, 0, lighten(c, 0.45), 0.55);
    addStop(bounce, 1, lighten(c, 0.45), 0);
    cairo_set_source(cr, bounce);
    cairo_paint(cr);
    cairo_pattern_destroy(bounce);

    cairo_save(cr);
    cairo_translate(cr, cx - 0.28 * R, cy - 0.42 * R);
    cairo_rotate(cr, -M_PI / 7);
    cairo_scale(cr, 0.5 * R, 0.3 * R);
    cairo_pattern_t* shine = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    addStop(shine, 0, {1, 1, 1}, 0.85);
    addStop(shine, 0.6, {1, 1, 1}, 0.35);
    addStop(shine, 1, {1, 1, 1}, 0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_set_source(cr, shine);
    cairo_fill(cr);
    cairo_pattern_destroy(shine);
    cairo_restore(cr);

    cairo_pattern_t* glint =
        cairo_pattern_create_radial(cx - 0.36 * R, cy - 0.46 * R, 0, cx - 0.36 * R, cy - 0.46 * R, 0.14 * R);
    addStop(glint, 0, {1, 1, 1}, 1);
    addStop(glint, 0.5, {1, 1, 1}, 0.9);
    addStop(glint, 1, {1, 1, 1}, 0);
    cairo_set_source(cr, glint);
    cairo_paint(cr);
    cairo_pattern_destroy(glint);
    cairo_restore(cr);

    cairo_arc(cr, cx, cy, R - 0.5, 0, 2 * M_PI);
    setSource(cr, darken(c, 0.65), 0.55);
    cairo_set_line_width(cr, std::max(1.0, R * 0.06));
    cairo_stroke(cr);
}

// The marble's inner twist: three curved vanes, faint, so that the ball's
// slow turn shows without hiding its highlight.
void paintBallOverlay(cairo_t* cr, double cx, double cy, double R, int colour) {
    const Rgb c = ballColour(colour);
    cairo_save(cr);
    cairo_arc(cr, cx, cy, R * 0.9, 0, 2 * M_PI);
    cairo_clip(cr);
    cairo_translate(cr, cx, cy);
    for (int i = 0; i < 3; ++i) {
        cairo_save(cr);
        cairo_rotate(cr, i * 2 * M_PI / 3);
        cairo_move_to(cr, 0, 0);
        cairo_curve_to(cr, 0.35 * R, -0.15 * R, 0.55 * R, 0.1 * R, 0.9 * R, 0.05 * R);
        cairo_curve_to(cr, 0.6 * R, 0.35 * R, 0.3 * R, 0.3 * R, 0, 0);
        cairo_pattern_t* vane = cairo_pattern_create_linear(0, 0, 0.9 * R, 0);
        addStop(vane, 0, lighten(c, 0.7), 0.0);
        addStop(vane, 0.4, lighten(c, 0.7), 0.28);
        addStop(vane, 1, lighten(c, 0.7), 0.05);
        cairo_set_source(cr, vane);
        cairo_fill(cr);
        cairo_pattern_destroy(vane);
        cairo_restore(cr);
    }
    cairo_pattern_t* core = cairo_pattern_create_radial(0, 0, 0, 0, 0, 0.3 * R);
    addStop(core, 0, darken(c, 0.3), 0.25);
    addStop(core, 1, darken(c, 0.3), 0);
    cairo_set_source(cr, core);
    cairo_paint(cr);
    cairo_pattern_destroy(core);
    cairo_restore(cr);
}

void paintHole(cairo_t* cr, double cx, double cy, double P, int region, int themeIndex) {
    const Theme& t = theme(themeIndex);
    const double rimR = 0.35 * P, holeR = 0.25 * P;
    const Rgb ring = region >= 1 && region <= 6 ? ballColour(region)
                     : region == 8              ? t.centreRing
                                                : t.neutralRing;

    if (t.texture == 2) {
        // Glass plate: the rim glows into the dark.
        cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, rimR * 0.8, cx, cy, 0.45 * P);
        addStop(glow, 0, ring, 0.55);
        addStop(glow, 1, ring, 0);
        cairo_arc(cr, cx, cy, 0.45 * P, 0, 2 * M_PI);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }

    // Rim: a raised ring lit from the upper left.
    cairo_pattern_t* rim = cairo_pattern_create_linear(cx - rimR, cy - rimR, cx + rimR, cy + rimR);
    addStop(rim, 0, lighten(ring, 0.45));
    addStop(rim, 0.5, ring);
    addStop(rim, 1, darken(ring, 0.35));
    cairo_arc(cr, cx, cy, rimR, 0, 2 * M_PI);
    cairo_set_source(cr, rim);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(rim);
    setSource(cr, darken(ring, 0.55), 0.6);
    cairo_set_line_width(cr, std::max(0.8, 0.025 * P));
    cairo_stroke(cr);
    if (region == 8) {
        cairo_arc(cr, cx, cy, (rimR + holeR) / 2, 0, 2 * M_PI);
        setSource(cr, darken(ring, 0.4), 0.7);
        cairo_set_line_width(cr, std::max(0.6, 0.015 * P));
        cairo_stroke(cr);
    }

    // The recess: shaded at the upper left, lit at the lower right.
    cairo_pattern_t* deep = cairo_pattern_create_linear(cx - holeR, cy - holeR, cx + holeR, cy + holeR);
    addStop(deep, 0, darken(t.holeDeep, 0.4));
    addStop(deep, 0.55, t.holeDeep);
    addStop(deep, 1, mix(t.holeDeep, t.holeLip, 0.45));
    cairo_arc(cr, cx, cy, holeR, 0, 2 * M_PI);
    cairo_set_source(cr, deep);
    cairo_fill(cr);
    cairo_pattern_destroy(deep);

    cairo_pattern_t* inner =
        cairo_pattern_create_radial(cx + 0.1 * holeR, cy + 0.15 * holeR, 0.5 * holeR, cx, cy, holeR);
    addStop(inner, 0, {0, 0, 0}, 0);
    addStop(inner, 1, {0, 0, 0}, 0.45);
    cairo_arc(cr, cx, cy, holeR, 0, 2 * M_PI);
    cairo_set_source(cr, inner);
    cairo_fill(cr);
    cairo_pattern_destroy(inner);

    // The lit lip at the lower right.
    cairo_arc(cr, cx, cy, holeR, M_PI * 0.05, M_PI * 0.7);
    setSource(cr, t.holeLip, 0.55);
    cairo_set_line_width(cr, std::max(0.7, 0.03 * P));
    cairo_stroke(cr);
}

Canvas drawBall(int colour, double P) {
    const double R = 0.45 * P;
    Canvas c(frameSide(2 * R), frameSide(2 * R));
    paintBall(c.cr(), c.width() / 2.0, c.height() / 2.0, R, colour);
    return c;
}

Canvas drawBallOverlay(int colour, double P) {
    const double R = 0.45 * P;
    Canvas c(frameSide(2 * R), frameSide(2 * R));
    paintBallOverlay(c.cr(), c.width() / 2.0, c.height() / 2.0, R, colour);
    return c;
}

// The ball's shadow lies under the holes, so it is a soft disc shifted to the
// lower right that shows past the ball's edge.
Canvas drawShadow(double P) {
    const double R = 0.45 * P;
    Canvas c(frameSide(1.5 * P), frameSide(1.5 * P));
    const double cx = c.width() / 2.0 + 0.1 * R, cy = c.height() / 2.0 + 0.16 * R;
    paintRadial(c.cr(), cx, cy, 1.3 * R, {{0, {0, 0, 0}, 0.6}, {0.7, {0, 0, 0}, 0.45}, {1, {0, 0, 0}, 0}});
    return c;
}

// The flash of a chosen hole: a ring drawn under the holes and the balls, so
// only its part outside them shows. A bright band with a dark edge round it:
// the band stands out on the dark plates and the edge on the light ones.
Canvas drawLight(double P) {
    Canvas c(frameSide(1.36 * P), frameSide(1.36 * P));
    cairo_t* cr = c.cr();
    const double cx = c.width() / 2.0, cy = c.height() / 2.0;
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 0.68 * P);
    addStop(p, 0, hex(0xFFFFFF), 1);
    addStop(p, 0.7, hex(0xFFFFFF), 1);
    addStop(p, 0.8, hex(0xFFD23A), 1);
    addStop(p, 0.84, hex(0x2A1200), 0.9);
    addStop(p, 0.95, hex(0x2A1200), 0.75);
    addStop(p, 1, hex(0x2A1200), 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, 0.68 * P, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    return c;
}

// The cursor of the small phone: a bright ring around the hole, outside the
// ball's edge (it lies under the balls).
Canvas drawRing(double P) {
    Canvas c(frameSide(1.32 * P), frameSide(1.32 * P));
    cairo_t* cr = c.cr();
    const double cx = c.width() / 2.0, cy = c.height() / 2.0, r = 0.56 * P;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_line_width(cr, 0.16 * P);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_line_width(cr, 0.1 * P);
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    addStop(p, 0, hex(0xFFFFFF));
    addStop(p, 1, hex(0x7FF0FF));
    cairo_set_source(cr, p);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
    return c;
}

Canvas drawHole(int region, int themeIndex, double P) {
    const double extent = theme(themeIndex).texture == 2 ? 0.9 * P : 0.72 * P;
    Canvas c(frameSide(extent), frameSide(extent));
    paintHole(c.cr(), c.width() / 2.0, c.height() / 2.0, P, region, themeIndex);
    return c;
}

namespace {

// A glossy pill or rounded panel: gradient body, light top sheen, border.
void paintGlossyPanel(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb top, Rgb bottom,
                      Rgb border, double borderWidth) {
    // Soft drop shadow.
    for (int i = 3; i >= 1; --i) {
        roundedRect(cr, x + i * borderWidth * 0.5, y + i * borderWidth * 0.8, w, h, radius);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
        cairo_fill(cr);
    }
    roundedRect(cr, x, y, w, h, radius);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, y, 0, y + h);
    addStop(body, 0, top);
    addStop(body, 1, bottom);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_line_width(cr, borderWidth);
    setSource(cr, border);
    cairo_stroke(cr);

    const double inset = borderWidth * 1.5;
    roundedRect(cr, x + inset, y + inset, w - 2 * inset, h * 0.46, radius - inset);
    cairo_pattern_t* sheen = cairo_pattern_create_linear(0, y + inset, 0, y + h * 0.5);
    addStop(sheen, 0, {1, 1, 1}, 0.45);
    addStop(sheen, 1, {1, 1, 1}, 0.06);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);
}

void paintPlayMark(cairo_t* cr, double cx, double cy, double size, Rgb colour) {
    cairo_move_to(cr, cx - size * 0.4, cy - size * 0.5);
    cairo_line_to(cr, cx + size * 0.5, cy);
    cairo_line_to(cr, cx - size * 0.4, cy + size * 0.5);
    cairo_close_path(cr);
    setSource(cr, colour);
    cairo_fill(cr);
}

Canvas drawLabelledPill(const std::string& label, double ui, double wPt, Rgb top, Rgb bottom) {
    const double w = wPt * ui, h = 34 * ui, pad = 4 * ui;
    Canvas c(static_cast<int>(std::ceil(w + 2 * pad)), static_cast<int>(std::ceil(h + 2 * pad)));
    cairo_t* cr = c.cr();
    paintGlossyPanel(cr, pad, pad, w, h, h / 2, top, bottom, hex(0xFFFFFF), 1.6 * ui);
    TextStyle style;
    style.sizePx = 13 * ui;
    style.fill = hex(0xFFFFFF);
    style.fillBottom = hex(0xF2F2F2);
    style.outline = darken(bottom, 0.45);
    style.outlinePx = 1.1 * ui;
    double tw = 0, th = 0;
    measureText(label, style, &tw, &th);
    const double mark = 9 * ui, gap = 5 * ui;
    const double left = pad + (w - (tw + gap + mark)) / 2;
    drawText(cr, label, style, left + tw / 2, pad + h / 2);
    paintPlayMark(cr, left + tw + gap + mark / 2, pad + h / 2, mark, hex(0xFFFFFF));
    return c;
}

} // namespace

// The text buttons' plate: a blue glass bar with a gold edge; the engine
// draws the white label over it.
Canvas drawButton(double ui) {
    const double w = 150 * ui, h = 38 * ui, pad = 4 * ui;
    Canvas c(static_cast<int>(std::ceil(w + 2 * pad)), static_cast<int>(std::ceil(h + 2 * pad)));
    paintGlossyPanel(c.cr(), pad, pad, w, h, 12 * ui, hex(0x4C8EE0), hex(0x173F86), hex(0xF2D27C), 2 * ui);
    return c;
}

Canvas drawNextPlayer(const std::string& label, double ui, double widthPt) {
    return drawLabelledPill(label, ui, widthPt, hex(0x5BD06A), hex(0x1C7F33));
}

// The small phone hides the button at x 360 of its 320-point window: the
// whole image, shadow included, stays narrower than 80 points.
Canvas drawSelect(const std::string& label, double ui) {
    return drawLabelledPill(label, ui, 68, hex(0xFFBE4A), hex(0xD9661A));
}

// The pause button: a dark glass disc with a gold gear.
Canvas drawOptionIcon(double ui) {
    const double R = 18 * ui, pad = 3 * ui;
    Canvas c(static_cast<int>(std::ceil(2 * (R + pad))), static_cast<int>(std::ceil(2 * (R + pad))));
    cairo_t* cr = c.cr();
    const double cx = c.width() / 2.0, cy = c.height() / 2.0;
    cairo_arc(cr, cx + 0.6 * ui, cy + 1.2 * ui, R, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    cairo_pattern_t* body = cairo_pattern_create_radial(cx - 0.3 * R, cy - 0.4 * R, 0, cx, cy, R);
    addStop(body, 0, hex(0x5A6B8C));
    addStop(body, 1, hex(0x161C2C));
    cairo_arc(cr, cx, cy, R, 0, 2 * M_PI);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    setSource(cr, hex(0xF2D27C));
    cairo_set_line_width(cr, 1.6 * ui);
    cairo_stroke(cr);

    // Gear: eight teeth around a ring.
    const double outer = 0.62 * R, inner = 0.46 * R;
    cairo_new_path(cr);
    for (int i = 0; i < 16; ++i) {
        const double a0 = i * M_PI / 8 - M_PI / 16, a1 = a0 + M_PI / 8;
        const double r = i % 2 == 0 ? outer : inner;
        cairo_arc(cr, cx, cy, r, a0, a1);
    }
    cairo_close_path(cr);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, cx, cy, 0.2 * R, 2 * M_PI, 0);
    cairo_pattern_t* gold = cairo_pattern_create_linear(cx, cy - outer, cx, cy + outer);
    addStop(gold, 0, hex(0xFFF0B8));
    addStop(gold, 1, hex(0xD9A33A));
    cairo_set_source(cr, gold);
    cairo_fill(cr);
    cairo_pattern_destroy(gold);

    cairo_save(cr);
    cairo_arc(cr, cx, cy, R - 1.5 * ui, 0, 2 * M_PI);
    cairo_clip(cr);
    cairo_pattern_t* sheen = cairo_pattern_create_linear(0, cy - R, 0, cy);
    addStop(sheen, 0, {1, 1, 1}, 0.35);
    addStop(sheen, 1, {1, 1, 1}, 0);
    cairo_rectangle(cr, cx - R, cy - R, 2 * R, R * 0.9);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);
    cairo_restore(cr);
    return c;
}

// A round arrow button pointing east (the engine turns it to its direction).
// Only the glyph may show a direction: the body's light and shadow are
// centred, or a turned button would look lit from another side. The glyph
// has a shaft, and its tip is its farthest point from the centre: a bare
// arrowhead whose barbs reach further than its tip reads, turned by a sixth
// of a circle, as pointing along a barb (toward the board).
Canvas drawArrow(int themeIndex, bool highlighted, double ui) {
    const Theme& t = theme(themeIndex);
    const double R = 16 * ui, pad = 4 * ui;
    Canvas c(static_cast<int>(std::ceil(2 * (R + pad))), static_cast<int>(std::ceil(2 * (R + pad))));
    cairo_t* cr = c.cr();
    const double cx = c.width() / 2.0, cy = c.height() / 2.0;
    if (highlighted) {
        cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, R * 0.8, cx, cy, R + pad);
        addStop(glow, 0, hex(0xFFF3B0), 0.9);
        addStop(glow, 1, hex(0xFFF3B0), 0);
        cairo_arc(cr, cx, cy, R + pad, 0, 2 * M_PI);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    } else {
        cairo_arc(cr, cx, cy, R + 1.2 * ui, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        cairo_fill(cr);
    }
    const Rgb top = highlighted ? lighten(t.accent, 0.45) : t.accent;
    const Rgb bottom = highlighted ? t.accent : t.accentDark;
    cairo_pattern_t* body = cairo_pattern_create_radial(cx, cy, 0, cx, cy, R);
    addStop(body, 0, lighten(top, 0.3));
    addStop(body, 0.6, top);
    addStop(body, 1, bottom);
    cairo_arc(cr, cx, cy, R, 0, 2 * M_PI);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    setSource(cr, highlighted ? hex(0xFFFFFF) : darken(bottom, 0.4), 0.9);
    cairo_set_line_width(cr, 1.4 * ui);
    cairo_stroke(cr);

    const double tip = 0.66 * R, neck = 0.02 * R, barb = 0.4 * R, tail = -0.56 * R, shaft = 0.14 * R;
    cairo_move_to(cr, cx + tip, cy);
    cairo_line_to(cr, cx + neck, cy - barb);
    cairo_line_to(cr, cx + neck, cy - shaft);
    cairo_line_to(cr, cx + tail, cy - shaft);
    cairo_line_to(cr, cx + tail, cy + shaft);
    cairo_line_to(cr, cx + neck, cy + shaft);
    cairo_line_to(cr, cx + neck, cy + barb);
    cairo_close_path(cr);
    setSource(cr, hex(0xFFFFFF));
    cairo_fill_preserve(cr);
    setSource(cr, darken(bottom, 0.5), 0.6);
    cairo_set_line_width(cr, 0.8 * ui);
    cairo_stroke(cr);
    return c;
}

} // namespace art
