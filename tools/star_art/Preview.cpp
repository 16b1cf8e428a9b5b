/*
 * Renders preview screenshots of the generated art. It loads images and sprite-sheet plists from a
 * resource folder, composes game and menu screens from them in point coordinates, and writes each
 * screen as a PNG. One Previewer caches decoded pictures and sheets by name and keeps the first
 * error message, so every screen drawn in one writePreviews call shares the loaded textures and
 * the failure state. Screen turns y-up point positions into pixels on its own Canvas.
 * playingScreen and menuScreen each build one screen from a Layout, contactSheet shows a sheet's
 * raw texture, and writePreviews runs them all and reports success only if nothing failed.
 */
#include "tools/star_art/Preview.h"

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "platform/image/Image.h"
#include "platform/plist/PropertyList.h"
#include "tools/star_art/Canvas.h"
#include "tools/star_art/Catalog.h"
#include "tools/star_art/Scenes.h"

namespace art {
namespace {

namespace fs = std::filesystem;

// A decoded picture as a Cairo surface (premultiplied).
class Picture {
public:
    Picture() = default;
    // Converts straight-alpha RGBA bytes into Cairo's premultiplied ARGB32 pixels. Premultiplying
    // uses integer division, so it truncates: red 200 at alpha 128 gives 200*128/255 = 100.
    explicit Picture(const platform::Image& image)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
                                              static_cast<int>(image.height))) {
        unsigned char* data = cairo_image_surface_get_data(surface_);
        // Destination rows are addressed by Cairo's stride, which may exceed width*4, while the
        // source rows are packed at width*4 bytes.
        const int stride = cairo_image_surface_get_stride(surface_);
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
                const std::uint32_t a = p[3];
                const std::uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
                // Each pixel is stored as one native 32-bit word, which is how ARGB32 is laid out,
                // so the byte order in memory follows the machine's endianness.
                reinterpret_cast<std::uint32_t*>(data + std::size_t{y} * stride)[x] =
                    a << 24 | r << 16 | g << 8 | b;
            }
        // Needed after writing the surface data directly, so that Cairo does not work from stale
        // contents.
        cairo_surface_mark_dirty(surface_);
    }
    // The source is left holding a null surface, which its destructor skips.
    Picture(Picture&& o) noexcept : surface_(std::exchange(o.surface_, nullptr)) {}
    // Swapping hands this object's old surface to o, and o's destructor then releases it.
    Picture& operator=(Picture&& o) noexcept {
        std::swap(surface_, o.surface_);
        return *this;
    }
    ~Picture() {
        if (surface_) cairo_surface_destroy(surface_);
    }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }

private:
    // Owned by this object; null for a default-constructed or moved-from Picture.
    cairo_surface_t* surface_ = nullptr;
};

// A sprite sheet: its texture, plus each frame's rectangle in texture pixels, keyed by the frame
// name as listed in the plist.
struct Sheet {
    Picture texture;
    std::map<std::string, platform::plist::Rect> frames;
};

// Loads resources relative to root_ and caches them by that relative name. Returned pointers stay
// valid for the Previewer's lifetime, because std::map never moves its elements on insertion.
class Previewer {
public:
    Previewer(fs::path resources, std::string* error) : root_(std::move(resources)), error_(error) {}

    // Returns the cached picture, or decodes the file, caches it and returns it. On a decode
    // failure it records the decoder's reason and returns null; nothing is cached, so a later call
    // with the same name tries again.
    const Picture* picture(const std::string& name) {
        auto it = pictures_.find(name);
        if (it != pictures_.end()) return &it->second;
        std::string why;
        std::optional<platform::Image> image = platform::decodeImageFile((root_ / name).string(), &why);
        if (!image) {
            fail(name + ": " + why);
            return nullptr;
        }
        return &pictures_.emplace(name, Picture(*image)).first->second;
    }

    // Reads a plist that must hold both a frames and a metadata dictionary. It loads the texture
    // named by metadata's textureFileName and keeps each frame entry whose value is a dictionary
    // containing a frame rectangle; other entries are skipped.
    const Sheet* sheet(const std::string& plist) {
        auto it = sheets_.find(plist);
        if (it != sheets_.end()) return &it->second;
        std::string why;
        std::optional<platform::plist::Dictionary> d =
            platform::plist::readDictionaryFile((root_ / plist).string(), &why);
        if (!d || !d->dictionary("frames") || !d->dictionary("metadata")) {
            fail(plist + ": " + why);
            return nullptr;
        }
        const std::string* textureName = d->dictionary("metadata")->string("textureFileName");
        // Going through picture() first reports a missing or undecodable texture through fail()
        // and leaves the sheet uncached.
        const Picture* texture = textureName ? picture(*textureName) : nullptr;
        if (!texture) return nullptr;
        Sheet sheet;
        // The sheet gets its own Picture, decoded again from the same file and separate from the
        // one cached under the texture's name.
        std::optional<platform::Image> image = platform::decodeImageFile((root_ / *textureName).string());
        sheet.texture = Picture(*image);
        for (const auto& [name, value] : *d->dictionary("frames"))
            if (value.dictionary() && value.dictionary()->find("frame"))
                sheet.frames[name] = value.dictionary()->find("frame")->rectValue();
        return &sheets_.emplace(plist, std::move(sheet)).first->second;
    }

    bool failed() const { return failed_; }
    // Only the first message reaches error_; later failures just keep the flag set. When error_ is
    // null, only the flag is kept.
    void fail(std::string message) {
        if (!failed_ && error_) *error_ = std::move(message);
        failed_ = true;
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
    std::string* error_;
    bool failed_ = false;
    std::map<std::string, Picture> pictures_;
    std::map<std::string, Sheet> sheets_;
};

// A screen in points, drawn at `scale` pixels per point, with y up as the
// game places things.
class Screen {
public:
    // The canvas is w*scale by h*scale pixels, rounded, so 320×568 points at scale 2 gives
    // 640×1136. It starts painted opaque black.
    Screen(Previewer& p, double w, double h, double scale)
        : p_(p), h_(h), scale_(scale),
          canvas_(static_cast<int>(std::lround(w * scale)), static_cast<int>(std::lround(h * scale))) {
        cairo_set_source_rgb(canvas_.cr(), 0, 0, 0);
        cairo_paint(canvas_.cr());
    }

    // A picture of `contentScale` pixels per point, centred at (x, y).
    void image(const std::string& name, double x, double y, double contentScale, double alpha = 1) {
        const Picture* pic = p_.picture(name);
        if (!pic) return;
        cairo_t* cr = canvas_.cr();
        cairo_save(cr);
        // k turns picture pixels into screen pixels: at scale 2 with contentScale 2, k is 1 and
        // pixels map one to one. The (h_ - y) flips the game's upward y into Cairo's downward y.
        const double k = scale_ / contentScale;
        cairo_translate(cr, x * scale_, (h_ - y) * scale_);
        cairo_scale(cr, k, k);
        cairo_set_source_surface(cr, pic->surface(), -pic->width() / 2.0, -pic->height() / 2.0);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }

    // Draws one sheet frame centred at (x, y) and rotated by rotation degrees about that centre.
    // An unknown frame name is recorded as a failure and nothing is drawn.
    void frame(const Sheet& sheet, const std::string& name, double x, double y, double contentScale,
               double rotation = 0, double alpha = 1) {
        auto it = sheet.frames.find(name);
        if (it == sheet.frames.end()) {
            p_.fail("no frame " + name);
            return;
        }
        const auto& r = it->second;
        cairo_t* cr = canvas_.cr();
        cairo_save(cr);
        const double k = scale_ / contentScale;
        cairo_translate(cr, x * scale_, (h_ - y) * scale_);
        // Rotating after the translate and before the scale turns the frame about its centre.
        // Because Cairo's y points down, a positive angle turns it clockwise on screen.
        cairo_rotate(cr, rotation * M_PI / 180);
        cairo_scale(cr, k, k);
        // The clip keeps neighbouring frames of the texture out. The source offset then puts the
        // frame's top-left corner at the clip's corner: for a 40×40 frame at (80, 0), texture x 80
        // lands at local x -20.
        cairo_rectangle(cr, -r.size.width / 2, -r.size.height / 2, r.size.width, r.size.height);
        cairo_clip(cr);
        cairo_set_source_surface(cr, sheet.texture.surface(), -r.origin.x - r.size.width / 2,
                                 -r.origin.y - r.size.height / 2);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }

    // size is given in points and becomes size*scale_ pixels. The position is converted as for
    // images, and both fill colours are set to the one colour.
    void label(const std::string& text, double x, double y, double size, Rgb colour) {
        TextStyle style;
        style.sizePx = size * scale_;
        style.bold = false;
        style.fill = style.fillBottom = colour;
        drawText(canvas_.cr(), text, style, x * scale_, (h_ - y) * scale_);
    }

    const Canvas& canvas() const { return canvas_; }
    double height() const { return h_; }

private:
    Previewer& p_;
    double h_, scale_;
    Canvas canvas_;
};

// dx and dy are point offsets per board column and row, and base is the y of row 0. In every
// layout here dy is dx times the square root of three, so 12 gives 20.78.
struct Layout {
    const char* name;
    double w, h, scale;  // window in points, pixels per point
    double contentScale; // of the resources: 2 on retina phones
    bool tablet, small;
    double dx, dy, base;
};

// Per-theme suffix for sheet and background names, indexed by theme 0 to 2. Theme 0 has none, so
// its hole frames are plain hole-N.png.
const std::array<std::string, 3> kLetters = {"", "b", "c"};

// Composes a game in progress for one layout and theme and writes it as <layout>-theme<N>.png, for
// example phone-theme1.png.
void playingScreen(Previewer& p, const Layout& l, int themeIndex, const fs::path& out) {
    Screen s(p, l.w, l.h, l.scale);
    const std::string letter = kLetters[static_cast<std::size_t>(themeIndex)];
    // Tablets use the iPad sheet; other layouts pick the hd sheet only when the resources are
    // above one pixel per point.
    const Sheet* sheet = p.sheet(l.tablet             ? "element-iPad.plist"
                                 : l.contentScale > 1 ? "element-hd.plist"
                                                      : "element.plist");
    if (!sheet) return;
    const double cs = l.contentScale, cx = l.w / 2;
    // For example, theme 1 on a phone loads backgroundb-hd.jpg, and theme 0 on the tablet loads
    // background-iPad.jpg.
    s.image("background" + letter + (l.tablet ? "-iPad" : cs > 1 ? "-hd" : "") + ".jpg", cx, l.h / 2, cs);

    const auto& cells = boardCells();
    std::vector<int> colours(cells.size(), 0);
    // Seeded by theme index, so a given theme gets the same ball layout on every run while the
    // three themes differ from each other.
    Lcg rng(7 + static_cast<std::uint32_t>(themeIndex));
    // Sixty balls, ten of each colour, are dealt without replacement to region-7 cells, so no
    // colour appears more than ten times.
    std::vector<int> pool;
    for (int c = 1; c <= 6; ++c)
        for (int k = 0; k < 10; ++k)
            pool.push_back(c);
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].region == 7) {
            const std::size_t pick = rng.next() % pool.size();
            colours[i] = pool[pick];
            pool.erase(pool.begin() + static_cast<long>(pick));
        }
    // A game under way: a few captured, one ball moved into a star point.
    for (std::size_t i = 0; i < cells.size(); i += 9)
        if (cells[i].region == 7) colours[i] = 0;
    // The first region-6 cell gets a colour-3 ball and is the cell lit by the flash. If no
    // region-6 cell exists, the flash stays at cell 0.
    std::size_t flashed = 0;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].region == 6) {
            colours[i] = 3;
            flashed = i;
            break;
        }
    // Maps a cell to points: its column offsets from the screen's centre line, and its row offsets
    // upward from base.
    auto pos = [&](const Cell& c) { return std::array<double, 2>{cx + l.dx * c.col, l.base + l.dy * c.row}; };
    // Only the small layout draws the ring frame, at the cell whose x, y and z are all 9.
    if (l.small) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i].x == 9 && cells[i].y == 9 && cells[i].z == 9)
                s.frame(*sheet, "ring.png", pos(cells[i])[0], pos(cells[i])[1], cs);
    }
    // Painting order sets the layering: flash, then shadows, then every hole, then balls, each
    // with its overlay on top. Later frames cover earlier ones where they overlap.
    s.frame(*sheet, "light.png", pos(cells[flashed])[0], pos(cells[flashed])[1], cs, 0, 0.9);
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (colours[i]) s.frame(*sheet, "shadow.png", pos(cells[i])[0], pos(cells[i])[1], cs);
    for (std::size_t i = 0; i < cells.size(); ++i)
        s.frame(*sheet, "hole-" + std::to_string(cells[i].region) + letter + ".png", pos(cells[i])[0],
                pos(cells[i])[1], cs);
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (colours[i]) {
            s.frame(*sheet, "ball-" + std::to_string(colours[i]) + ".png", pos(cells[i])[0], pos(cells[i])[1],
                    cs);
            // The overlay angle is i*37 mod 360 degrees, so cell 10 is turned 10 degrees.
            s.frame(*sheet, "ball-" + std::to_string(colours[i]) + "a.png", pos(cells[i])[0],
                    pos(cells[i])[1], cs, static_cast<double>(i * 37 % 360));
        }

    // Label colour is black for theme 1, white for theme 2 and cyan otherwise.
    const Rgb font = themeIndex == 1 ? Rgb{0, 0, 0} : themeIndex == 2 ? Rgb{1, 1, 1} : Rgb{0, 1, 1};
    const double size = l.tablet ? 20 : 15;
    // Four scores in two rows: odd seats go on the right, and seats 2 and 3 go one row lower. On
    // the phone, seat 3 lands at (270, 568-10-25 = 533).
    for (int seat = 0; seat < 4; ++seat) {
        const std::string text = "Player-" + std::to_string(seat + 1) + " : " + std::to_string(seat * 3);
        const double x = l.tablet ? (seat % 2 ? 658 : 110) : (seat % 2 ? 270 : 50);
        const double y = l.tablet ? l.h - 20 - 50 * (seat / 2) : l.h - 10 - 25 * (seat / 2);
        s.label(text, x, y, size, font);
    }
    s.label("Player-2 Turn", cx, l.tablet ? l.h - 25 : l.h - 30, size, font);
    s.frame(*sheet, "option-icon.png", l.tablet ? 710 : 290, l.tablet ? l.h - 194 : l.h - 100, cs);
    if (l.tablet)
        s.frame(*sheet, "nextPlayer.png", 610, 130, cs);
    else if (l.small)
        s.frame(*sheet, "nextPlayer-c.png", 40, 80, cs);
    else
        s.frame(*sheet, "nextPlayer.png", 270, 80, cs);
    // Six arrow frames sit around (160, cy), either 135 points to the side or 68 to the side and
    // 117 up or down. Each is turned 60 degrees more than the last, and the second uses the arrowS
    // frame.
    if (l.small) {
        const double cy = l.base + l.dy * 8;
        const std::array<std::array<double, 2>, 6> arrows = {
            {{295, cy}, {228, cy - 117}, {92, cy - 117}, {25, cy}, {92, cy + 117}, {228, cy + 117}}};
        for (int n = 0; n < 6; ++n)
            s.frame(*sheet, (n == 1 ? "arrowS" : "arrow") + letter + ".png",
                    arrows[static_cast<std::size_t>(n)][0], arrows[static_cast<std::size_t>(n)][1], cs,
                    n * 60);
        s.frame(*sheet, "select-1.png", 270, 80, cs);
    }
    // The file is written only when it opens and encoding succeeds; neither failure is passed to
    // the Previewer.
    platform::Image image = s.canvas().toImage();
    const platform::ImageView view{image.pixels.data(), image.width, image.height,
                                   std::size_t{image.width} * 4, false};
    std::optional<std::vector<std::uint8_t>> png = platform::encodePNG(view);
    FILE* f = std::fopen(
        (out / (std::string(l.name) + "-theme" + std::to_string(themeIndex) + ".png")).c_str(), "wb");
    if (f && png) std::fwrite(png->data(), 1, png->size(), f);
    if (f) std::fclose(f);
}

// Composes the main menu for one layout and theme, optionally dimmed under the in-game panel, and
// writes <layout>-menu[-panel]<N>.png, for example small-phone-menu-panel1.png.
void menuScreen(Previewer& p, const Layout& l, int themeIndex, bool panel, const fs::path& out) {
    Screen s(p, l.w, l.h, l.scale);
    const Sheet* sheet = p.sheet(l.tablet ? "element-iPad.plist" : "element-hd.plist");
    if (!sheet) return;
    // Non-tablet menus assume 2x resources whatever the layout's contentScale. k doubles spacing
    // and text on the tablet, so its six buttons run from 512+200 = 712 down to 512-300 = 212,
    // against 384 down to 134 on a 568-point phone.
    const double cs = l.tablet ? 1 : 2, k = l.tablet ? 2 : 1, cx = l.w / 2, cy = l.h / 2;
    const std::string n = std::to_string(themeIndex);
    // Menu assets are numbered by theme index rather than using the lettered suffixes of the
    // playing screen.
    s.image("back" + n + "-hd.jpg", cx, cy, cs);
    s.image("title-" + n + "-hd.png", cx, l.tablet ? 924 : l.h - 40, cs);
    s.image("board" + n + "-hd.png", l.tablet ? 630 : 265, l.tablet ? 200 : 60, cs);
    s.image(l.tablet ? "facebook.png" : "facebook-hd.png", 30, 30, cs);
    const std::array<const char*, 6> texts = {"Start",         "Option",     "LeaderBoard",
                                              "Video Trailer", "More Games", "Review"};
    for (int i = 0; i < 6; ++i) {
        const double y = cy + (100 - 50 * i) * k;
        s.frame(*sheet, "button.png", cx, y, cs);
        s.label(texts[static_cast<std::size_t>(i)], cx, y, 18 * k, {1, 1, 1});
    }
    if (panel) {
        // A dimming layer at alpha 150/255, about 0.59, is drawn first, then four buttons spaced
        // 60 points apart instead of 50.
        s.image(l.tablet ? "blackColor-iPad.png" : "blackColor-hd.png", cx, cy, cs, 150 / 255.0);
        const std::array<const char*, 4> panelTexts = {"返回主頁", "重新開始", "音效打開", "返回遊戲"};
        for (int i = 0; i < 4; ++i) {
            const double y = cy + (100 - 60 * i) * k;
            s.frame(*sheet, "button.png", cx, y, cs);
            s.label(panelTexts[static_cast<std::size_t>(i)], cx, y, 18 * k, {1, 1, 1});
        }
    }
    platform::Image image = s.canvas().toImage();
    const platform::ImageView view{image.pixels.data(), image.width, image.height,
                                   std::size_t{image.width} * 4, false};
    std::optional<std::vector<std::uint8_t>> png = platform::encodePNG(view);
    FILE* f = std::fopen((out / (std::string(l.name) + "-menu" + (panel ? "-panel" : "") +
                                 std::to_string(themeIndex) + ".png"))
                             .c_str(),
                         "wb");
    if (f && png) std::fwrite(png->data(), 1, png->size(), f);
    if (f) std::fclose(f);
}

// Each sheet's texture over a checkerboard, to see edges and transparency.
void contactSheet(Previewer& p, const std::string& plist, const fs::path& out) {
    const Sheet* sheet = p.sheet(plist);
    if (!sheet) return;
    // The canvas matches the texture in pixels, one to one.
    const int w = sheet->texture.width(), h = sheet->texture.height();
    Canvas c(w, h);
    for (int y = 0; y < h; y += 16)
        for (int x = 0; x < w; x += 16) {
            // Squares alternate between grey 0.45 and 0.55 by the parity of (x+y)/16: the square
            // at (16, 0) is light and the one at (32, 0) is dark.
            const double g = ((x + y) / 16) % 2 ? 0.55 : 0.45;
            cairo_set_source_rgb(c.cr(), g, g, g);
            cairo_rectangle(c.cr(), x, y, 16, 16);
            cairo_fill(c.cr());
        }
    cairo_set_source_surface(c.cr(), sheet->texture.surface(), 0, 0);
    cairo_paint(c.cr());
    platform::Image image = c.toImage();
    const platform::ImageView view{image.pixels.data(), image.width, image.height,
                                   std::size_t{image.width} * 4, false};
    std::optional<std::vector<std::uint8_t>> png = platform::encodePNG(view);
    // The file is named sheet- followed by the plist name as given.
    FILE* f = std::fopen((out / ("sheet-" + plist + ".png")).c_str(), "wb");
    if (f && png) std::fwrite(png->data(), 1, png->size(), f);
    if (f) std::fclose(f);
}

} // namespace

bool writePreviews(const fs::path& resources, const fs::path& out, std::string* error) {
    std::error_code ec;
    // Any error creating the directory is discarded.
    fs::create_directories(out, ec);
    // One Previewer serves every screen, so each picture and sheet is loaded once and the first
    // failure message is kept.
    Previewer p(resources, error);
    // Field order: name, w, h, scale, contentScale, tablet, small, dx, dy, base.
    const Layout phone{"phone", 320, 568, 2, 2, false, false, 12, 20.78, 114};
    const Layout small{"small-phone", 320, 480, 2, 2, false, true, 12, 20.78, 70};
    const Layout tall{"tall-phone", 320, 693, 2, 2, false, false, 12, 20.78, 176};
    const Layout tablet{"tablet", 768, 1024, 1, 1, true, false, 28, 48.5, 137};
    // Every theme is drawn for the phone and tablet playing screens and the phone menu; the other
    // layouts get one theme each.
    for (int t = 0; t < 3; ++t) {
        playingScreen(p, phone, t, out);
        playingScreen(p, tablet, t, out);
        menuScreen(p, phone, t, false, out);
    }
    playingScreen(p, small, 0, out);
    playingScreen(p, tall, 2, out);
    menuScreen(p, tablet, 0, false, out);
    menuScreen(p, small, 1, true, out);
    for (const SheetSpec& spec : sheetSpecs())
        contactSheet(p, spec.plist, out);
    // True only if no load or frame lookup failed during any screen.
    return !p.failed();
}

} // namespace art
