/*
 * Holds the single engine context and works out the window in pixels, preferring the director's
 * answer over scaling the window in points.
 */
#include "engine/core/ccEngineContext.h"

namespace engine {

Context& context() noexcept {
    static Context shared;
    return shared;
}

CGSize winSizeInPixels() {
    const Context& c = context();
    if (c.winSizeInPixels) return c.winSizeInPixels();
    return CGSizeMake(c.winSize.width * c.contentScaleFactor, c.winSize.height * c.contentScaleFactor);
}

} // namespace engine
