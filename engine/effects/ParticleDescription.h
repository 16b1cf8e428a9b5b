#pragma once
// Particle descriptions: the property-list dictionary that names every field
// of an emitter, read into plain values, and the particle image that a
// description may carry inside itself (base64 text of zlib or gzip data of a
// PNG or JPEG file). Free of GL, so the reader is tested and fuzzed alone.
//
// A description comes from outside: every value is read leniently (a number
// or a string holding one, 0 when missing), and whatever cannot be used (a
// pool size out of range, an embedded image that does not decode) is refused
// with a message, never a crash.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/ccTypes.h"
#include "platform/image/Image.h"
#include "platform/plist/PropertyList.h"

namespace effects {

// The largest pool a description may ask for: quads are drawn through 16-bit
// indices, four vertices each.
inline constexpr long long kMaxDescriptionParticles = 16384;

// The embedded image's inflated file is held to this size (a particle image
// is small; a description must not make us inflate without bound).
inline constexpr std::size_t kMaxEmbeddedImageBytes = std::size_t{16} << 20;

struct ParticleDescription {
    unsigned long maxParticles = 0;
    float angle = 0, angleVar = 0;
    float duration = 0;
    ccBlendFunc blendFunc;
    ccColor4F startColor, startColorVar, endColor, endColorVar;
    float startSize = 0, startSizeVar = 0, endSize = 0, endSizeVar = 0;
    CGPoint position; // the node's position, not the emission centre
    CGPoint posVar;
    float startSpin = 0, startSpinVar = 0, endSpin = 0, endSpinVar = 0;
    std::int32_t emitterType = 0;
    // Gravity mode (emitterType 0).
    CGPoint gravity;
    float speed = 0, speedVar = 0;
    float radialAccel = 0, radialAccelVar = 0;
    float tangentialAccel = 0, tangentialAccelVar = 0;
    // Radius mode (emitterType 1).
    float startRadius = 0, startRadiusVar = 0, endRadius = 0;
    float rotatePerSecond = 0, rotatePerSecondVar = 0;
    float life = 0, lifeVar = 0;
    std::string textureFileName;
    // Base64 text; empty when the description carries no image.
    std::string textureImageData;
    // Why the description's blend factors were not taken (then `blendFunc`
    // is the default pair); empty when they were.
    std::string blendRefused;
};

// Whether GL takes `factor` as a source, or as a destination, blend factor.
bool isBlendFactor(std::uint32_t factor, bool source);
// "GL_ONE_MINUS_SRC_ALPHA" for GL_ONE_MINUS_SRC_ALPHA; the number otherwise.
std::string blendFactorName(std::uint32_t factor);

// The description's values; nullopt (with the reason, naming the value as the
// file writes it) for a pool size below 0 or above kMaxDescriptionParticles.
// Blend factors GL would refuse leave the default pair, with `blendRefused`
// saying so.
std::optional<ParticleDescription> readParticleDescription(const platform::plist::Dictionary& dict,
                                                           std::string* error = nullptr);

// The embedded image: base64 text, inflated, decoded. nullopt (with the
// reason) when any step fails.
std::optional<platform::Image> decodeEmbeddedImage(std::string_view base64Text, std::string* error = nullptr);

// The texture's name: `fileName` as it stands when its directory is `path`,
// else `fileName` as a path component of `path`. Nothing (with the reason)
// when `fileName` would lead out of `path`: absolute, "..", a link out.
std::optional<std::string> particleTextureName(std::string_view fileName, std::string_view path,
                                               std::string* error = nullptr);

// The directory part of a file name ("" for a bare name).
std::string directoryOfPath(std::string_view name);

} // namespace effects
