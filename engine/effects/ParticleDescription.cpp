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

ccColor4F colourFor(const Dictionary& dict, std::string_view prefix) {
    const std::string p(prefix);
    return {floatFor(dict, p + "Red"), floatFor(dict, p + "Green"), floatFor(dict, p + "Blue"),
            floatFor(dict, p + "Alpha")};
}

} // namespace

std::optional<ParticleDescription> readParticleDescription(const Dictionary& dict, std::string* error) {
    ParticleDescription d;
    const platform::plist::Value* max = dict.find("maxParticles");
    const long long count = max ? max->integerValue() : 0;
    if (count < 0 || count > kMaxDescriptionParticles) {
        setError(error, "maxParticles " + std::to_string(count) + " is outside 0..." +
                            std::to_string(kMaxDescriptionParticles));
        return std::nullopt;
    }
    d.maxParticles = static_cast<unsigned long>(count);

    d.angle = floatFor(dict, "angle");
    d.angleVar = floatFor(dict, "angleVariance");
    d.duration = floatFor(dict, "duration");
    // Blend factors are GL enums; the 32-bit value is kept as its bits.
    d.blendFunc.src = static_cast<GLenum>(intFor(dict, "blendFuncSource"));
    d.blendFunc.dst = static_cast<GLenum>(intFor(dict, "blendFuncDestination"));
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

std::optional<platform::Image> decodeEmbeddedImage(std::string_view base64Text, std::string* error) {
    const std::span<const unsigned char> text(reinterpret_cast<const unsigned char*>(base64Text.data()),
                                              base64Text.size());
    std::vector<unsigned char> packed(base64DecodedMaxLength(text.size()));
    std::size_t length = 0;
    if (packed.empty() || base64Decode(text, packed, length) != 0 || length == 0) {
        setError(error, "textureImageData is not base64 text");
        return std::nullopt;
    }
    packed.resize(length);
    std::string why;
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
