#include "platform/sdl/SdlBackend.h"

#include <SDL2/SDL.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {
namespace {

constexpr const char* kDefaultTitle = "Star Capture";
// Room left on the desktop for panels and window decorations.
constexpr int kDesktopMargin = 64;

// Positions of a quad over the whole window; texture coordinates follow.
constexpr GLfloat kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};

constexpr const char* kPresentVertexShader = R"(
attribute vec2 a_position;
varying vec2 v_texCoord;
void main() {
    v_texCoord = a_position * 0.5 + 0.5;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";
constexpr const char* kPresentFragmentShader = R"(
precision mediump float;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = vec4(texture2D(u_texture, v_texCoord).rgb, 1.0);
}
)";

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

std::string sdlError(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

} // namespace

PixelSize fitWindowSize(const DeviceProfile& device, int requestedHeight, std::optional<PixelSize> desktop) {
    const double naturalWidth = device.screenSize.width * device.scale;
    const double naturalHeight = device.screenSize.height * device.scale;
    double factor = requestedHeight > 0 ? requestedHeight / naturalHeight : 1.0;
    // A window taller or wider than the desktop would hang off it, with the
    // bottom of the game out of reach: scale it down, aspect kept.
    if (desktop) {
        factor = std::min({factor, (desktop->width - kDesktopMargin) / naturalWidth,
                           (desktop->height - kDesktopMargin) / naturalHeight});
    }
    return {std::max(1, static_cast<int>(std::lround(naturalWidth * factor))),
            std::max(1, static_cast<int>(std::lround(naturalHeight * factor)))};
}

SdlBackend::SdlBackend() : lifeCycle_([this](LifeCycleEvent e) { deliverLifeCycle(e); }) {}

std::unique_ptr<SdlBackend> SdlBackend::create(const SdlDesc& desc, std::string* error) {
    const auto fail = [&](std::string message) -> std::unique_ptr<SdlBackend> {
        if (error) *error = std::move(message);
        return nullptr;
    };

    // Each tap once: no clicks mirrored as fingers, no fingers as clicks.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // A tap is a tap even when it gives the window the focus (SDL would drop
    // a click that comes within moments of the focus).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The application decides about the screen saver (its idle timer).
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(sdlError("SDL video"));

    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    backend->device_ = desc.device ? *desc.device : defaultDeviceProfile();
    const DeviceProfile& device = backend->device_;

    // The device's screen in pixels, at the height asked for, made smaller to
    // fit the desktop.
    std::optional<PixelSize> desktop;
    if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0) desktop = PixelSize{usable.w, usable.h};
    const auto [width, height] = fitWindowSize(device, desc.windowHeight, desktop);

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // The window only shows the drawable; its own format barely matters.
    const int channelSizes[][3] = {{8, 8, 8}, {5, 6, 5}};
    for (const auto& rgb : channelSizes) {
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, rgb[0]);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, rgb[1]);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, rgb[2]);
        backend->window_ =
            SDL_CreateWindow(desc.title ? desc.title : kDefaultTitle, SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (backend->window_) break;
    }
    if (!backend->window_) return fail(sdlError("SDL window"));

    backend->wakeEvent_ = SDL_RegisterEvents(1);
    SDL_EnableScreenSaver();
    setCurrentDevice(device);
    return backend;
}

SdlBackend::~SdlBackend() {
    destroyContext();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

PixelSize SdlBackend::windowSize() const {
    PixelSize size;
    SDL_GetWindowSize(window_, &size.width, &size.height);
    return size;
}

bool SdlBackend::createContext(const ContextDesc& desc) {
    destroyContext();
    error_.clear();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error_ = sdlError("OpenGL ES 2.0 context");
        return false;
    }
    if (!createPresenter()) {
        destroyContext();
        return false;
    }
    if (!makeCurrent()) {
        error_ = sdlError("making the context current");
        destroyContext();
        return false;
    }
    requestedFormat_ = desc.colorFormat;
    glGenFramebuffers(1, &framebuffer_);
    glGenTextures(1, &colorTexture_);
    if (!resizeDrawable()) {
        if (error_.empty()) error_ = "the drawable's framebuffer is not complete";
        destroyContext();
        return false;
    }
    return true;
}

bool SdlBackend::createPresenter() {
    // Created while the engine's context is current, so the two share the
    // drawable's texture.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    presenter_ = SDL_GL_CreateContext(window_);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!presenter_) {
        error_ = sdlError("presenting context");
        return false;
    }
    SDL_GL_MakeCurrent(window_, presenter_);
    // Pacing comes from the run loop's clock, not from the swap.
    SDL_GL_SetSwapInterval(0);

    const GLuint vertex = compile(GL_VERTEX_SHADER, kPresentVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kPresentFragmentShader);
    presentProgram_ = glCreateProgram();
    if (vertex) glAttachShader(presentProgram_, vertex);
    if (fragment) glAttachShader(presentProgram_, fragment);
    glBindAttribLocation(presentProgram_, 0, "a_position");
    glLinkProgram(presentProgram_);
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(presentProgram_, GL_LINK_STATUS, &linked);
    if (!linked) {
        error_ = "the presenting shader program does not link";
        return false;
    }
    // This context does nothing else: its state is set once for good.
    glUseProgram(presentProgram_);
    glUniform1i(glGetUniformLocation(presentProgram_, "u_texture"), 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
    glEnableVertexAttribArray(0);
    glClearColor(0, 0, 0, 1);
    return true;
}

void SdlBackend::destroyContext() {
    if (presenter_) {
        SDL_GL_MakeCurrent(window_, presenter_);
        if (presentProgram_) glDeleteProgram(presentProgram_);
    }
    presentProgram_ = 0;
    if (context_) {
        // The drawable goes with its own context current.
        SDL_GL_MakeCurrent(window_, context_);
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (colorTexture_) glDeleteTextures(1, &colorTexture_);
    }
    framebuffer_ = 0;
    colorTexture_ = 0;
    drawableSize_ = {};
    SDL_GL_MakeCurrent(window_, nullptr);
    if (presenter_) SDL_GL_DeleteContext(presenter_);
    if (context_) SDL_GL_DeleteContext(context_);
    presenter_ = nullptr;
    context_ = nullptr;
}

bool SdlBackend::makeCurrent() {
    return context_ && SDL_GL_MakeCurrent(window_, context_) == 0;
}

bool SdlBackend::isCurrent() const {
    return context_ && SDL_GL_GetCurrentContext() == context_;
}

void* SdlBackend::getProcAddress(const char* name) const {
    return SDL_GL_GetProcAddress(name);
}

bool SdlBackend::resizeDrawable() {
    if (!context_) return false;
    const Size bounds = viewBounds();
    const PixelSize size{std::max(1, static_cast<int>(std::lround(bounds.width * contentScale()))),
                         std::max(1, static_cast<int>(std::lround(bounds.height * contentScale())))};
    return allocateDrawable(size);
}

bool SdlBackend::allocateDrawable(PixelSize size) {
    // The engine keeps its own record of the texture binding: leave it as found.
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);

    bool complete = false;
    if (requestedFormat_ != ColorFormat::RGBA8) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size.width, size.height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                     nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        colorFormat_ = ColorFormat::RGB565;
    }
    if (!complete) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        colorFormat_ = ColorFormat::RGBA8;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    drawableSize_ = size;
    return complete;
}

bool SdlBackend::present() {
    if (!context_) return false;
    if (!isCurrent() && !makeCurrent()) return false;
    // The other context samples what this one drew.
    glFlush();

    SDL_GL_MakeCurrent(window_, presenter_);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, colorTexture_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(window_);
    return makeCurrent();
}

void SdlBackend::pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle(event);
}

void SdlBackend::handle(const SDL_Event& event) {
    const double now = clock_.now();
    const auto emit = [this](const Touch& touch) { deliverTouches(touch.phase, std::span(&touch, 1)); };
    switch (event.type) {
    case SDL_QUIT:
        input_.cancelAll(now, emit);
        lifeCycle_.terminate();
        return;
    case SDL_APP_LOWMEMORY:
        lifeCycle_.notify(LifeCycleEvent::DidReceiveMemoryWarning);
        return;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            input_.cancelAll(now, emit);
            lifeCycle_.setFocused(false);
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            lifeCycle_.setFocused(true);
            return;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            input_.cancelAll(now, emit);
            lifeCycle_.setVisible(false);
            return;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            lifeCycle_.setVisible(true);
            return;
        default:
            return;
        }
    default:
        input_.handle(event, windowSize(), viewBounds(), now, emit);
        return;
    }
}

void SdlBackend::waitUntil(double deadline) {
    if (deadline == kNever) {
        SDL_WaitEvent(nullptr);
        return;
    }
    const double seconds = deadline - clock_.now();
    if (seconds <= 0) return;
    // Whole milliseconds, rounded up: waking early would only spin.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min(std::ceil(seconds * 1000), 3600000.0)));
}

void SdlBackend::wake() {
    // SDL_PushEvent is safe from any thread; pollEvents passes it over.
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
}

void SdlBackend::setIdleTimerDisabled(bool disabled) {
    Backend::setIdleTimerDisabled(disabled);
    if (disabled) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

} // namespace platform
