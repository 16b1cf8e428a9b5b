// Settings (device class, language, sound switch), the board views and the
// buttons, on the headless engine with the game's art.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/ScreenInfo.h"
#include "engine/effects/CCParticleSystemQuad.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCLayer.h"
#include "engine/textures/CCTextureCache.h"
#include "game/screens/BoardViews.h"
#include "game/screens/Button.h"
#include "platform/image/Image.h"
#include "tests/game/screens/CaptureGameFixture.h"

namespace {

using startest::CaptureGameOptions;
using startest::CaptureGameSettings;
using startest::HeadlessDirector;

// The engine on a device with the art loaded, without a scene of the game.
struct ViewBench {
    // Sets up the device's engine with the game's sprite frames and board theme, plus an empty
    // layer in a running scene, so each test can add its own views to that layer.
    explicit ViewBench(const char* device, int theme = 0)
        : settings(CaptureGameOptions{}), engine({.device = device}) {
        // Discards the shared GameControl so the next sharedGameControl() call builds a fresh one
        // for this device; the language test below relies on the same purge to make stored
        // settings be read again.
        GameControl::purgeSharedGameControl();
        // Tablet devices load the iPad atlas and all others the phone atlas, so the frame names
        // checked in later tests must exist in whichever atlas the device picks.
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(
            screens::isTabletDevice() ? "element-iPad.plist" : "element.plist");
        // The theme lives on a shared object and outlasts the bench, so the destructor sets it
        // back to 0 for the tests that follow.
        CheckerPlayerType::sharedCheckerPlayeType()->setBoard(theme);
        layer = CCLayer::node();
        scene = CCScene::node();
        scene->addChild(layer.get());
        engine.director->runWithScene(scene.get());
    }
    // Undoes the constructor's global changes in reverse: it stops the director, drops the
    // device-bound GameControl and restores theme 0.
    ~ViewBench() {
        engine.director->end();
        GameControl::purgeSharedGameControl();
        CheckerPlayerType::sharedCheckerPlayeType()->setBoard(0);
    }
    // Declared before engine, so the settings exist before the engine starts and are destroyed
    // only after it.
    CaptureGameSettings settings;
    HeadlessDirector engine;
    RefPtr<CCScene> scene;
    RefPtr<CCLayer> layer;
};

// Each case builds its own bench, so GameControl is rebuilt from that window. Only "long-tablet"
// counts as a long screen, and ScreenInfo::isPhoneX() must agree with isLongScreen().
TEST(GameControl, ClassifiesTheDeviceByItsWindow) {
    struct Case {
        const char* device;
        GameControl::Device kind;
        GameControl::PhoneType phonetype;
        bool longScreen;
    };
    using Device = GameControl::Device;
    using PhoneType = GameControl::PhoneType;
    for (const Case c : {Case{"tablet", Device::Tablet, PhoneType::None, false},
                         Case{"long-tablet", Device::Tablet, PhoneType::None, true},
                         Case{"small-phone", Device::Phone, PhoneType::Small, false},
                         Case{"phone", Device::Phone, PhoneType::Other, false}}) {
        ViewBench bench(c.device);
        GameControl* control = GameControl::sharedGameControl();
        EXPECT_EQ(control->device(), c.kind) << c.device;
        EXPECT_EQ(control->phonetype(), c.phonetype) << c.device;
        EXPECT_EQ(control->isLongScreen(), c.longScreen) << c.device;
        EXPECT_EQ(ScreenInfo::isPhoneX() != 0, c.longScreen) << c.device;
    }
}

// Stored values 3, 7 and -1 read back as 0 and only 2 is kept. Setting 5 stores 0 in "Lang" and
// ends the first start, and a value that is set survives a fresh read of the defaults.
TEST(GameControl, LanguageOutsideTheThreeReadsAsEnglishAndMarksTheFirstStartDone) {
    ViewBench bench("phone");
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // Each stored value is written first and the control then purged, because the language is read
    // only when the shared control is built.
    for (long stored : {3L, 7L, -1L, 2L}) {
        defaults.setInteger(stored, "Lang");
        GameControl::purgeSharedGameControl();
        EXPECT_EQ(GameControl::sharedGameControl()->language(), stored == 2 ? 2 : 0) << stored;
    }
    GameControl* control = GameControl::sharedGameControl();
    EXPECT_TRUE(control->isFirstStart());
    control->setLanguage(5);
    EXPECT_EQ(control->language(), 0);
    EXPECT_EQ(defaults.integerForKey("Lang"), 0);
    EXPECT_FALSE(control->isFirstStart());
    control->setLanguage(1);
    platform::UserDefaults::resetStandardUserDefaults(); // a new run reads the file again
    GameControl::purgeSharedGameControl();
    // The 1 set above was written through to the defaults, so a control rebuilt from the reread
    // file sees it and no longer reports a first start.
    EXPECT_EQ(GameControl::sharedGameControl()->language(), 1);
    EXPECT_FALSE(GameControl::sharedGameControl()->isFirstStart());
}

// Only "hw.machine" is known: any other name, and a null name, give an empty string, and
// modelIdentifier() is that machine name.
TEST(GameControl, SystemInfoKnowsOnlyTheMachineName) {
    EXPECT_EQ(GameControl::getSysInfoByName("kern.anything"), "");
    EXPECT_EQ(GameControl::getSysInfoByName(nullptr), "");
    EXPECT_EQ(GameControl::modelIdentifier(), GameControl::getSysInfoByName("hw.machine"));
}

// The cases show a comparison as text against "iPhone6,999" that also requires the "iPhone"
// prefix. "iPhone6,9991" is above because it is longer with that prefix, and "iPhone10,3" is below
// because '1' < '6'.
TEST(GameControl, ModelCheckComparesAsText) {
    struct Case {
        const char* model;
        bool above;
    };
    for (const Case c : {
             Case{"iPhone7,1", true},
             Case{"iPhone6,999", false}, // equal is not above
             Case{"iPhone6,9991", true},
             Case{"iPhone6,2", false},
             Case{"iPhone9,4", true},
             Case{"iPhone10,3", false}, // "1" sorts below "6"
             Case{"iPhone12,1", false},
             Case{"iPhone", false},
             Case{"iPhonf", false}, // above as text, but not an "iPhone"
             Case{"iPad7,1", false},
             Case{"iPho", false},
             Case{"", false},
             Case{"x86_64", false},
         })
        EXPECT_EQ(GameControl::iPhone6Check(c.model), c.above) << c.model;
    // With no argument the check uses this machine's model, which is not an iPhone model, so it is
    // false.
    EXPECT_FALSE(GameControl::iPhone6Check()); // this machine is no handset
}

// Indices 0, 1 and 2 play one file each, and 3 and -1 play nothing. While the switch is off
// nothing plays, and the off state is persisted and read back by a rebuilt SoundEffect.
TEST(SoundEffect, PlaysTheThreeEffectsOnlyWhileOnAndRemembersTheSwitch) {
    CaptureGameSettings settings{CaptureGameOptions{}};
    std::vector<std::string> played;
    SoundEffect::purgeSharedSoundEffect();
    // The recording player captures the local vector by reference. The test's last two lines clear
    // it and purge, so no later test calls into a dead vector.
    SoundEffect::setEffectPlayer([&](const std::string& file) { played.push_back(file); });
    SoundEffect* sound = SoundEffect::sharedSoundEffect();
    for (int index : {0, 1, 2, 3, -1})
        sound->playSound(index);
    EXPECT_EQ(played, (std::vector<std::string>{"touch.wav", "move.wav", "removeFly.mp3"}));
    sound->setIsSoundEffectOff(true);
    sound->playSound(0);
    EXPECT_EQ(played.size(), 3u);
    platform::UserDefaults::resetStandardUserDefaults();
    SoundEffect::purgeSharedSoundEffect();
    EXPECT_TRUE(SoundEffect::sharedSoundEffect()->isSoundEffectOff());
    SoundEffect::setEffectPlayer({});
    SoundEffect::purgeSharedSoundEffect();
}

// Eight x, y, z positions, one per region 1 to 8, are drawn in each theme. Each must pick that
// region's hole frame, sit at z 5 and start with its light hidden.
TEST(Element, DrawsTheHoleOfItsRegionInTheThemeAndFlashes) {
    struct Case {
        int x, y, z, region;
    };
    const Case cases[] = {{1, 5, 13, 1}, {17, 13, 5, 2}, {5, 1, 5, 3}, {13, 17, 13, 4},
                          {13, 5, 1, 5}, {5, 13, 17, 6}, {9, 9, 9, 8}, {9, 8, 8, 7}};
    for (int theme : {0, 1, 2}) {
        ViewBench bench("tablet", theme);
        for (const Case c : cases) {
            // A new element for every case, so no state is carried from the previous coordinates.
            auto hole = Element::elementAt(CGPointMake(100, 200));
            hole->setX(c.x);
            hole->setY(c.y);
            hole->setZ(c.z);
            hole->displayHoleOn(bench.layer.get());
            EXPECT_EQ(hole->color(), c.region);
            EXPECT_EQ(hole->hole()->zOrder(), 5);
            EXPECT_EQ(hole->light()->opacity(), 0);
            auto* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(
                Element::holeFrameName(c.region, theme));
            ASSERT_NE(frame, nullptr) << Element::holeFrameName(c.region, theme);
            EXPECT_TRUE(hole->hole()->isFrameDisplayed(frame));
        }
    }
    // Theme 1 adds a "b" before the extension and theme 0 uses the plain name.
    EXPECT_EQ(Element::holeFrameName(7, 1), "hole-7b.png");
    EXPECT_EQ(Element::holeFrameName(7, 0), "hole-7.png");

    ViewBench bench("phone");
    auto hole = Element::elementAt(CGPointMake(50, 50));
    hole->displayHoleOn(bench.layer.get());
    // isTouch starts the flash, and the director's animation is started so its actions advance as
    // the run loop runs.
    hole->isTouch();
    bench.engine.director->startAnimation();
    // After 0.5 s the light is near full (above 200), and after 1.1 s in total it has faded back
    // to 0.
    bench.engine.loop.runUntil(bench.engine.now() + 0.5);
    EXPECT_GT(hole->light()->opacity(), 200);
    bench.engine.loop.runUntil(bench.engine.now() + 0.6);
    EXPECT_EQ(hole->light()->opacity(), 0);
}

// JPEGs become RGB565 textures, a PNG keeps RGBA8888 and a missing file gives no sprite. In every
// case, the failing one too, the global default format is back to RGBA8888 after the call.
TEST(Backgrounds, JpegPicturesTakeSixteenBitTexturesAndTheDefaultFormatStays) {
    ViewBench bench("tablet");
    struct Case {
        const char* file;
        CCPixelFormat format; // of the texture; none when the file is missing
        bool loads;
    };
    const Case cases[] = {{"back0-hd.jpg", CCPixelFormatRGB565, true},
                          {"background-iPad.jpg", CCPixelFormatRGB565, true},
                          // Alpha would be lost in RGB565: images with it keep the default.
                          {"board0-hd.png", CCPixelFormatRGBA8888, true},
                          {"no-such-background.jpg", CCPixelFormatRGBA8888, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Evicting the cached texture forces a real load, so the pixel format reflects this call
        // and not an earlier load of the same file.
        CCTextureCache::sharedTextureCache()->removeTextureForKey(c.file);
        const RefPtr<CCSprite> sprite = screens::backgroundSprite(c.file);
        EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), CCPixelFormatRGBA8888);
        ASSERT_EQ(sprite != nullptr, c.loads);
        if (!sprite) continue;
        ASSERT_NE(sprite->texture(), nullptr);
        EXPECT_EQ(sprite->texture()->pixelFormat(), c.format);
        // The whole picture, at its own size.
        const platform::Image image =
            *platform::decodeImageFile(*CCFileUtils::sharedFileUtils()->fullPathForFilename(c.file));
        EXPECT_EQ(sprite->texture()->pixelsWide(), image.width);
        EXPECT_EQ(sprite->texture()->pixelsHigh(), image.height);
    }
}

// Colours 0 and 7 both end as 1. The overlay shares the ball's z 10 and carries one running
// action, and the shadow sits below at z 4.
TEST(PlayerBall, GlowCirclesTheSelectedBallOnTheRunLoopAndRemovalHappensOnce) {
    ViewBench bench("tablet");
    auto ball = PlayerBall::ball();
    for (int color : {0, 7}) {
        ball->setColor(color);
        ball->drawBallAt(CGPointZero);
        EXPECT_EQ(ball->color(), 1);
    }
    auto sprite = ball->ballAt(4, CGPointMake(300, 400));
    bench.layer->addChild(sprite.get(), 10);
    ball->addEffect();
    EXPECT_EQ(ball->overlayer()->zOrder(), 10);
    EXPECT_EQ(ball->shadow()->zOrder(), 4);
    EXPECT_EQ(ball->overlayer()->numberOfRunningActions(), 1u);

    // Unselecting an unselected ball does nothing, and selecting twice still schedules just one
    // run-loop timer for the glow.
    ball->unselected(); // not selected: nothing
    ball->selected();
    ball->selected();
    auto* loop = &bench.engine.loop;
    EXPECT_EQ(loop->pendingCount(ball.get()), 1u);
    ASSERT_NE(ball->selectedEffect(), nullptr);
    EXPECT_EQ(ball->selectedEffect()->zOrder(), 15);
    // The glow starts 27 points east of the ball at (300, 400), at x 327.
    EXPECT_NEAR(ball->selectedEffect()->position().x, 327, 1e-4);
    // The director's pause does not stop the glow: it is a run-loop timer.
    bench.engine.director->pause();
    // After 0.545 s timerCount reads 90 and the glow is at (300, 427), a quarter turn on the same
    // 27-point circle.
    loop->runUntil(bench.engine.now() + 0.545);
    EXPECT_FLOAT_EQ(ball->timerCount(), 90);
    EXPECT_NEAR(ball->selectedEffect()->position().x, 300, 1e-3);
    EXPECT_NEAR(ball->selectedEffect()->position().y, 427, 1e-3);
    bench.engine.director->resume();

    // Removal also unschedules the glow timer.
    std::size_t children = bench.layer->children()->count();
    ball->ballRemove();
    EXPECT_FALSE(ball->isSelected());
    EXPECT_EQ(loop->pendingCount(ball.get()), 0u);
    // Ball, overlay, shadow and glow go; the two removal effects come.
    EXPECT_EQ(bench.layer->children()->count(), children - 4 + 2);
    EXPECT_EQ(sprite->parent(), nullptr);
    // A second removal changes nothing: the layer still holds children − 2.
    ball->ballRemove();
    EXPECT_EQ(bench.layer->children()->count(), children - 2);
    ball->selected(); // a removed ball cannot be selected again
    EXPECT_FALSE(ball->isSelected());
}

// Font size and colour set before onClickImage shape the label; settings made afterwards leave it
// as built. The pressed image is tinted (red 150 where the label had 200), and activate() calls
// the handler once.
TEST(Buttons, ButtonKeepsItsBuildAndTintsWhilePressed) {
    ViewBench bench("phone");
    int pressed = 0;
    auto button = Button::node();
    button->setFontSize(36);
    button->setColor({200, 230, 240});
    button->onClickImage("button.png", "OK", [&](CCObject*) { ++pressed; });
    button->setFontSize(10);
    button->setColor({1, 2, 3});
    ASSERT_NE(button->label(), nullptr);
    EXPECT_EQ(button->label()->fontSize(), 36);
    EXPECT_EQ(button->label()->color().r, 200);
    auto* selected = dynamic_cast<CCSprite*>(button->item()->selectedImage());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->color().r, 150);
    button->item()->activate();
    EXPECT_EQ(pressed, 1);

    // With empty text the label exists but holds no string.
    auto thumbnail = Button::node();
    thumbnail->onClickFileImage("blackColor.png", "", nullptr);
    EXPECT_FALSE(thumbnail->label()->string().has_value());

    // Arrow 3 is drawn turned 180°. Theme 2 uses "arrowc.png" and the others "arrow.png";
    // selecting hides the normal image and unselecting hides the pressed one.
    for (int theme : {0, 2}) {
        CheckerPlayerType::sharedCheckerPlayeType()->setBoard(theme);
        auto arrow = ArrowButton::arrow(3);
        EXPECT_FLOAT_EQ(arrow->normalImage()->rotation(), 180);
        EXPECT_EQ(arrow->selectedImage()->opacity(), 0);
        auto* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(
            theme == 2 ? "arrowc.png" : "arrow.png");
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(arrow->normalImage()->isFrameDisplayed(frame));
        arrow->selected();
        EXPECT_TRUE(arrow->pressed());
        EXPECT_EQ(arrow->normalImage()->opacity(), 0);
        arrow->unselected();
        EXPECT_EQ(arrow->selectedImage()->opacity(), 0);
    }
}

// What the player reads off an arrow: the white glyph's farthest point from
// the button's centre, its tip, lies in the arrow's direction (clockwise from
// east on screen), for every arrow and theme, as the small phone draws it.
TEST(Buttons, EachArrowsTipPointsItsWayOnScreen) {
    // Each arrow is drawn alone at (160, 240) in points. The white pixel farthest from that centre
    // is taken as the tip, and its angle must lie within 12° of n × 60°.
    for (int theme : {0, 1, 2}) {
        ViewBench bench("small-phone", theme);
        const platform::PixelSize size = bench.engine.backend->drawableSize();
        const double scale = bench.engine.director->contentScaleFactor();
        for (int n = 0; n < 6; ++n) {
            SCOPED_TRACE("theme " + std::to_string(theme) + " arrow " + std::to_string(n));
            auto arrow = ArrowButton::arrow(n);
            arrow->button()->setPosition(ccp(160, 240));
            bench.layer->addChild(arrow->button());
            bench.engine.director->drawScene();
            const std::vector<std::uint8_t> picture = bench.engine.backend->readPixels(); // rows from the top
            // Removed straight after the read, so the next picture holds only the next arrow.
            bench.layer->removeChild(arrow->button(), true);
            // The centre in pixels: points times the content scale, with y flipped because pixel
            // rows count from the top while scene y counts up.
            const double cx = 160 * scale, cy = size.height - 240 * scale;
            double farthest = 0, angle = 0;
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    const std::uint8_t* p = &picture[(std::size_t(y) * size.width + x) * 4];
                    // Only near-white pixels (every channel at least 240) count as the glyph.
                    if (p[0] < 240 || p[1] < 240 || p[2] < 240) continue;
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    if (std::hypot(dx, dy) > farthest)
                        farthest = std::hypot(dx, dy), angle = std::atan2(dy, dx);
                }
            // Guards against an empty picture, where the angle would stay 0 and arrow 0 would pass
            // by chance.
            ASSERT_GT(farthest, 5 * scale) << "no glyph drawn";
            // Rows run downward, so a clockwise angle is a positive atan2.
            const double expected = n * 60 * M_PI / 180;
            // remainder folds the difference into ±π, so for arrow 3 a tip at −179° gives −359°
            // and folds to 1°, inside the tolerance.
            EXPECT_NEAR(std::remainder(angle - expected, 2 * M_PI), 0, 12 * M_PI / 180)
                << "tip at " << angle * 180 / M_PI << " degrees";
        }
    }
}

} // namespace
