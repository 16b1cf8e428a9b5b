#pragma once
// The window backend's scaled pass: draws the drawable's colour texture over
// the whole of another framebuffer (the window's) in the engine's own
// context. Only plain GL: no SDL, so it runs on a headless context too.
//
// The pass puts back every piece of GL state it touches (program, texture
// unit 0 and the active unit, vertex array, viewport, the enables that could
// drop or change fragments, the colour mask and the framebuffer binding), so
// the engine's state cache stays true.

#include <string>

#include <GLES2/gl2.h>

#include "platform/core/Geometry.h"

namespace platform {

// The sampling a drawable of `drawable` pixels gets when shown on `target`
// pixels: nearest where every drawable pixel covers a whole number of target
// pixels on both axes (1:1 included), linear otherwise.
GLenum scaledPresentFilter(PixelSize drawable, PixelSize target) noexcept;

struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
};

class ScaledPresent {
public:
    ScaledPresent() = default;
    ~ScaledPresent() = default; // GL names go with destroy(), their context current
    ScaledPresent(const ScaledPresent&) = delete;
    ScaledPresent& operator=(const ScaledPresent&) = delete;

    // Makes the program and the quad's buffers in the current context; false
    // (with the reason in `error`) when the program does not link.
    bool create(std::string* error = nullptr);
    // Deletes them; the context that made them must be current.
    void destroy();
    bool valid() const noexcept { return program_ != 0; }

    // Draws `texture` (opaque: alpha is shown as 1) stretched over
    // `targetSize` pixels of `targetFramebuffer`, then binds
    // `restoreFramebuffer`. Sampling is the texture's own.
    void draw(GLuint texture, GLuint targetFramebuffer, PixelSize targetSize,
              GLuint restoreFramebuffer) const;
    // The same into `box` (pixels from the target's bottom left), the rest of
    // the target cleared to black: a screen letterboxed in a resized window.
    void draw(GLuint texture, GLuint targetFramebuffer, PixelSize targetSize, GLuint restoreFramebuffer,
              PixelBox box) const;

private:
    GLuint program_ = 0;
    GLuint buffer_ = 0;
    GLuint vertexArray_ = 0;
};

} // namespace platform
