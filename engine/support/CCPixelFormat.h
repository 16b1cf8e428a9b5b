#pragma once
// The engine's texture pixel formats. Kept apart from the GL headers so that
// file parsers can name them without a GL context.

#include <cstdint>

enum CCPixelFormat : std::int32_t {
    CCPixelFormatRGBA8888 = 0,
    CCPixelFormatRGB888 = 1,
    CCPixelFormatRGB565 = 2,
    CCPixelFormatA8 = 3,
    CCPixelFormatI8 = 4,
    CCPixelFormatAI88 = 5,
    CCPixelFormatRGBA4444 = 6,
    CCPixelFormatRGB5A1 = 7,
    CCPixelFormatPVRTC4 = 8,
    CCPixelFormatPVRTC2 = 9,
};
