#pragma once
// The particle descriptions the ball views load: the glow that circles a
// selected ball, the spark trail that flies off with a captured ball and the
// burst where it stood. Each names its image file and also carries it (a PNG,
// gzip-compressed, in base64 text); the loader reads the named file first, so
// the files are written beside them and the embedded copy is only the reserve.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/star_art/Canvas.h"

#include "platform/plist/PropertyList.h"

namespace art {

// `name` is "selectedEffect", "removeEffect" or "removeEffect2"; tablets get
// sizes and speeds for their wider hole pitch.
std::optional<platform::plist::Dictionary> particleDescription(const std::string& name, bool tablet,
                                                               std::string* error);

// The picture of one of the image files the descriptions name.
Canvas particleImage(const std::string& name);
// The image files the descriptions name, with their pictures.
std::vector<std::pair<std::string, Canvas>> particleImages();

} // namespace art
