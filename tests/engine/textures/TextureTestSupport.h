#pragma once
// Shared by the texture tests: images made in code, files in a fresh
// temporary resource root, and a GL fixture with a 2D projection of one unit
// per framebuffer pixel, cleared to transparent black with blending off.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "engine/core/CCFileUtils.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "platform/core/Resources.h"
#include "platform/image/Image.h"
#include "tests/support/GLTestContext.h"

namespace texturetest {

using Rgba = std::array<std::uint8_t, 4>;

// A width × height image whose pixel (x, y), y from the top, is `colour(x, y)`.
inline platform::Image makeImage(std::uint32_t width, std::uint32_t height, bool hasAlpha,
                                 const std::function<Rgba(std::uint32_t, std::uint32_t)>& colour) {
    platform::Image image;
    image.width = width;
    image.height = height;
    image.hasAlpha = hasAlpha;
    image.pixels.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba c = colour(x, y);
            image.pixels.insert(image.pixels.end(), c.begin(), c.end());
        }
    return image;
}

inline platform::Image solidImage(std::uint32_t width, std::uint32_t height, Rgba colour) {
    return makeImage(width, height, colour[3] != 255,
                     [colour](std::uint32_t, std::uint32_t) { return colour; });
}

inline std::vector<std::uint8_t> encodePNG(const platform::Image& image) {
    const platform::ImageView view{image.pixels.data(), image.width, image.height,
                                   std::size_t{image.width} * 4, false};
    return platform::encodePNG(view).value();
}

inline void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory that the shared file lookup searches; removed afterwards.
class ResourceRoot {
public:
    ResourceRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "star-textures-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        CCFileUtils* files = CCFileUtils::sharedFileUtils();
        files->setBundle(platform::ResourceBundle(root_));
        files->purgeCachedEntries();
    }
    ~ResourceRoot() {
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ResourceRoot(const ResourceRoot&) = delete;
    ResourceRoot& operator=(const ResourceRoot&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        writeFile(root_ / name, bytes);
        return root_ / name;
    }

private:
    std::filesystem::path root_;
};

// Draws in framebuffer pixels: (0, 0) is the bottom-left pixel's corner.
class TextureGLTest : public startest::GLTest {
protected:
    void SetUp() override {
        startest::GLTest::SetUp();
        kmMat4 ortho;
        mat4MakeOrtho(&ortho, 0, startest::kGLTestWidth, 0, startest::kGLTestHeight, -1, 1);
        matrixModeSelect(kMatrixModeProjection);
        matrixModeLoadIdentity();
        matrixModeMultiply(&ortho);
        matrixModeSelect(kMatrixModeModelView);
        matrixModeLoadIdentity();
        glCacheBlendFunc(GL_ONE, GL_ZERO);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The framebuffer pixel in column x, row y counted from the bottom.
    static Rgba pixel(int x, int y) {
        const std::vector<std::uint8_t> p = platform::HeadlessGLContext::readPixels(
            x, y, 1, 1, platform::HeadlessGLContext::RowOrder::BottomUp);
        return {p[0], p[1], p[2], p[3]};
    }
};

// Channels equal within `tolerance`.
inline ::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance = 1) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ", "
                   << int(actual[3]) << "), expected (" << int(expected[0]) << ", " << int(expected[1])
                   << ", " << int(expected[2]) << ", " << int(expected[3]) << ")";
    return ::testing::AssertionSuccess();
}

} // namespace texturetest
