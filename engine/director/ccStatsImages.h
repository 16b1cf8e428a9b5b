#pragma once
// The director's statistics glyph images, PNG files built into the engine so
// it shows its statistics without any resource folder. The art tool draws
// them at build time (tools/star_art/StatsImages.h): the standard one is
// 256 × 32 pixels, the high-resolution one 512 × 64, both RGBA.

#include <cstdint>

extern const unsigned char ccStatsImageData[];
extern const unsigned char ccStatsImageHDData[];

// Their lengths in bytes.
std::uint64_t statsImageLength() noexcept;
std::uint64_t statsImageHDLength() noexcept;
