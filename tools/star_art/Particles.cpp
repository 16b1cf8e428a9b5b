/*
 * Draws the three particle textures and builds the emitter descriptions that name them and also
 * embed them. Each effect is one Emitter table of values in phone points; describe scales the
 * lengths by the device factor and writes the fixed key set the loader reads. A description's
 * embedded image is the chosen texture, encoded as PNG, gzip-compressed and base64-encoded.
 * particleImage draws the same picture for the written file and for the embedded copy.
 */
#include "tools/star_art/Particles.h"

#include <zlib.h>

#include <cmath>
#include <vector>

#include "platform/image/Image.h"
#include "platform/plist/PropertyListWriter.h"
#include "tools/star_art/Canvas.h"

namespace art {
namespace {

constexpr int kSrcAlpha = 770; // GL_SRC_ALPHA
constexpr int kOne = 1;        // GL_ONE: additive, so sparks brighten what lies under them
// GL_ONE_MINUS_SRC_ALPHA, the destination factor paired with kOne for over-blending.
constexpr int kOneMinusSrcAlpha = 771;

// Side in pixels of every particle image, for phones and tablets alike; tablets enlarge particles
// through the description's sizes, not the image.
constexpr int kImageSide = 32;

// A white disc that is opaque at the centre, 0.75 alpha at 30% of the radius and transparent at
// the edge; only its alpha shapes the particle, since the description supplies the colour.
Canvas softDot(int side) {
    Canvas c(side, side);
    const double r = side / 2.0;
    paintRadial(c.cr(), r, r, r, {{0, {1, 1, 1}, 1}, {0.3, {1, 1, 1}, 0.75}, {1, {1, 1, 1}, 0}});
    return c;
}

// A bright dot in a dark ring: drawn over what lies under it rather than
// added to it, it shows on a white plate as on a dark one.
Canvas halo(int side) {
    // Opaque white out to 60% of the radius, then a dark brown ring that fades from 0.9 alpha to
    // nothing at the edge.
    Canvas c(side, side);
    const double r = side / 2.0;
    constexpr Rgb kRing = {0.1, 0.05, 0};
    paintRadial(
        c.cr(), r, r, r,
        {{0, {1, 1, 1}, 1}, {0.6, {1, 1, 1}, 1}, {0.7, kRing, 0.9}, {0.88, kRing, 0.6}, {1, kRing, 0}});
    return c;
}

// Starts from the soft dot and adds the rays over it, so the canvas is returned with both.
Canvas spark(int side) {
    Canvas c = softDot(side);
    cairo_t* cr = c.cr();
    const double r = side / 2.0;
    // Four thin rays over a smaller core.
    for (int k = 0; k < 4; ++k) {
        cairo_save(cr);
        cairo_translate(cr, r, r);
        cairo_rotate(cr, k * M_PI / 2);
        cairo_move_to(cr, 0, -r * 0.12);
        cairo_line_to(cr, r, 0);
        cairo_line_to(cr, 0, r * 0.12);
        cairo_close_path(cr);
        // Cairo fixes a pattern to the user space in force when it is set as the source, so this
        // gradient runs along the rotated x axis and each ray fades outward from the centre.
        cairo_pattern_t* ray = cairo_pattern_create_linear(0, 0, r, 0);
        addStop(ray, 0, {1, 1, 1}, 1);
        addStop(ray, 1, {1, 1, 1}, 0);
        cairo_set_source(cr, ray);
        cairo_fill(cr);
        cairo_pattern_destroy(ray);
        cairo_restore(cr);
    }
    return c;
}

// One-shot gzip at level 9: all input and output is handled in a single deflate call with
// Z_FINISH.
std::optional<std::vector<std::uint8_t>> gzip(const std::vector<std::uint8_t>& data) {
    z_stream z{};
    // 15 + 16: a gzip wrapper (its header carries no time: zlib writes 0).
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // deflateBound plus a margin, so that a single Z_FINISH call has room to finish the stream.
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    // Trimmed to the bytes produced before checking the result; on failure the buffer is discarded
    // anyway.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

// PNG, then gzip, then base64. Encoder errors arrive through `error` as they stand; a gzip failure
// sets its own message.
std::optional<std::string> embeddedImage(const Canvas& canvas, std::string* error) {
    const platform::Image image = canvas.toImage();
    const platform::ImageView view{image.pixels.data(), image.width, image.height,
                                   std::size_t{image.width} * 4, false};
    std::optional<std::vector<std::uint8_t>> png = platform::encodePNG(view, error);
    if (!png) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> packed = gzip(*png);
    if (!packed) {
        if (error) *error = "gzip failed";
        return std::nullopt;
    }
    return platform::plist::base64Encode(*packed);
}

struct Colour {
    double r, g, b, a;
};

// Writes four keys from one prefix: "startColor" gives "startColorRed", "startColorGreen",
// "startColorBlue" and "startColorAlpha".
void setColour(platform::plist::Dictionary& d, const std::string& prefix, Colour c) {
    d.set(prefix + "Red", c.r);
    d.set(prefix + "Green", c.g);
    d.set(prefix + "Blue", c.b);
    d.set(prefix + "Alpha", c.a);
}

// Lengths, speeds and accelerations are in phone points; angles are in degrees and times in
// seconds. particleDescription fills it by position, so the field order here is part of that code.
struct Emitter {
    int maxParticles;
    double duration;
    double angle, angleVar;
    double speed, speedVar;
    double gravityX, gravityY;
    double radialAccel;
    double life, lifeVar;
    double startSize, startSizeVar, endSize, endSizeVar;
    double posVar;
    Colour start, startVar, end, endVar;
    const char* texture;
    bool additive; // else drawn over what lies under it
};

// k multiplies only the sizes, position variance, gravity, speed and radial acceleration. Counts,
// angles, times and colours are the same on every device.
platform::plist::Dictionary describe(const Emitter& e, double k, const std::string& imageText) {
    platform::plist::Dictionary d;
    d.set("maxParticles", e.maxParticles);
    d.set("angle", e.angle);
    d.set("angleVariance", e.angleVar);
    d.set("duration", e.duration);
    // Over: (1, 1 - source alpha), which the loader turns into plain alpha
    // blending for an image without premultiplied alpha.
    d.set("blendFuncSource", e.additive ? kSrcAlpha : kOne);
    d.set("blendFuncDestination", e.additive ? kOne : kOneMinusSrcAlpha);
    setColour(d, "startColor", e.start);
    setColour(d, "startColorVariance", e.startVar);
    setColour(d, "finishColor", e.end);
    setColour(d, "finishColorVariance", e.endVar);
    d.set("startParticleSize", e.startSize * k);
    d.set("startParticleSizeVariance", e.startSizeVar * k);
    d.set("finishParticleSize", e.endSize * k);
    d.set("finishParticleSizeVariance", e.endSizeVar * k);
    d.set("sourcePositionx", 0.0);
    d.set("sourcePositiony", 0.0);
    d.set("sourcePositionVariancex", e.posVar * k);
    d.set("sourcePositionVariancey", e.posVar * k);
    d.set("rotationStart", 0.0);
    d.set("rotationStartVariance", 0.0);
    d.set("rotationEnd", 0.0);
    d.set("rotationEndVariance", 0.0);
    d.set("emitterType", 0);
    d.set("gravityx", e.gravityX * k);
    d.set("gravityy", e.gravityY * k);
    d.set("speed", e.speed * k);
    d.set("speedVariance", e.speedVar * k);
    d.set("radialAcceleration", e.radialAccel * k);
    d.set("radialAccelVariance", 0.0);
    d.set("tangentialAcceleration", 0.0);
    d.set("tangentialAccelVariance", 0.0);
    d.set("particleLifespan", e.life);
    d.set("particleLifespanVariance", e.lifeVar);
    d.set("textureFileName", e.texture);
    d.set("textureImageData", imageText);
    return d;
}

} // namespace

std::optional<platform::plist::Dictionary> particleDescription(const std::string& name, bool tablet,
                                                               std::string* error) {
    // Values in phone points; tablets scale by their hole pitch (56 / 24).
    const double k = tablet ? 56.0 / 24.0 : 1.0;
    // Worked example of the tablet scaling: removeEffect2's speed of 75 points becomes 75 × 56 /
    // 24 = 175, and its gravity of −90 becomes −210; its 220 particles and 0.12 s duration are
    // unchanged.
    Emitter e{};
    if (name == "selectedEffect") {
        // A comet that circles the ball: short-lived bright dots in dark
        // rings left behind as the emitter moves.
        e = {40,
             -1,
             90,
             180,
             6,
             4,
             0,
             0,
             0,
             0.5,
             0.15,
             13,
             3,
             3,
             1,
             1.5,
             {1, 0.92, 0.35, 1},
             {0, 0.05, 0.1, 0},
             {1, 0.6, 0.15, 0},
             {0, 0.1, 0.1, 0},
             "particle-halo.png",
             false};
    } else if (name == "removeEffect") {
        // The trail that flies with the captured ball to the top of the screen.
        e = {90,
             1.5,
             90,
             180,
             18,
             10,
             0,
             0,
             0,
             0.55,
             0.2,
             13,
             4,
             3,
             1,
             2,
             {0.75, 0.95, 1, 1},
             {0.25, 0.05, 0, 0},
             {0.35, 0.45, 1, 0},
             {0.1, 0.1, 0, 0},
             "particle-glow.png",
             true};
    } else if (name == "removeEffect2") {
        // A short burst of sparks where the ball stood.
        e = {220,
             0.12,
             90,
             180,
             75,
             30,
             0,
             -90,
             -25,
             0.65,
             0.25,
             10,
             4,
             1,
             1,
             3,
             {1, 0.9, 0.45, 1},
             {0, 0.1, 0.3, 0},
             {1, 0.35, 0.1, 0},
             {0, 0.1, 0.1, 0},
             "particle-spark.png",
             true};
    } else {
        // An unknown name produces no description and no image work.
        if (error) *error = "no particle description named " + name;
        return std::nullopt;
    }
    // Copied to std::string because particleImage takes a string and the table holds a C string.
    const std::string texture = e.texture;
    const std::optional<std::string> image = embeddedImage(particleImage(texture), error);
    if (!image) return std::nullopt;
    return describe(e, k, *image);
}

// Any name other than the spark and the halo gets the soft dot; this is how "particle-glow.png" is
// drawn.
Canvas particleImage(const std::string& name) {
    if (name == "particle-spark.png") return spark(kImageSide);
    if (name == "particle-halo.png") return halo(kImageSide);
    return softDot(kImageSide);
}

// Canvas is move-only, so each picture is moved into its pair; the order matches the particle
// images listed in the catalogue.
std::vector<std::pair<std::string, Canvas>> particleImages() {
    std::vector<std::pair<std::string, Canvas>> out;
    for (const char* name : {"particle-glow.png", "particle-halo.png", "particle-spark.png"})
        out.emplace_back(name, particleImage(name));
    return out;
}

} // namespace art
