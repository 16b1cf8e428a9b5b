// What each Capture Mode layout shows near the screen's edges: the score and
// turn labels in every language, with the widest score a game can reach, the
// next-player button once it has slid in, and the small phone's select button
// in and out of view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenu.h"
#include "tests/game/screens/CaptureDriver.h"

namespace {

using startest::CaptureDriver;
using startest::CaptureGame;

constexpr const char* kDevices[] = {"tablet",      "tablet-1x", "long-tablet",
                                    "small-phone", "phone",     "tall-phone"};

std::string text(CCLabelTTF* label) {
    return label->string().value_or("");
}

// The label's box (its texture, which holds all of its ink) lies inside the
// window.
void expectInside(CCLabelTTF* label, CGSize win, const std::string& what) {
    const CGRect box = label->boundingBox();
    EXPECT_GE(box.origin.x, 0) << what;
    EXPECT_LE(box.origin.x + box.size.width, win.width) << what;
    EXPECT_GE(box.origin.y, 0) << what;
    EXPECT_LE(box.origin.y + box.size.height, win.height) << what;
}

// A score label's text with another score: the same name and separator.
std::string withScore(const std::string& shown, int score) {
    const std::size_t separator = shown.rfind(" : ");
    if (separator == std::string::npos) return shown + " (no separator)";
    return shown.substr(0, separator + 3) + std::to_string(score);
}

TEST(CaptureLayout, ScoresAndTurnsFitTheScreenOnEveryLayoutInEveryLanguage) {
    // A seat scores at most every ball of the game.
    constexpr int kWidestScore = 60;
    for (const char* device : kDevices)
        for (int language = 0; language < 3; ++language)
            // The computer first (its turn shows), then six people (every
            // place of a score).
            for (const std::vector<int>& seats :
                 {std::vector<int>{2, 1}, std::vector<int>{1, 1, 1, 1, 1, 1}}) {
                const std::string where = std::string(device) + ", language " + std::to_string(language) +
                                          ", " + std::to_string(seats.size()) + " seats: ";
                CaptureGame game(
                    {.device = device, .seats = seats, .language = language, .framesPerSecond = 10});
                game.runFor(1.6);
                CaptureScene* scene = game.layer();
                ASSERT_NE(scene, nullptr) << where;
                const CGSize win = CCDirector::sharedDirector()->winSize();
                expectInside(scene->currentPlayerLabel(), win, where + text(scene->currentPlayerLabel()));
                for (int seat = 0; seat < scene->totalNumberofPlayer(); ++seat) {
                    CCLabelTTF* label = scene->scoreLabel(seat);
                    EXPECT_EQ(text(label), withScore(text(label), 0))
                        << where << "one colon, before the score";
                    label->setString(withScore(text(label), kWidestScore));
                    expectInside(label, win, where + text(label));
                }
            }
}

TEST(CaptureLayout, AScoreKeepsItsFormAfterTheFirstCaptureOnEveryLayout) {
    for (const char* device : {"tablet", "phone", "small-phone"})
        for (int language = 0; language < 3; ++language) {
            SCOPED_TRACE(std::string(device) + ", language " + std::to_string(language));
            // The deal leaves the centre empty: the computer opens with a capture.
            CaptureGame game(
                {.device = device, .seats = {2, 1}, .language = language, .seed = 3, .framesPerSecond = 10});
            CaptureScene* scene = game.layer();
            const std::string before = text(scene->scoreLabel(0));
            ASSERT_TRUE(game.runCheckingUntil([&] { return scene->playerScore(0) > 0; }, 10));
            EXPECT_EQ(text(scene->scoreLabel(0)), withScore(before, scene->playerScore(0)));
            const char* computer[] = {"Computer : 0", "電腦 : 0", "电脑 : 0"};
            EXPECT_EQ(before, computer[language]);
        }
}

// Drawn alone on the cleared screen, the button slid in shows no pixel on
// the screen's outermost rows and columns: nothing of it is cut off.
TEST(CaptureLayout, TheNextPlayerButtonSlidInIsWholeOnTheScreen) {
    for (const char* device : kDevices)
        for (int language : {0, 1}) {
            SCOPED_TRACE(std::string(device) + ", language " + std::to_string(language));
            CaptureGame game({.device = device,
                              .seats = {1, 2},
                              .language = language,
                              .retina = std::string(device).find("phone") != std::string::npos});
            CaptureDriver driver(game);
            game.runFor(1.6);
            driver.choose("9-7-7");
            driver.choose("9-9-9");
            game.runFor(0.6);
            CaptureScene* scene = game.layer();
            ASSERT_EQ(scene->currentTouchStage(), 2) << "a capture, with the button slid in";
            for (std::size_t i = 0; i < scene->children()->count(); ++i) {
                auto* child = dynamic_cast<CCNode*>(scene->children()->objectAtIndex(i));
                if (child != scene->completedLayer()) child->setVisible(false);
            }
            game.runFor(game.frame);
            const std::vector<std::uint8_t> pixels = game.engine.backend->readPixels();
            const auto size = game.engine.backend->drawableSize();
            const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
            ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 4);
            int drawn = 0, onEdge = 0;
            std::string first;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                    if (p[0] + p[1] + p[2] < 24) continue;
                    ++drawn;
                    if (x != 0 && y != 0 && x != width - 1 && y != height - 1) continue;
                    if (onEdge++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") of " +
                                std::to_string(width) + " x " + std::to_string(height);
                }
            EXPECT_GT(drawn, 0) << "the button is drawn";
            EXPECT_EQ(onEdge, 0) << "pixels of the button on the screen's edge, the first at " << first;
        }
}

// The select button parks beside the 320-point window while no human plays:
// none of its picture may show at the right edge then, and all of it shows
// once it has slid in.
TEST(CaptureLayout, TheSelectButtonIsWhollyOutOfViewWhileHiddenAndWhollyInViewWhileShown) {
    for (int language = 0; language < 3; ++language)
        for (const bool retina : {false, true}) {
            SCOPED_TRACE("language " + std::to_string(language) + (retina ? ", retina" : ""));
            CaptureGame game(
                {.device = "small-phone", .seats = {1, 2}, .language = language, .retina = retina});
            auto* scene = dynamic_cast<CheckersSceneiPhone*>(game.layer());
            ASSERT_NE(scene, nullptr);
            const CGSize win = CCDirector::sharedDirector()->winSize();
            auto* item = dynamic_cast<CCNode*>(scene->selectMenu()->children()->objectAtIndex(0));
            ASSERT_NE(item, nullptr);
            auto box = [&] {
                const CGSize size = item->contentSize();
                return CGRectApplyAffineTransform(CGRectMake(0, 0, size.width, size.height),
                                                  item->nodeToWorldTransform());
            };
            EXPECT_GE(CGRectGetMinX(box()), win.width) << "before the first turn";
            game.runFor(1.9); // the human's turn, the button slid in
            ASSERT_TRUE(scene->buttonLayerisShow());
            EXPECT_GE(CGRectGetMinX(box()), 0);
            EXPECT_LE(CGRectGetMaxX(box()), win.width);
            EXPECT_GE(CGRectGetMinY(box()), 0);
            game.tapAt(CGPointMake(290, win.height - 100)); // the pause panel hides it
            ASSERT_TRUE(scene->isPause());
            game.runFor(0.3);
            EXPECT_FALSE(scene->buttonLayerisShow());
            EXPECT_GE(CGRectGetMinX(box()), win.width) << "under the pause panel";
        }
}

} // namespace
