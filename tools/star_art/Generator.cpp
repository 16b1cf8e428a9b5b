/*
 * Renders every picture, sheet, particle description and sound, then writes each one into the
 * resource folder through one Writer. The Writer encodes and saves each file, records the name of
 * each file it saved, and keeps the first error message. generateResources runs the four groups in
 * a fixed order and stops at the first failure. After that, it checks the written names against
 * catalog(), so a file that is listed but not written, or written but not listed, is an error.
 */
#include "tools/star_art/Generator.h"

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>

#include "platform/image/Image.h"
#include "platform/plist/PropertyListWriter.h"
#include "tools/star_art/Catalog.h"
#include "tools/star_art/Particles.h"
#include "tools/star_art/Pieces.h"
#include "tools/star_art/Scenes.h"
#include "tools/star_art/Sheet.h"
#include "tools/star_art/Sounds.h"

namespace art {
namespace {

namespace fs = std::filesystem;

// Phone pictures cover the tallest phone window (320 x 693 points); tablet
// pictures the long tablet's (768 x 1100).
constexpr int kPhoneW = 320, kPhoneH = 693;
constexpr int kTabletW = 768, kTabletH = 1200;
// The centre hole stands this many points below the screen's centre on phones
// and above it on tablets (row 1's base plus eight rows, against half the
// window's height).
constexpr double kPhoneBoardDrop = 3.76, kTabletBoardDrop = -13;
// Used for every ".jpg" name; every other name is encoded as PNG.
constexpr int kJpegQuality = 90;

// Wraps file output for one folder: each method returns false after storing a message through
// `error_` (when non-null), or true after recording the name in `written_`.
class Writer {
public:
    Writer(fs::path folder, std::string* error) : folder_(std::move(folder)), error_(error) {}

    // Opens with trunc, so an older file of the same name is replaced. A failed open or write
    // leaves the stream failed, and the check after close catches both.
    bool bytes(const std::string& name, const std::vector<std::uint8_t>& data) {
        std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) return fail("cannot write " + (folder_ / name).string());
        return done(name);
    }

    // Converts the canvas to straight-alpha RGBA rows first; the view's stride is four bytes per
    // pixel with no row padding. The format follows the name's suffix alone.
    bool image(const std::string& name, const Canvas& canvas) {
        const platform::Image image = canvas.toImage();
        const platform::ImageView view{image.pixels.data(), image.width, image.height,
                                       std::size_t{image.width} * 4, false};
        std::string why;
        const bool jpeg = name.ends_with(".jpg");
        std::optional<std::vector<std::uint8_t>> data =
            jpeg ? platform::encodeJPEG(view, kJpegQuality, &why) : platform::encodePNG(view, &why);
        if (!data) return fail(name + ": " + why);
        return bytes(name, *data);
    }

    // The dictionary is moved into the Value handed to the plist writer, which writes the file
    // itself, so `bytes` is not used here.
    bool plist(const std::string& name, platform::plist::Dictionary dict) {
        std::string why;
        if (!platform::plist::writeFile((folder_ / name).string(), platform::plist::Value(std::move(dict)),
                                        &why))
            return fail(name + ": " + why);
        return done(name);
    }

    // writeSound chooses the encoding; the name (".wav" or ".mp3") is passed through only as the
    // path.
    bool sound(const std::string& name, const std::vector<std::int16_t>& samples) {
        std::string why;
        if (!writeSound((folder_ / name).string(), samples, &why)) return fail(name + ": " + why);
        return done(name);
    }

    // Always returns false, so callers can `return w.fail(...)` directly. A later call overwrites
    // an earlier message.
    bool fail(std::string message) {
        if (error_) *error_ = std::move(message);
        return false;
    }

    const std::set<std::string>& written() const { return written_; }

private:
    // Called only after a file is on disk, so `written_` never holds a name whose write failed.
    bool done(const std::string& name) {
        written_.insert(name);
        return true;
    }

    fs::path folder_;
    std::string* error_;
    // A set: writing the same name twice counts once, which the size check in generateResources
    // relies on.
    std::set<std::string> written_;
};

// Index t gives theme t's suffix; this must match the letters Catalog.cpp uses, or the names will
// miss the catalogue.
const std::array<std::string, 3> kThemeLetters = {"", "b", "c"};

bool writeBackgrounds(Writer& w) {
    // The title's height in phone points; the "-hd" title, twice as high, is
    // the tablets' at one pixel per point, and the long tablet's player-count
    // heading reaches up to 39 points below its centre.
    constexpr int kTitleH = 36;
    // The theme thumbnail's side in phone points ("-hd": tablets). On phones
    // its centre stands at x 265, and the menu's buttons reach x 239.
    constexpr int kThumbnailSide = 48;
    // The `||` chains short-circuit, so the first file that fails stops the whole group and its
    // message is the one reported.
    for (int t = 0; t < 3; ++t) {
        const std::string letter = kThemeLetters[static_cast<std::size_t>(t)];
        const std::string n = std::to_string(t);
        if (!w.image("background" + letter + ".jpg",
                     drawPlayingBackground(t, kPhoneW, kPhoneH, 1, 12, 20.78, kPhoneBoardDrop)) ||
            !w.image("background" + letter + "-hd.jpg",
                     drawPlayingBackground(t, 2 * kPhoneW, 2 * kPhoneH, 2, 12, 20.78, kPhoneBoardDrop)) ||
            !w.image("background" + letter + "-iPad.jpg",
                     drawPlayingBackground(t, kTabletW, kTabletH, 1, 28, 48.5, kTabletBoardDrop)))
            return false;
        // "back%i-hd.jpg" serves tablets at one pixel per point and retina
        // phones at two: wide enough for the one, tall enough for the other.
        if (!w.image("back" + n + ".jpg", drawMenuBackground(t, kPhoneW, kPhoneH, 1)) ||
            !w.image("back" + n + "-hd.jpg", drawMenuBackground(t, kTabletW, 1400, 1.6)) ||
            !w.image("title-" + n + ".png", drawTitle(t, 320, kTitleH)) ||
            !w.image("title-" + n + "-hd.png", drawTitle(t, 640, 2 * kTitleH)) ||
            !w.image("board" + n + ".png", drawThumbnail(t, kThumbnailSide)) ||
            !w.image("board" + n + "-hd.png", drawThumbnail(t, 2 * kThumbnailSide)))
            return false;
    }
    // The theme-independent pictures: the dimmer at each of the three window sizes, then the icons
    // at one and two pixels per point, and the board picture.
    return w.image("blackColor.png", drawDimmer(kPhoneW, kPhoneH)) &&
           w.image("blackColor-hd.png", drawDimmer(2 * kPhoneW, 2 * kPhoneH)) &&
           w.image("blackColor-iPad.png", drawDimmer(kTabletW, kTabletH)) &&
           w.image("facebook.png", drawSocialIcon(44)) && w.image("facebook-hd.png", drawSocialIcon(88)) &&
           w.image("Privacy.png", drawPrivacyIcon(48)) && w.image("Privacy-hd.png", drawPrivacyIcon(96)) &&
           w.image("ChineseCheckerBoard.jpg", drawBoardPicture(640));
}

// Renders every frame of one shared sheet at the spec's scale; keep these names in step with
// sheetFrameNames in Catalog.cpp, which spells them out by hand.
std::vector<NamedFrame> sheetFrames(const SheetSpec& spec) {
    std::vector<NamedFrame> frames;
    // P sizes the board pieces (balls, holes, cursors) in pixels; ui scales the interface pieces
    // from phone points to pixels.
    const double P = spec.pitch, ui = spec.ui;
    for (int c = 1; c <= kColourCount; ++c) {
        frames.push_back({"ball-" + std::to_string(c) + ".png", drawBall(c, P)});
        frames.push_back({"ball-" + std::to_string(c) + "a.png", drawBallOverlay(c, P)});
    }
    for (int t = 0; t < kThemeCount; ++t)
        for (int region = 1; region <= 8; ++region)
            frames.push_back(
                {"hole-" + std::to_string(region) + kThemeLetters[static_cast<std::size_t>(t)] + ".png",
                 drawHole(region, t, P)});
    frames.push_back({"shadow.png", drawShadow(P)});
    frames.push_back({"light.png", drawLight(P)});
    frames.push_back({"ring.png", drawRing(P)});
    frames.push_back({"nextPlayer.png", drawNextPlayer(nextPlayerText(false), ui, spec.nextPlayerPt)});
    frames.push_back({"nextPlayer-c.png", drawNextPlayer(nextPlayerText(true), ui, spec.nextPlayerPt)});
    frames.push_back({"option-icon.png", drawOptionIcon(ui)});
    for (int language = 0; language < 3; ++language)
        frames.push_back(
            {"select-" + std::to_string(language) + ".png", drawSelect(selectText(language), ui)});
    frames.push_back({"button.png", drawButton(ui)});
    for (int t = 0; t < kThemeCount; ++t) {
        const std::string letter = kThemeLetters[static_cast<std::size_t>(t)];
        frames.push_back({"arrow" + letter + ".png", drawArrow(t, false, ui)});
        frames.push_back({"arrowS" + letter + ".png", drawArrow(t, true, ui)});
    }
    return frames;
}

bool writeSheets(Writer& w) {
    for (const SheetSpec& spec : sheetSpecs()) {
        // The texture name is passed to packSheet, and the plist it builds presumably refers to
        // it; the texture is written before the plist is moved out.
        PackedSheet sheet = packSheet(sheetFrames(spec), spec.texture);
        // Written as PNG because every spec's texture name ends in ".png".
        if (!w.image(spec.texture, sheet.texture) || !w.plist(spec.plist, std::move(sheet.plist)))
            return false;
    }
    return true;
}

bool writeParticles(Writer& w) {
    // The three image files go first; particleDescription renders its own copy of each image to
    // embed, so the embedded and written pictures come from the same drawing code.
    for (const auto& [file, canvas] : particleImages())
        if (!w.image(file, canvas)) return false;
    // Three effects by two devices give six descriptions; the tablet one gets the "-iPad" suffix.
    for (const char* name : {"selectedEffect", "removeEffect", "removeEffect2"})
        for (const bool tablet : {false, true}) {
            std::string why;
            std::optional<platform::plist::Dictionary> d = particleDescription(name, tablet, &why);
            if (!d) return w.fail(std::string(name) + ": " + why);
            // A description that cannot be built reports through w.fail, so the message reaches
            // the caller like a write error.
            if (!w.plist(std::string(name) + (tablet ? "-iPad" : "") + ".plist", std::move(*d))) return false;
        }
    return true;
}

bool writeSounds(Writer& w) {
    // One sound per file; the `&&` chain stops at the first failed write.
    return w.sound("touch.wav", selectSound()) && w.sound("move.wav", stepSound()) &&
           w.sound("removeFly.mp3", captureSound());
}

} // namespace

// A failure to create the folder is reported here directly, since no Writer exists yet.
bool generateResources(const fs::path& folder, std::string* error) {
    std::error_code ec;
    // The error_code overload reports failure in `ec` instead of throwing; a folder that already
    // exists is not an error.
    fs::create_directories(folder, ec);
    if (ec) {
        if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    Writer w(folder, error);
    // Order: backgrounds, sheets, particles, sounds. If one group fails, later groups are not
    // written, and the catalogue check below is skipped.
    if (!writeBackgrounds(w) || !writeSheets(w) || !writeParticles(w) || !writeSounds(w)) return false;
    // The catalogue and the writers must agree: a file written but not listed
    // would escape the checks, one listed but not written would be missing.
    for (const CatalogEntry& entry : catalog())
        if (!w.written().contains(entry.name)) return w.fail("not written: " + entry.name);
    // Every catalogue name is already known to be in the set, so a larger set means an extra file.
    // This also fails if the catalogue ever lists a name twice, since the set holds it once.
    if (w.written().size() != catalog().size())
        return w.fail("a file was written that the catalogue does not list");
    return true;
}

} // namespace art
