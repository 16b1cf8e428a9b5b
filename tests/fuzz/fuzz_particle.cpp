// Particle descriptions: the property list, its values, the texture name and
// the embedded image (base64, inflated, decoded).
#include "engine/effects/ParticleDescription.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto root = platform::plist::parse(xml, &error);
    // Inputs that do not parse to a dictionary are not particle descriptions and are skipped.
    if (!root || !root->dictionary()) return 0;
    const auto description = effects::readParticleDescription(*root->dictionary(), &error);
    if (!description) {
        // A refused description must come with an error message; an empty one traps.
        if (error.empty()) __builtin_trap();
        return 0;
    }
    // Any accepted description keeps its particle count within the library's cap.
    if (description->maxParticles > effects::kMaxDescriptionParticles) __builtin_trap();
    volatile std::size_t sink =
        effects::particleTextureName(description->textureFileName, "fx").value_or("").size();
    if (!description->textureImageData.empty()) {
        // Clearing first means an empty error below reflects only the image decode.
        error.clear();
        const auto image = effects::decodeEmbeddedImage(description->textureImageData, &error);
        if (image) {
            // Four bytes per pixel: a 2 × 2 image must give exactly 16.
            if (image->pixels.size() != std::size_t{image->width} * image->height * 4) __builtin_trap();
            sink = sink + image->pixels.size();
        } else if (error.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
