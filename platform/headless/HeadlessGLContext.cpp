/*
 * Wraps an EGL OpenGL ES 2.0 context on Mesa's surfaceless platform, with one display and one
 * RGBA8 config shared by the whole process. create picks a config, either the shared one or a
 * multisampled one backed by a pbuffer surface. It then makes the context current, checks the
 * extensions and the size limit, and builds a framebuffer of its own with an RGBA8 colour
 * renderbuffer and a packed depth-stencil renderbuffer. The destructor deletes these objects with
 * the context current and then restores whatever context was current before. readPixels returns
 * tightly packed RGBA bytes, with the rows flipped when top-down order is asked for.
 */
#include "platform/headless/HeadlessGLContext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include "platform/core/PendingDraws.h"

namespace platform {
namespace {

// Matches whole space-separated names only, so "GL_OES_rgb8" does not match "GL_OES_rgb8_rgba8". A
// null list matches nothing.
bool hasExtension(const char* list, std::string_view name) {
    if (!list) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        // With no space left, substr(0, npos) takes the whole remainder as the last name.
        const auto end = rest.find(' ');
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// eglGetError reports the most recent EGL failure and then resets it, so this must be called
// straight after the call that failed.
std::string eglErrorText(const char* what) {
    char code[16];
    // The code is printed as four hex digits, for example 0x3001.
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

int configAttrib(EGLDisplay display, EGLConfig config, EGLint attribute) {
    // If the query writes nothing, the value stays -1, which never equals 8, so a config that
    // cannot be queried is never chosen.
    EGLint value = -1;
    eglGetConfigAttrib(display, config, attribute, &value);
    return value;
}

// The process's one EGL display, opened on first use and kept to the end.
struct SharedDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    std::string error;
};

// Each failure returns early with display still EGL_NO_DISPLAY, because display is set only at the
// very end. A usable display therefore always comes with a config.
SharedDisplay openDisplay() {
    SharedDisplay d;
    // A true ES 2.0 context rather than the 3.2 one Mesa gives by default.
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);

    // Client extensions are queried without a display, before any display exists.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        d.error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return d;
    }
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        d.error = eglErrorText("eglGetPlatformDisplay");
        return d;
    }
    if (!eglInitialize(display, nullptr, nullptr)) {
        d.error = eglErrorText("eglInitialize");
        return d;
    }
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        d.error = "EGL display cannot make a context current without a surface";
        return d;
    }

    // Mesa lists its 10/10/10/2 configs first, so the first match of a
    // minimum-size query is the wrong one: take an exact 8/8/8/8 by hand.
    const EGLint wanted[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                             EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                             // Any surface type: drawing goes to a framebuffer object.
                             EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLint count = 0;
    // The first call only counts the matching configs; the second fills the list.
    if (!eglChooseConfig(display, wanted, nullptr, 0, &count)) {
        d.error = eglErrorText("eglChooseConfig");
        return d;
    }
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(display, wanted, configs.data(), count, &count);
    // The loop stops at the first config with exactly 8 bits per channel.
    for (EGLint i = 0; i < count && !d.config; ++i) {
        EGLConfig c = configs[static_cast<size_t>(i)];
        if (configAttrib(display, c, EGL_RED_SIZE) == 8 && configAttrib(display, c, EGL_GREEN_SIZE) == 8 &&
            configAttrib(display, c, EGL_BLUE_SIZE) == 8 && configAttrib(display, c, EGL_ALPHA_SIZE) == 8)
            d.config = c;
    }
    if (!d.config) {
        d.error = "EGL offers no config with exactly 8 bits per RGBA channel";
        return d;
    }
    d.display = display;
    return d;
}

// The RGBA8 config with the most samples up to `wanted` (at least 2) and
// exactly the depth and stencil bits asked for, or, where EGL has no such
// one, the fewest bits above them; nullptr when EGL offers none.
EGLConfig multisampleConfig(EGLDisplay display, int wanted, int depthSize, int stencilSize, int* samples) {
    // Asking for at least 2 samples with one sample buffer leaves out single-sampled configs. The
    // depth and stencil sizes act as minimums, and the loop below checks the exact sizes.
    const EGLint query[] = {EGL_RED_SIZE,
                            8,
                            EGL_GREEN_SIZE,
                            8,
                            EGL_BLUE_SIZE,
                            8,
                            EGL_ALPHA_SIZE,
                            8,
                            EGL_DEPTH_SIZE,
                            depthSize,
                            EGL_STENCIL_SIZE,
                            stencilSize,
                            EGL_RENDERABLE_TYPE,
                            EGL_OPENGL_ES2_BIT,
                            EGL_SURFACE_TYPE,
                            EGL_PBUFFER_BIT,
                            EGL_SAMPLE_BUFFERS,
                            1,
                            EGL_SAMPLES,
                            2,
                            EGL_NONE};
    EGLint count = 0;
    // When no config matches, *samples is left unwritten.
    if (!eglChooseConfig(display, query, nullptr, 0, &count) || count <= 0) return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(display, query, configs.data(), count, &count);
    EGLConfig best = nullptr;
    int bestSamples = 0;
    int bestExtraBits = 0;
    // Configs above `wanted` or below the best so far are skipped, and at equal samples the one
    // with fewer extra bits wins. For example, with wanted 4 and configs (4 samples, 24 extra
    // bits), (4, 0) and (2, 0), the second replaces the first and the third is skipped.
    for (EGLint i = 0; i < count; ++i) {
        EGLConfig c = configs[static_cast<size_t>(i)];
        const int n = configAttrib(display, c, EGL_SAMPLES);
        // EGL answers at least the bits asked for; a depth test or stencil
        // that was not asked for should not find buffers it does not expect.
        const int extraBits = configAttrib(display, c, EGL_DEPTH_SIZE) - depthSize +
                              configAttrib(display, c, EGL_STENCIL_SIZE) - stencilSize;
        if (configAttrib(display, c, EGL_RED_SIZE) != 8 || configAttrib(display, c, EGL_GREEN_SIZE) != 8 ||
            configAttrib(display, c, EGL_BLUE_SIZE) != 8 || configAttrib(display, c, EGL_ALPHA_SIZE) != 8 ||
            n > wanted || n < bestSamples || (n == bestSamples && extraBits >= bestExtraBits))
            continue;
        best = c;
        bestSamples = n;
        bestExtraBits = extraBits;
    }
    *samples = bestSamples;
    return best;
}

const SharedDisplay& sharedDisplay() {
    // A function-local static is initialised once, and C++ makes that thread-safe. A failure is
    // kept as well, so later calls return the same error without retrying.
    static const SharedDisplay display = openDisplay();
    return display;
}

// Swaps rows from the outside in. With an odd height the middle row stays where it is, and heights
// of 0 or 1 change nothing.
void flipRows(std::vector<std::uint8_t>& pixels, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> swap(row);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = pixels.data() + row * static_cast<size_t>(top);
        std::uint8_t* b = pixels.data() + row * static_cast<size_t>(bottom);
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
}

} // namespace

std::unique_ptr<HeadlessGLContext> HeadlessGLContext::create(int width, int height, std::string* error,
                                                             int samples, int depthSize, int stencilSize) {
    auto fail = [error](std::string message) -> std::unique_ptr<HeadlessGLContext> {
        if (error) *error = std::move(message);
        return nullptr;
    };
    // An empty size is rejected before EGL is touched.
    if (width <= 0 || height <= 0)
        return fail("framebuffer size " + std::to_string(width) + "x" + std::to_string(height) + " is empty");

    const SharedDisplay& shared = sharedDisplay();
    if (shared.display == EGL_NO_DISPLAY) return fail(shared.error);

    EGLConfig config = shared.config;
    int configSamples = 0;
    if (samples > 1) {
        // Negative depth and stencil sizes are treated as 0.
        config = multisampleConfig(shared.display, samples, std::max(0, depthSize), std::max(0, stencilSize),
                                   &configSamples);
        if (!config)
            return fail("EGL offers no multisampled config of up to " + std::to_string(samples) + " samples");
    }
    // eglBindAPI applies per thread, so it is called before each context is created.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(eglErrorText("eglBindAPI"));
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(shared.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return fail(eglErrorText("eglCreateContext"));

    // From here on the destructor cleans up whatever was made.
    std::unique_ptr<HeadlessGLContext> self(new HeadlessGLContext());
    self->context_ = context;
    self->width_ = width;
    self->height_ = height;
    // A non-null config_ marks a context that has a pbuffer, and resizeSurface refuses to work
    // without one.
    if (configSamples > 1) {
        self->config_ = config;
        self->samples_ = configSamples;
        std::string why;
        if (!self->resizeSurface(width, height, &why)) return fail(why);
    }
    // Without a pbuffer, the context is made current with no surface; the surfaceless extension
    // checked earlier allows this.
    if (!self->makeCurrent()) return fail(eglErrorText("eglMakeCurrent"));

    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The renderbuffer formats below come from these two extensions.
    if (!hasExtension(extensions, "GL_OES_rgb8_rgba8") ||
        !hasExtension(extensions, "GL_OES_packed_depth_stencil"))
        return fail("GL lacks RGBA8 or packed depth-stencil renderbuffers");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width > maxSize || height > maxSize)
        return fail("framebuffer size " + std::to_string(width) + "x" + std::to_string(height) +
                    " exceeds the GL maximum of " + std::to_string(maxSize));

    glGenRenderbuffers(1, &self->colorBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, self->colorBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glGenRenderbuffers(1, &self->depthStencilBuffer_);
    // One packed depth-stencil buffer is attached to both the depth and the stencil attachment
    // points, as ES 2.0 has no combined attachment.
    glBindRenderbuffer(GL_RENDERBUFFER, self->depthStencilBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &self->framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, self->framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, self->colorBuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              self->depthStencilBuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              self->depthStencilBuffer_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(status));
        return fail(std::string("framebuffer incomplete (status ") + code + ")");
    }
    // The context's own framebuffer is left bound on return.
    glViewport(0, 0, width, height);
    return self;
}

HeadlessGLContext::~HeadlessGLContext() {
    const EGLDisplay display = sharedDisplay().display;
    // A context that was never made, or a display that failed to open, leaves nothing to release.
    if (!context_ || display == EGL_NO_DISPLAY) return;

    // GL objects can only be deleted with their own context current; whatever
    // the thread had current before is put back afterwards.
    const EGLContext previous = eglGetCurrentContext();
    const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
    const EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
    // If the context cannot be made current, the deletions are skipped.
    if ((framebuffer_ || colorBuffer_ || depthStencilBuffer_) && makeCurrent()) {
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (colorBuffer_) glDeleteRenderbuffers(1, &colorBuffer_);
        if (depthStencilBuffer_) glDeleteRenderbuffers(1, &depthStencilBuffer_);
    }
    // The previous context is restored unless it was this one, which is about to be destroyed;
    // otherwise the thread is left with nothing current.
    if (previous != EGL_NO_CONTEXT && previous != context_)
        eglMakeCurrent(display, previousDraw, previousRead, previous);
    else
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // The pbuffer is destroyed only after it has stopped being current.
    if (surface_) eglDestroySurface(display, static_cast<EGLSurface>(surface_));
    eglDestroyContext(display, context_);
}

bool HeadlessGLContext::makeCurrent() {
    const EGLDisplay display = sharedDisplay().display;
    const auto surface = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
    return display != EGL_NO_DISPLAY && eglMakeCurrent(display, surface, surface, context_) == EGL_TRUE;
}

// The new pbuffer is created before the old one is destroyed. If creation fails, the old surface
// stays in place and current. If making it current fails, the new surface is kept and the old one
// is already gone.
bool HeadlessGLContext::resizeSurface(int width, int height, std::string* error) {
    const EGLDisplay display = sharedDisplay().display;
    if (!config_ || display == EGL_NO_DISPLAY) {
        if (error) *error = "the context has no multisampled surface";
        return false;
    }
    // A width or height of 0 or less is raised to 1.
    const EGLint attributes[] = {EGL_WIDTH, std::max(1, width), EGL_HEIGHT, std::max(1, height), EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, static_cast<EGLConfig>(config_), attributes);
    if (surface == EGL_NO_SURFACE) {
        if (error) *error = eglErrorText("eglCreatePbufferSurface");
        return false;
    }
    void* old = surface_;
    surface_ = surface;
    const bool current = makeCurrent();
    if (old) eglDestroySurface(display, static_cast<EGLSurface>(old));
    if (!current && error) *error = eglErrorText("eglMakeCurrent");
    return current;
}

void HeadlessGLContext::bindFramebuffer() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

// Reads the full size of this context's own framebuffer, then binds again whatever framebuffer was
// bound before.
std::vector<std::uint8_t> HeadlessGLContext::readPixels(RowOrder order) const {
    flushPendingDraws();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    bindFramebuffer();
    std::vector<std::uint8_t> pixels = readPixels(0, 0, width_, height_, order);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return pixels;
}

// Reads from whichever framebuffer is bound at the time of the call.
std::vector<std::uint8_t> HeadlessGLContext::readPixels(int x, int y, int width, int height, RowOrder order) {
    if (width <= 0 || height <= 0) return {};
    flushPendingDraws();
    // Four bytes per pixel, so a 2x2 read needs 16 bytes.
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // An alignment of 1 keeps each row at exactly width*4 bytes; a caller's alignment of 8 with
    // width 3 would pad each 12-byte row to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // GL returns rows from the bottom up, so top-down order needs the flip.
    if (order == RowOrder::TopDown) flipRows(pixels, width, height);
    return pixels;
}

} // namespace platform
