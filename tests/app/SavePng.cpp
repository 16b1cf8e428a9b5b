/*
 * Saves the backend's current frame as a PNG by wrapping the read pixels in a view sized to the
 * drawable, encoding it, and writing the bytes to the given file.
 */
#include "platform/image/Image.h"
#include "tests/app/AppFixture.h"

namespace startest {

void AppRun::savePng(const std::string& file) {
    const auto pixels = backend->readPixels();
    const platform::PixelSize size = backend->drawableSize();
    // The row stride assumes four bytes per pixel with no row padding, so a width of 640 gives
    // 2560 bytes per row.
    const platform::ImageView view{pixels.data(), static_cast<std::uint32_t>(size.width),
                                   static_cast<std::uint32_t>(size.height),
                                   static_cast<std::size_t>(size.width) * 4};
    // When encoding yields nothing, no file is opened or written.
    if (const auto png = platform::encodePNG(view))
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
}

} // namespace startest
