#pragma once

#include <array>
#include <cstdint>

#include <GLES2/gl2.h>

// One pixel of the bound framebuffer, as RGBA bytes.
inline std::array<std::uint8_t, 4> glPixelAt(GLint x, GLint y) {
    std::array<std::uint8_t, 4> rgba{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Paints one pixel of the bound framebuffer opaque, through a scissored clear
// (no program or geometry needed), leaving the scissor test off.
inline void glFillPixel(GLint x, GLint y, float r, float g, float b = 0) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, 1, 1);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
