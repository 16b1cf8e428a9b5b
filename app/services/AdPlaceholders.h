#pragma once
// What the ad networks show on this platform: placeholders drawn by the
// program. The banner is a strip labelled "Advertisement"; the full-screen ad
// covers the window, names its provider and has a close button in its top
// right corner (44 points square, 88 on tablets).

#include <functional>
#include <string>

#include "engine/core/ccTypes.h"
#include "engine/nodes/CCLayer.h"

namespace adplaceholders {

inline constexpr ccColor4B kBannerColor{250, 196, 40, 255};
inline constexpr ccColor4B kFullScreenColor{28, 36, 64, 255};
inline constexpr ccColor4B kCloseColor{220, 60, 60, 255};

// A banner of `size`, its origin at its bottom left.
RefPtr<CCLayer> banner(CGSize size);
// The full-screen ad; `closed()` runs after it has dismissed itself.
RefPtr<CCLayer> fullScreen(const std::string& provider, std::function<void()> closed);
// Side of the close button in points.
float closeButtonSide();

} // namespace adplaceholders
