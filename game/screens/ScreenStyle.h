#pragma once
// Looks and words more than one screen shares.

#include <GLES2/gl2.h>

namespace screens {

// Opacity of the black layer that dims a screen behind a panel.
inline constexpr GLubyte kDimOpacity = 150;
// How long a sliding control (the next-player pill, the select button) takes
// to move in or out.
inline constexpr double kSlideSeconds = 0.2;
// English, traditional Chinese, simplified Chinese.
inline constexpr const char* kReturn[] = {"Return", "返回", "返回"};

} // namespace screens
