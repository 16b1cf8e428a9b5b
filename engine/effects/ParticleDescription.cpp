/*
 * Reads an emitter description out of a property-list dictionary into a ParticleDescription,
 * decodes an image the description carries as base64 text, and works out the texture's resource
 * name relative to the description's folder. Lookup helpers turn a missing key into 0 or an empty
 * string, and fileText renders a value for error messages. One table of GL blend factors backs
 * both isBlendFactor and blendFactorName. Failures come back as nullopt with a message written
 * through the optional error pointer.
 */
#include "engine/effects/ParticleDescription.h"

#include <span>

#include <GLES2/gl2.h>

#include "engine/support/Base64.h"
#include "engine/support/FileData.h"
#include "engine/support/ResourceName.h"

namespace effects {

namespace {

using platform::plist::Dictionary;

void setError(std::string* error, std::string message) {
    // The error pointer may be null; then the message is dropped and only the nullopt tells the
    // caller.
    if (error) *error = std::move(message);
}

float floatFor(const Dictionary& dict, std::string_view key) {
    const platform::plist::Value* v = dict.find(key);
    return v ? v->floatValue() : 0.0f;
}

std::int32_t intFor(const Dictionary& dict, std::string_view key) {
    const platform::plist::Value* v = dict.find(key);
    return v ? v->intValue() : 0;
}

std::string stringFor(const Dictionary& dict, std::string_view key) {
    const platform::plist::Value* v = dict.find(key);
    return v ? v->stringValue() : std::string();
}

// A value as the file writes it, for messages: numbers as written (a real's
// shortest form), strings quoted and cut to a readable length.
std::string fileText(const platform::plist::Value* v) {
    // Example: a 50-character string shows in quotes as its first 40 characters plus "...", a
    // number goes through stringValue, and an absent key shows (missing).
    if (!v) return "(missing)";
    if (!v->string()) return v->stringValue();
    constexpr std::size_t kShown = 40;
    const std::string& text = *v->string();
    return "\"" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "\"";
}

struct BlendFactorName {
    GLenum factor;
    const char* name;
};
// Each factor with its spelling; GL_SRC_ALPHA_SATURATE is listed for naming, although
// isBlendFactor decides it before reaching the table.
constexpr BlendFactorName kBlendFactors[] = {
    {GL_ZERO, "GL_ZERO"},
    {GL_ONE, "GL_ONE"},
    {GL_SRC_COLOR, "GL_SRC_COLOR"},
    {GL_ONE_MINUS_SRC_COLOR, "GL_ONE_MINUS_SRC_COLOR"},
    {GL_DST_COLOR, "GL_DST_COLOR"},
    {GL_ONE_MINUS_DST_COLOR, "GL_ONE_MINUS_DST_COLOR"},
    {GL_SRC_ALPHA, "GL_SRC_ALPHA"},
    {GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA"},
    {GL_DST_ALPHA, "GL_DST_ALPHA"},
    {GL_ONE_MINUS_DST_ALPHA, "GL_ONE_MINUS_DST_ALPHA"},
    {GL_CONSTANT_COLOR, "GL_CONSTANT_COLOR"},
    {GL_ONE_MINUS_CONSTANT_COLOR, "GL_ONE_MINUS_CONSTANT_COLOR"},
    {GL_CONSTANT_ALPHA, "GL_CONSTANT_ALPHA"},
    {GL_ONE_MINUS_CONSTANT_ALPHA, "GL_ONE_MINUS_CONSTANT_ALPHA"},
    {GL_SRC_ALPHA_SATURATE, "GL_SRC_ALPHA_SATURATE"},
};

ccColor4F colourFor(const Dictionary& dict, std::string_view prefix) {
    // Four keys per colour: prefix "startColor" reads startColorRed, startColorGreen,
    // startColorBlue and startColorAlpha, each 0 when missing.
    const std::string p(prefix);
    return {floatFor(dict, p + "Red"), floatFor(dict, p + "Green"), floatFor(dict, p + "Blue"),
            floatFor(dict, p + "Alpha")};
}

} // namespace

std::optional<ParticleDescription> readParticleDescription(const Dictionary& dict, std::string* error) {
    ParticleDescription d;
    const platform::plist::Value* max = dict.find("maxParticles");
    // A missing key reads as 0 and is accepted as an empty pool; the value is held as long long so
    // a negative or huge number is caught before the unsigned cast.
    const long long count = max ? max->integerValue() : 0;
    if (count < 0 || count > kMaxDescriptionParticles) {
        setError(error, "maxParticles " + fileText(max) + " is outside 0..." +
                            std::to_string(kMaxDescriptionParticles));
        return std::nullopt;
    }
    d.maxParticles = static_cast<unsigned long>(count);

    d.angle = floatFor(dict, "angle");
    d.angleVar = floatFor(dict, "angleVariance");
    d.duration = floatFor(dict, "duration");
    // Blend factors are GL enums, taken only as a pair GL accepts: one it
    // refuses would fail every draw of the system, so the default pair
    // stands in and the description is told it is wrong.
    const platform::plist::Value* src = dict.find("blendFuncSource");
    const platform::plist::Value* dst = dict.find("blendFuncDestination");
    // A missing key reads as 0, which is GL_ZERO and a valid factor, so only present but unknown
    // values are refused.
    const auto srcFactor = static_cast<GLenum>(src ? src->intValue() : 0);
    const auto dstFactor = static_cast<GLenum>(dst ? dst->intValue() : 0);
    const bool srcOk = isBlendFactor(srcFactor, true), dstOk = isBlendFactor(dstFactor, false);
    if (srcOk && dstOk) {
        d.blendFunc = {srcFactor, dstFactor};
    } else {
        d.blendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
        std::string refused;
        if (!srcOk) refused = "blendFuncSource " + fileText(src);
        // Example: both wrong gives "blendFuncSource X and blendFuncDestination Y are not GL blend
        // factors"; one wrong uses the singular ending.
        if (!srcOk && !dstOk) refused += " and ";
        if (!dstOk) refused += "blendFuncDestination " + fileText(dst);
        d.blendRefused =
            refused + (srcOk != dstOk ? " is not a GL blend factor" : " are not GL blend factors");
    }
    d.startColor = colourFor(dict, "startColor");
    d.startColorVar = colourFor(dict, "startColorVariance");
    d.endColor = colourFor(dict, "finishColor");
    d.endColorVar = colourFor(dict, "finishColorVariance");
    d.startSize = floatFor(dict, "startParticleSize");
    d.startSizeVar = floatFor(dict, "startParticleSizeVariance");
    d.endSize = floatFor(dict, "finishParticleSize");
    d.endSizeVar = floatFor(dict, "finishParticleSizeVariance");
    d.position = {floatFor(dict, "sourcePositionx"), floatFor(dict, "sourcePositiony")};
    d.posVar = {floatFor(dict, "sourcePositionVariancex"), floatFor(dict, "sourcePositionVariancey")};
    d.startSpin = floatFor(dict, "rotationStart");
    d.startSpinVar = floatFor(dict, "rotationStartVariance");
    d.endSpin = floatFor(dict, "rotationEnd");
    d.endSpinVar = floatFor(dict, "rotationEndVariance");
    d.emitterType = intFor(dict, "emitterType");
    // Only types 0 and 1 read their mode's fields; any other value leaves every mode field at its
    // default.
    if (d.emitterType == 0) {
        d.gravity = {floatFor(dict, "gravityx"), floatFor(dict, "gravityy")};
        d.speed = floatFor(dict, "speed");
        d.speedVar = floatFor(dict, "speedVariance");
        d.radialAccel = floatFor(dict, "radialAcceleration");
        d.radialAccelVar = floatFor(dict, "radialAccelVariance");
        d.tangentialAccel = floatFor(dict, "tangentialAcceleration");
        d.tangentialAccelVar = floatFor(dict, "tangentialAccelVariance");
    } else if (d.emitterType == 1) {
        d.startRadius = floatFor(dict, "maxRadius");
        d.startRadiusVar = floatFor(dict, "maxRadiusVariance");
        d.endRadius = floatFor(dict, "minRadius");
        d.rotatePerSecond = floatFor(dict, "rotatePerSecond");
        d.rotatePerSecondVar = floatFor(dict, "rotatePerSecondVariance");
    }
    d.life = floatFor(dict, "particleLifespan");
    d.lifeVar = floatFor(dict, "particleLifespanVariance");
    d.textureFileName = stringFor(dict, "textureFileName");
    d.textureImageData = stringFor(dict, "textureImageData");
    return d;
}

bool isBlendFactor(std::uint32_t factor, bool source) {
    // GL ES 2.0 takes saturation as a source factor only.
    if (factor == GL_SRC_ALPHA_SATURATE) return source;
    // Every other factor is valid as source and destination alike, so the lookup ignores source.
    for (const BlendFactorName& f : kBlendFactors)
        if (f.factor == factor) return true;
    return false;
}

std::string blendFactorName(std::uint32_t factor) {
    for (const BlendFactorName& f : kBlendFactors)
        if (f.factor == factor) return f.name;
    // Unknown values come back as their decimal number, so 12345 gives "12345".
    return std::to_string(factor);
}

std::optional<platform::Image> decodeEmbeddedImage(std::string_view base64Text, std::string* error) {
    const std::span<const unsigned char> text(reinterpret_cast<const unsigned char*>(base64Text.data()),
                                              base64Text.size());
    // The buffer is sized to the largest possible decoded length and trimmed to length afterwards;
    // empty text gives an empty buffer and is refused, as is text that decodes to zero bytes.
    std::vector<unsigned char> packed(base64DecodedMaxLength(text.size()));
    std::size_t length = 0;
    if (packed.empty() || base64Decode(text, packed, length) != 0 || length == 0) {
        setError(error, "textureImageData is not base64 text");
        return std::nullopt;
    }
    packed.resize(length);
    std::string why;
    // Inflation is capped at kMaxEmbeddedImageBytes, so an oversized stream fails here, with its
    // reason in why.
    const std::optional<support::Bytes> file = inflateBuffer(packed, &why, kMaxEmbeddedImageBytes);
    if (!file) {
        setError(error, "textureImageData does not inflate: " + why);
        return std::nullopt;
    }
    std::optional<platform::Image> image = platform::decodeImage(*file, &why);
    if (!image) {
        setError(error, "textureImageData is not an image: " + why);
        return std::nullopt;
    }
    return image;
}

std::string directoryOfPath(std::string_view name) {
    // Examples: "fx/spark.png" gives "fx", "/spark.png" gives "/", and "spark.png" gives "".
    const std::size_t slash = name.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(name.substr(0, slash));
}

std::optional<std::string> particleTextureName(std::string_view fileName, std::string_view path,
                                               std::string* error) {
    // A name that already carries the description's folder is that folder's
    // file too; checking its last component keeps it inside the same way.
    if (!path.empty() && directoryOfPath(fileName) == path) {
        const std::string_view last = fileName.substr(fileName.find_last_of('/') + 1);
        return support::resourceNameInFolder(path, last, error);
    }
    return support::resourceNameInFolder(path, fileName, error);
}

} // namespace effects
