// The director's statistics: the glyph image and its texture, the three
// labels refreshed once the accumulated time passes a tenth of a second, and
// the draw-call count set back every frame.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "engine/director/CCDirector.h"
#include "engine/director/ccStatsImages.h"
#include "engine/labels/CCLabelAtlas.h"
#include "engine/nodes/CCScene.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/image/Image.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

// Frame n counts n draw calls (without drawing) and notes the draws label as
// it stands when the frame begins.
class CountingScene : public CCScene {
public:
    CC_CONSTRUCTOR(CountingScene, node)
    void draw() override {
        ++frame;
        CCDrawCallCount += frame;
        const CCLabelAtlas* label = CCDirector::sharedDirector()->drawsLabel();
        seen.push_back(label && label->string() ? *label->string() : "");
    }
    std::uint64_t frame = 0;
    std::vector<std::string> seen;
};

// The built-in images, as the platform decoder reads them: twelve cells
// with ink, nothing after the twelfth.
TEST(DirectorStats, TheGlyphImagesHaveTwelveCellsOfWhiteGlyphs) {
    struct Case {
        const unsigned char* data;
        std::uint64_t length;
        std::uint32_t scale;
    };
    for (const Case& c :
         {Case{ccStatsImageData, statsImageLength(), 1}, Case{ccStatsImageHDData, statsImageHDLength(), 2}}) {
        std::string error;
        const std::optional<platform::Image> image =
            platform::decodePNG(std::span(c.data, static_cast<std::size_t>(c.length)), &error);
        ASSERT_TRUE(image.has_value()) << error;
        EXPECT_EQ(image->width, 256u * c.scale);
        EXPECT_EQ(image->height, 32u * c.scale);
        const auto inked = [&](std::uint32_t x0, std::uint32_t x1) {
            for (std::uint32_t y = 0; y < image->height; ++y)
                for (std::uint32_t x = x0; x < x1; ++x) {
                    const std::size_t i = (std::size_t(y) * image->width + x) * 4;
                    if (image->pixels[i + 3] > 128 && image->pixels[i] > 200) return true;
                }
            return false;
        };
        const std::uint32_t cell = 12u * c.scale;
        for (std::uint32_t i = 0; i < 12; ++i)
            EXPECT_TRUE(inked(i * cell, (i + 1) * cell)) << "cell " << i << " at scale " << c.scale;
        EXPECT_FALSE(inked(12 * cell, image->width));
    }
}

// The base director hands out the standard image; the running one the
// high-resolution image on retina phones and tablets only.
TEST(DirectorStats, TheImageIsChosenByDevice) {
    const unsigned char* data = nullptr;
    std::uint64_t length = 0;
    struct Case {
        const char* device;
        bool retina;
        const unsigned char* image;
    };
    for (const Case& c :
         {Case{"phone", true, ccStatsImageHDData}, Case{"phone", false, ccStatsImageData},
          Case{"tablet", false, ccStatsImageData}, Case{"tablet", true, ccStatsImageHDData}}) {
        startest::HeadlessDirector engine({.device = c.device, .retina = c.retina});
        engine.director->getFPSImageData(&data, &length);
        EXPECT_EQ(data, c.image) << c.device << (c.retina ? " retina" : "");
        EXPECT_EQ(length, c.image == ccStatsImageData ? statsImageLength() : statsImageHDLength());
        engine.director->CCDirector::getFPSImageData(&data, &length);
        EXPECT_EQ(data, ccStatsImageData);
        EXPECT_EQ(length, statsImageLength());
    }
}

TEST(DirectorStats, TheLabelsRefreshOnceMoreThanATenthOfASecondHasPassed) {
    startest::HeadlessDirector engine;
    CCDirector* director = engine.director;
    EXPECT_EQ(director->FPSLabel(), nullptr) << "made when first shown";
    director->setDisplayStats(true);
    ASSERT_NE(director->FPSLabel(), nullptr);
    EXPECT_EQ(director->FPSLabel()->string(), "00.0");
    EXPECT_EQ(director->SPFLabel()->string(), "0.000");
    EXPECT_EQ(director->drawsLabel()->string(), "000");
    EXPECT_TRUE(CGPointEqualToPoint(director->drawsLabel()->position(), ccp(0, 34)));
    EXPECT_TRUE(CGPointEqualToPoint(director->SPFLabel()->position(), ccp(0, 17)));
    const RefPtr<CCTexture2D> glyphs = CCTextureCache::sharedTextureCache()->textureForKey("cc_fps_images");
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(glyphs->pixelsWide(), 512u) << "the retina phone's image";
    EXPECT_EQ(glyphs->pixelFormat(), CCPixelFormatRGBA4444);
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), CCPixelFormatRGBA8888);

    const auto scene = CountingScene::node();
    director->runWithScene(scene.get());
    director->startAnimation();
    ASSERT_TRUE(engine.loop.runUntil(0.5));

    // Frame 1 is runWithScene's, frame 2 the display link's first (no time),
    // then 1/30 s a frame: the first refresh is frame 6 (4/30 s), then every
    // fourth frame (4/30 > 0.1 as a float; 3/30 is not). Each frame sees the
    // label of the frames before it.
    ASSERT_GE(scene->seen.size(), 16u);
    EXPECT_EQ(scene->seen[5], "000");
    EXPECT_EQ(scene->seen[6], "   6");
    EXPECT_EQ(scene->seen[9], "   6");
    EXPECT_EQ(scene->seen[10], "  10");
    EXPECT_EQ(scene->seen[14], "  14");
    EXPECT_EQ(director->FPSLabel()->string(), "30.0");
    EXPECT_EQ(director->SPFLabel()->string(), "0.000") << "the virtual clock stands still within a frame";
    EXPECT_EQ(CCDrawCallCount, 0u) << "set back after every frame";

    // The labels are drawn in the lower left corner.
    const auto frame = engine.backend->readPixels();
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            lit += engine.pixel(x, y, &frame)[0] > 128;
    EXPECT_GT(lit, 50);
}

// Statistics turned off on a still screen leave it at the next frame, even
// when only changed frames are drawn.
TEST(DirectorStats, TurnedOffTheyLeaveTheScreen) {
    startest::HeadlessDirector engine({.drawOnlyChangedFrames = true});
    CCDirector* director = engine.director;
    const auto scene = CCScene::node();
    director->setDisplayStats(true);
    director->runWithScene(scene.get());
    director->startAnimation();
    ASSERT_TRUE(engine.loop.runUntil(0.5));
    const auto litInCorner = [&] {
        const auto frame = engine.backend->readPixels();
        int lit = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
                lit += engine.pixel(x, y, &frame)[0] > 128;
        return lit;
    };
    ASSERT_GT(litInCorner(), 50);

    director->setDisplayStats(false);
    const std::uint64_t drawn = director->drawnFrames();
    ASSERT_TRUE(engine.loop.runUntil(1.5));
    EXPECT_EQ(director->drawnFrames(), drawn + 1) << "one frame without them, then a still screen";
    EXPECT_EQ(litInCorner(), 0);
}

} // namespace
