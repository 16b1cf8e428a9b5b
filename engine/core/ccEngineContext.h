#pragma once
// What nodes and actions ask of the director: the shared scheduler and action
// manager that a node takes at `init`, the window size and the GL/UI point
// conversions. The director owns the managers; when it starts it fills this
// record and when it goes it clears it. Until a director exists (and in tests)
// whoever sets the engine up fills it instead:
//
//     auto scheduler = makeInit<CCScheduler>(&CCScheduler::init);  // owned by the caller
//     engine::context().scheduler = scheduler.get();
//
// The record never owns anything; an unset manager makes a node's calls to it
// do nothing, an unset conversion gives the zero point (as the base director).

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/ccTypes.h"

class CCScheduler;
class CCActionManager;
class CCTouchDispatcher;

namespace engine {

struct Context {
    CCScheduler* scheduler = nullptr;
    CCActionManager* actionManager = nullptr;
    CGSize winSize;
    std::function<CGPoint(CGPoint)> convertToGL;
    std::function<CGPoint(CGPoint)> convertToUI;
    // The director's touch dispatcher, and its answer to a resized GL view.
    // Code beneath the director (the dispatcher itself, layers, menus, the GL
    // view) reaches it through these rather than including it; unset, there
    // is no dispatcher and a resize changes no projection.
    std::function<CCTouchDispatcher*()> touchDispatcher;
    std::function<void(CGSize)> reshapeProjection;
    // Pixels per point (1, or 2 on retina screens): textures, the configuration's
    // device class and the file lookup's variants read it.
    float contentScaleFactor = 1;
    // Frames drawn since start and the seconds between frames: the shaders'
    // time base (CC_Time and its sine and cosine) counts frames with them.
    std::uint64_t totalFrames = 0;
    double animationInterval = 1.0 / 60;
    // Grids and render textures draw off screen in a viewport and projection
    // of their own, then give the screen's back through these. Unset, the
    // window in pixels is winSize × contentScaleFactor, the projection mode
    // is 0 and the setters do nothing.
    std::function<CGSize()> winSizeInPixels;
    std::function<int()> projection;
    std::function<void(int)> setProjection;
    std::function<void()> setViewport;
    // The colour format name of the GL view's drawable (kEAGLColorFormat...);
    // unset or empty reads as RGBA8.
    std::function<std::string()> viewPixelFormat;
};

// The one engine-wide record (main thread only).
Context& context() noexcept;

// The window in pixels: the director's, or winSize × contentScaleFactor.
CGSize winSizeInPixels();

} // namespace engine
