#pragma once
// What the ad networks show on this platform: placeholders drawn by the
// program. The banner is a strip labelled "Advertisement"; the full-screen ad
// covers the window, names its provider and has a close button in its top
// right corner (44 points square, 88 on tablets). Their words follow the
// game's language as it is when they are made ("Advertisement", "廣告",
// "广告").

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
// Whose ad a full-screen placeholder stands for.
enum class Provider { AdNetwork, Mediation };
// The word on the banner and above the provider's name on a full-screen ad,
// and the provider's name ("Ad network", "Mediation network" in English), in
// the game's language.
std::string advertisementText();
std::string providerName(Provider provider);

// The full-screen ad; `closed()` runs after it has dismissed itself.
RefPtr<CCLayer> fullScreen(Provider provider, std::function<void()> closed);
// Side of the close button in points.
float closeButtonSide();

} // namespace adplaceholders
