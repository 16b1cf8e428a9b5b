// Render textures on a headless engine: texture sizes, drawing into the
// texture, reading it back upright, auto-draw, and snapshots written into the
// documents directory (and only there).

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/CCFileUtils.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCRenderTexture.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/core/ReadFile.h"
#include "platform/core/Resources.h"
#include "platform/core/ccLog.h"
#include "platform/image/Image.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

namespace fs = std::filesystem;

using Rgba = std::array<int, 4>;

// Rows are tightly packed RGBA, four bytes a pixel, so (15, 7) in a 16-wide image starts at byte
// (7 × 16 + 15) × 4 = 508.
Rgba pixelOf(const std::vector<std::uint8_t>& rows, std::size_t width, std::size_t x, std::size_t y) {
    const std::size_t i = (y * width + x) * 4;
    return {rows[i], rows[i + 1], rows[i + 2], rows[i + 3]};
}

// A red layer over the top half of a render texture of `size` points:
// drawing between begin and end keeps the window's points, one for one,
// with the texture's lower-left corner at the window's.
RefPtr<CCLayerColor> topHalf(CGSize size) {
    // For 32 points, the layer covers x 0…32 and y 16…32.
    auto layer = CCLayerColor::layerWithColor(ccc4(255, 0, 0, 255), static_cast<GLfloat>(size.width),
                                              static_cast<GLfloat>(size.height / 2));
    layer->setPosition(ccp(0, size.height / 2));
    return layer;
}

TEST(RenderTextureSize, WholePixelsRaisedToPowersOfTwoWithoutNPOT) {
    struct Case {
        CGSize points;
        double scale;
        bool npot;
        CGSize pixels;
    };
    for (const Case& c : {Case{{100, 50}, 2, false, {256, 128}}, Case{{100, 50}, 2, true, {200, 100}},
                          Case{{100, 50}, 1, false, {128, 64}}, Case{{33, 17}, 1.5, true, {49, 25}}}) {
        const CGSize size = CCRenderTexture::textureSizeFor(c.points, c.scale, c.npot);
        EXPECT_TRUE(CGSizeEqualToSize(size, c.pixels)) << c.points.width << " at " << c.scale;
    }
}

class RenderTextureTest : public ::testing::Test {
protected:
    // The fixture's tests run on a non-retina director, so points and pixels match one to one.
    startest::HeadlessDirector engine{{.device = "small-phone", .retina = false}};
};

TEST(RenderTextureRetina, ContentIsInPixelsAndTheNodeMeasuresPoints) {
    startest::HeadlessDirector engine({.device = "small-phone", .retina = true});
    auto target = CCRenderTexture::renderTextureWithWidth(100, 50);
    ASSERT_TRUE(target);
    // At retina scale 2, 100×50 points become 200×100 pixels, so no power-of-two rounding applies
    // on this device.
    EXPECT_EQ(target->texture()->pixelsWide(), 200u);
    EXPECT_EQ(target->texture()->pixelsHigh(), 100u);
    EXPECT_TRUE(CGSizeEqualToSize(target->texture()->contentSizeInPixels(), CGSizeMake(200, 100)));
    EXPECT_TRUE(CGSizeEqualToSize(target->contentSize(), CGSizeMake(100, 50)));
    // The node's size always comes from the texture, so any other size set here is ignored.
    target->setContentSize(CGSizeMake(7, 7));
    EXPECT_TRUE(CGSizeEqualToSize(target->contentSize(), CGSizeMake(100, 50))) << "the texture decides";

    CCSprite* sprite = target->sprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->parent(), target.get());
    // The sprite is flipped vertically and blends as premultiplied alpha with opacity folded into
    // RGB. A new target neither auto-draws nor clears on its own.
    EXPECT_EQ(sprite->scaleY(), -1);
    EXPECT_EQ(sprite->blendFunc().src, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(sprite->blendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_TRUE(sprite->doesOpacityModifyRGB());
    EXPECT_FALSE(target->autoDraw());
    EXPECT_EQ(target->clearFlags(), 0u);
}

TEST_F(RenderTextureTest, ClearFillsTheTextureAndKeepsTheClearColour) {
    auto target = CCRenderTexture::renderTextureWithWidth(16, 8);
    ASSERT_TRUE(target);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    // The target is filled green, but the earlier GL clear colour is put back afterwards, as the
    // next lines check.
    target->clear(0, 1, 0, 1);
    GLfloat after[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, after);
    EXPECT_EQ((std::array<float, 4>{after[0], after[1], after[2], after[3]}),
              (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}));
    const auto pixels = target->readPixels();
    ASSERT_TRUE(pixels);
    // 16 × 8 pixels at 4 bytes each gives 512 bytes, and both corners must be green.
    EXPECT_EQ(pixels->size(), 16u * 8 * 4);
    EXPECT_EQ(pixelOf(*pixels, 16, 0, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixelOf(*pixels, 16, 15, 7), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTextureTest, TheImageReadBackIsUpright) {
    auto target = CCRenderTexture::renderTextureWithWidth(32, 32);
    ASSERT_TRUE(target);
    auto layer = topHalf(target->contentSize());
    // The layer is drawn over black, so only its top half turns red.
    target->beginWithClear(0, 0, 0, 1);
    layer->visit();
    target->end();
    const auto image = target->newCGImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32u);
    EXPECT_EQ(image->height, 32u);
    // Row 0 of the image must be the top, red; row 31 the bottom, black.
    EXPECT_EQ(pixelOf(image->pixels, 32, 5, 0), (Rgba{255, 0, 0, 255})) << "the first row is the top";
    EXPECT_EQ(pixelOf(image->pixels, 32, 5, 31), (Rgba{0, 0, 0, 255})) << "the last row is the bottom";
}

TEST_F(RenderTextureTest, AutoDrawRendersTheOtherChildrenEveryFrame) {
    auto scene = CCScene::node();
    auto target = CCRenderTexture::renderTextureWithWidth(32, 32);
    ASSERT_TRUE(target);
    // With auto-draw on, the target clears with its own flags and colour and renders its other
    // children into the texture each frame.
    target->setAutoDraw(true);
    target->setClearFlags(GL_COLOR_BUFFER_BIT);
    target->setClearColor({0, 0, 1, 1});
    auto layer = topHalf(target->contentSize());
    target->addChild(layer.get());
    target->setPosition(ccp(160, 240));
    scene->addChild(target.get());
    engine.director->runWithScene(scene.get());
    engine.director->drawScene();

    const auto pixels = target->readPixels();
    ASSERT_TRUE(pixels);
    // Row 3 of the read-back holds the red top and row 28 the blue clear colour, so readPixels
    // also lists the top row first.
    EXPECT_EQ(pixelOf(*pixels, 32, 3, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelOf(*pixels, 32, 3, 28), (Rgba{0, 0, 255, 255}));
    // On screen the sprite shows the texture upright around the node's position;
    // the layer itself never reaches the screen.
    EXPECT_EQ(engine.pixel(160, 250)[0], 255);
    EXPECT_EQ(engine.pixel(160, 230)[2], 255);
    EXPECT_EQ(engine.pixel(10, 470), (std::array<int, 4>{0, 0, 0, 255}));

    // With the layer hidden, a new clear colour showing at row 3 proves the texture was cleared
    // again rather than kept.
    target->setClearColor({0, 1, 0, 1});
    layer->setVisible(false);
    engine.director->drawScene();
    EXPECT_EQ(pixelOf(*target->readPixels(), 32, 3, 3), (Rgba{0, 255, 0, 255})) << "cleared again each frame";
}

class RenderTextureSaveTest : public RenderTextureTest {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs apart, and any tree left over from a crashed run is
        // removed first.
        base_ = fs::temp_directory_path() / ("render-texture-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "outside");
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldData_ = old;
        // The documents directory is resolved after XDG_DATA_HOME points into the temporary tree,
        // so every save lands under base_. oldData_ records whether the variable was set at all,
        // so TearDown can restore it or unset it.
        setenv("XDG_DATA_HOME", (base_ / "data").c_str(), 1);
        documents_ = platform::documentsDirectory();
        target_ = CCRenderTexture::renderTextureWithWidth(8, 4);
        ASSERT_TRUE(target_);
        // The 8×4 target is filled red, so every saved image has a known colour.
        target_->clear(1, 0, 0, 1);
    }
    void TearDown() override {
        if (oldData_) {
            setenv("XDG_DATA_HOME", oldData_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        fs::remove_all(base_);
    }
    std::optional<platform::Image> decoded(const fs::path& file) {
        return platform::decodeImageFile(file.string());
    }

    fs::path base_, documents_;
    std::optional<std::string> oldData_;
    RefPtr<CCRenderTexture> target_;
};

TEST_F(RenderTextureSaveTest, SnapshotsGoToTheDocumentsDirectory) {
    // A name with no format argument is saved as JPEG, as the file-type check confirms. JPEG is
    // lossy, so red is only tested as above 240.
    ASSERT_TRUE(target_->saveToFile("shot.jpg"));
    const auto jpeg = decoded(documents_ / "shot.jpg");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(platform::imageFileType(platform::readWholeFile((documents_ / "shot.jpg").string()).value()),
              platform::ImageFileType::JPEG);
    EXPECT_EQ(jpeg->width, 8u);
    EXPECT_EQ(jpeg->height, 4u);
    EXPECT_GT(jpeg->pixels[0], 240);

    // The missing shots folder is created, and PNG keeps the red exact.
    ASSERT_TRUE(target_->saveToFile("shots/shot.png", kCCImageFormatPNG));
    const auto png = decoded(documents_ / "shots" / "shot.png");
    ASSERT_TRUE(png);
    EXPECT_EQ((Rgba{png->pixels[0], png->pixels[1], png->pixels[2], png->pixels[3]}), (Rgba{255, 0, 0, 255}));

    // Format 2 is unknown, so the call fails and writes no file.
    EXPECT_FALSE(target_->saveToFile("other.bmp", 2)) << "no such format";
    EXPECT_FALSE(fs::exists(documents_ / "other.bmp"));
}

TEST_F(RenderTextureSaveTest, NamesLeadingOutOfTheDocumentsAreRefused) {
    // The link inside the documents directory points outside it, so a name passing through it
    // would escape.
    fs::create_directory_symlink(base_ / "outside", documents_ / "link");
    const std::string absolute = (base_ / "outside" / "abs.jpg").string();
    for (const std::string& name :
         {std::string(), std::string("../escape.jpg"), std::string("a/../../escape.jpg"), absolute,
          std::string("link/through.jpg"), std::string("folder/"), std::string("nul\0.jpg", 8)}) {
        // A fresh capture for each name makes the count exactly one failure log per refused name.
        CCLogCapture log;
        EXPECT_FALSE(target_->saveToFile(name)) << name;
        EXPECT_EQ(log.count(CCLogItem::RENDER_TEXTURE_SAVE_FAILED), 1u) << name;
    }
    // Nothing may have been written outside the documents directory, whether through the link or
    // the absolute path.
    EXPECT_TRUE(fs::is_empty(base_ / "outside"));
    EXPECT_FALSE(fs::exists(base_ / "data" / "star-capture" / "escape.jpg"));
}

} // namespace
