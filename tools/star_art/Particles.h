#pragma once
// The particle descriptions the ball views load: the glow that circles a
// selected ball, the spark trail that flies off with a captured ball and the
// burst where it stood. Each carries its own image (a PNG, gzip-compressed,
// in base64 text), so no image file stands beside them.

#include <optional>
#include <string>

#include "platform/plist/PropertyList.h"

namespace art {

// `name` is "selectedEffect", "removeEffect" or "removeEffect2"; tablets get
// sizes and speeds for their wider hole pitch.
std::optional<platform::plist::Dictionary> particleDescription(const std::string& name, bool tablet,
                                                               std::string* error);

} // namespace art
