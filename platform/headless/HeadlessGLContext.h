#pragma once
// An OpenGL ES 2.0 context with no window: EGL on Mesa's software renderer
// (surfaceless platform), drawing into a framebuffer object of a fixed size.
//
// The EGL display is opened once per process and never terminated: several
// contexts may live side by side, and terminating the display would unload
// the driver, which leaks (and would pull the display from under the others).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

namespace platform {

class HeadlessGLContext {
public:
    // Order of the rows handed back by readPixels.
    enum class RowOrder {
        BottomUp, // as GL stores them: the first row is the bottom of the picture
        TopDown,  // as image files store them: the first row is the top
    };

    // Creates a context with an RGBA8 colour and DEPTH24_STENCIL8 framebuffer
    // of width × height pixels, makes it current on the calling thread and
    // leaves its framebuffer bound with the viewport covering it. On failure
    // returns null and, when `error` is given, a message saying what failed.
    //
    // Unless MESA_GLES_VERSION_OVERRIDE is already set, it is set to "2.0"
    // before the display is first opened, so the context is a true ES 2.0 one
    // and accidental use of later GL versions fails.
    //
    // With `samples` above 1 the context also draws into a multisampled
    // surface of its own (an EGL pbuffer of width × height with depth and
    // stencil of `depthSize` and `stencilSize` bits, exactly where EGL has
    // them, else the nearest above; framebuffer 0 while it is current) of the
    // most samples EGL offers up to that number; none offered fails. Reading
    // that surface (glReadPixels, glCopyTexSubImage2D) gives its resolved
    // picture.
    static std::unique_ptr<HeadlessGLContext> create(int width, int height, std::string* error = nullptr,
                                                     int samples = 0, int depthSize = 24,
                                                     int stencilSize = 8);

    ~HeadlessGLContext();
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    // Makes the context current on the calling thread; false when EGL refuses.
    bool makeCurrent();
    // The context is never to be current again: its objects go with it when
    // it is destroyed, not one by one with it current first.
    void leaveObjects() noexcept { framebuffer_ = colorBuffer_ = depthStencilBuffer_ = 0; }
    // The samples of the multisampled surface; 0 without one.
    int samples() const noexcept { return samples_; }
    // Makes a new multisampled surface of that size and makes the context
    // current with it (its contents are lost); false when EGL refuses or
    // there is no such surface.
    bool resizeSurface(int width, int height, std::string* error = nullptr);
    // Binds the context's own framebuffer (the context must be current).
    void bindFramebuffer() const;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    GLuint framebuffer() const noexcept { return framebuffer_; }

    // The whole of the context's framebuffer as tightly packed RGBA bytes
    // (4 × width × height). The framebuffer binding is restored afterwards.
    std::vector<std::uint8_t> readPixels(RowOrder order = RowOrder::TopDown) const;

    // A rectangle of whatever framebuffer is bound, as tightly packed RGBA
    // bytes. Empty for a negative or empty size.
    static std::vector<std::uint8_t> readPixels(int x, int y, int width, int height,
                                                RowOrder order = RowOrder::TopDown);

private:
    HeadlessGLContext() = default;

    void* context_ = nullptr; // EGLContext
    void* config_ = nullptr;  // EGLConfig of the multisampled surface
    void* surface_ = nullptr; // EGLSurface, or none (EGL_NO_SURFACE)
    int samples_ = 0;
    int width_ = 0;
    int height_ = 0;
    GLuint framebuffer_ = 0;
    GLuint colorBuffer_ = 0;
    GLuint depthStencilBuffer_ = 0;
};

} // namespace platform
