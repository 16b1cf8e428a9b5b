#pragma once
// A GL fixture for sprite, batch and layer tests: the texture tests' 2D
// projection of one unit per pixel over the 64 × 64 test framebuffer, an
// engine context whose window is that framebuffer, and the shared caches
// dropped after each test.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "engine/core/ccEngineContext.h"
#include "engine/director/CCDirector.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/textures/TextureTestSupport.h"

namespace spritetest {

class SpriteGLTest : public texturetest::TextureGLTest {
protected:
    void SetUp() override {
        TextureGLTest::SetUp();
        saved_ = engine::context();
        engine::context().winSize = CGSizeMake(startest::kGLTestWidth, startest::kGLTestHeight);
        engine::context().contentScaleFactor = 1;
    }
    void TearDown() override {
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        engine::context() = saved_;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // A texture of raw pixels (not premultiplied), every pixel `colour`.
    static RefPtr<CCTexture2D> rawTexture(unsigned long w, unsigned long h,
                                          texturetest::Rgba colour = {255, 255, 255, 255}) {
        std::vector<std::uint8_t> pixels;
        for (unsigned long i = 0; i < w * h; ++i)
            pixels.insert(pixels.end(), colour.begin(), colour.end());
        auto texture = makeRef<CCTexture2D>();
        EXPECT_TRUE(texture->initWithData(pixels.data(), CCPixelFormatRGBA8888, w, h,
                                          CGSizeMake(static_cast<double>(w), static_cast<double>(h))));
        return texture;
    }

    // A texture from an image with alpha (premultiplied, as files load).
    static RefPtr<CCTexture2D> imageTexture(const platform::Image& image) {
        auto texture = makeRef<CCTexture2D>();
        EXPECT_TRUE(texture->initWithCGImage(&image, kCCResolutionUnknown));
        return texture;
    }

private:
    engine::Context saved_;
};

} // namespace spritetest
