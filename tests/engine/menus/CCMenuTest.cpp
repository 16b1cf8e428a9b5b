// Menus in a running director: touches scripted on the headless backend are
// claimed only on items, followed over them, swallowed before the layers
// beneath, and end in one activation of the item under the finger.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/CCTouchDispatcher.h"
#include "engine/director/CCDirector.h"
#include "engine/menus/CCMenu.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

using Log = std::vector<std::string>;
using platform::TouchPhase;

// A one-by-one layer at priority 0 (the playing scene's) that claims and
// notes every touch reaching it.
class GroundLayer : public CCLayer {
public:
    CC_CONSTRUCTOR(GroundLayer, node)
    bool init() override {
        if (!CCLayer::init()) return false;
        setTouchMode(CCTouchModeOneByOne);
        setTouchEnabled(true);
        return true;
    }
    bool ccTouchBegan(CCTouch* touch, const CCTouchEvent&) override {
        log.push_back("ground began " + std::to_string(touch->touchId()));
        return true;
    }
    Log log;
};

class MenuTouchTest : public ::testing::Test {
protected:
    MenuTouchTest() {
        win = engine.director->winSize();
        scene->addChild(ground.get());
    }

    // An enabled 100 x 40 item centred at `at` in the menu, noting its activations.
    RefPtr<CCMenuItem> makeItem(const std::string& name, CGPoint at) {
        auto item =
            CCMenuItem::itemWithBlock([this, name](CCObject*) { log.push_back(name + " activated"); });
        item->setContentSize(CGSizeMake(100, 40));
        item->setPosition(at);
        return item;
    }

    void start() {
        scene->addChild(menu.get());
        engine.director->runWithScene(scene.get());
        engine.director->startAnimation();
        engine.loop.runUntil(clock);
    }

    // A touch phase at a point given relative to the menu's origin (the
    // window's centre), in GL points; delivered at once.
    void touch(TouchPhase phase, int finger, CGPoint menuPoint) {
        clock += 0.05;
        const CGPoint gl = ccp(menu->position().x + menuPoint.x, menu->position().y + menuPoint.y);
        engine.backend->scriptTouch(clock, phase, finger, {gl.x, win.height - gl.y});
        engine.loop.runUntil(clock);
    }

    startest::HeadlessDirector engine;
    CGSize win;
    Log log;
    double clock = 0.1;
    RefPtr<CCScene> scene = CCScene::node();
    RefPtr<GroundLayer> ground = GroundLayer::node();
    RefPtr<CCMenuItem> a = makeItem("a", ccp(0, 0));
    RefPtr<CCMenuItem> b = makeItem("b", ccp(0, 100));
    RefPtr<CCMenu> menu = CCMenu::menuWithItems({a.get(), b.get()});
};

TEST_F(MenuTouchTest, InitialisationRegistersAtHighPriorityAndCentres) {
    EXPECT_EQ(menu->touchPriority(), kCCMenuHandlerPriority);
    EXPECT_EQ(menu->touchMode(), CCTouchModeOneByOne);
    EXPECT_TRUE(menu->isTouchEnabled());
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_EQ(menu->zOrder(), 0);
    EXPECT_EQ(a->zOrder(), 0);
    EXPECT_EQ(b->zOrder(), 1);
    EXPECT_EQ(menu->position().x, win.width * 0.5);
    EXPECT_EQ(menu->position().y, win.height * 0.5);

    // With the status bar shown, the menu sits lower by half its height.
    engine.backend->setStatusBarHidden(false);
    const double bar = engine.backend->statusBarHeight();
    ASSERT_GT(bar, 0);
    auto lower = CCMenu::node();
    EXPECT_EQ(lower->position().y, (win.height - bar) * 0.5);
    engine.backend->setStatusBarHidden(true);
}

TEST_F(MenuTouchTest, PressSlideOffAndBackActivatesOnceOnLift) {
    start();
    touch(TouchPhase::Began, 1, ccp(10, 5));
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(menu->state(), CCMenuStateTracking);

    touch(TouchPhase::Moved, 1, ccp(10, 60)); // between the items
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(menu->selectedItem(), nullptr);
    touch(TouchPhase::Moved, 1, ccp(-40, -15));
    EXPECT_TRUE(a->isSelected());
    touch(TouchPhase::Ended, 1, ccp(-40, -15));
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(menu->state(), CCMenuStateIdle);
    EXPECT_EQ(log, Log{"a activated"});

    // Sliding onto another item activates that one; lifting off every item
    // activates nothing.
    log.clear();
    touch(TouchPhase::Began, 2, ccp(0, 0));
    touch(TouchPhase::Moved, 2, ccp(0, 100));
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    touch(TouchPhase::Ended, 2, ccp(0, 100));
    touch(TouchPhase::Began, 3, ccp(0, 100));
    touch(TouchPhase::Moved, 3, ccp(200, 200));
    touch(TouchPhase::Ended, 3, ccp(200, 200));
    EXPECT_EQ(log, Log{"b activated"});
    EXPECT_TRUE(ground->log.empty()) << "claimed touches are swallowed";
}

TEST_F(MenuTouchTest, EdgesOfTheActiveAreaAndTouchesOutsideGoToLowerHandlers) {
    start();
    // The active area holds its left and bottom edges, not its right and top ones.
    touch(TouchPhase::Began, 1, ccp(50, 0)); // right edge of a
    touch(TouchPhase::Ended, 1, ccp(50, 0));
    touch(TouchPhase::Began, 2, ccp(-50, -20)); // bottom left corner of a
    touch(TouchPhase::Ended, 2, ccp(-50, -20));
    EXPECT_EQ(log, Log{"a activated"});
    EXPECT_EQ(ground->log, Log{"ground began 1"});
}

TEST_F(MenuTouchTest, DisabledAndInvisibleItemsAreSkippedForTheOnesBeneath) {
    // c lies over a and was added later, so a answers first while it may.
    auto c = makeItem("c", ccp(0, 0));
    menu->addChild(c.get(), 5);
    start();
    struct Case {
        bool aEnabled, aVisible;
        const char* expected;
    };
    for (const Case& k : {Case{true, true, "a activated"}, Case{false, true, "c activated"},
                          Case{true, false, "c activated"}}) {
        a->setIsEnabled(k.aEnabled);
        a->setVisible(k.aVisible);
        log.clear();
        touch(TouchPhase::Began, 1, ccp(0, 0));
        touch(TouchPhase::Ended, 1, ccp(0, 0));
        EXPECT_EQ(log, Log{k.expected}) << k.aEnabled << k.aVisible;
    }
    a->setVisible(true);

    // A disabled item never activates, even when it was selected.
    a->setIsEnabled(true);
    log.clear();
    touch(TouchPhase::Began, 1, ccp(0, 0));
    a->setIsEnabled(false);
    touch(TouchPhase::Ended, 1, ccp(0, 0));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(ground->log.empty());
}

TEST_F(MenuTouchTest, DisabledOrHiddenMenuClaimsNothingButFinishesItsTouch) {
    start();
    menu->setEnabled(false);
    touch(TouchPhase::Began, 1, ccp(0, 0));
    touch(TouchPhase::Ended, 1, ccp(0, 0));
    menu->setEnabled(true);
    scene->setVisible(false); // an invisible ancestor
    touch(TouchPhase::Began, 2, ccp(0, 0));
    touch(TouchPhase::Ended, 2, ccp(0, 0));
    scene->setVisible(true);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ground->log, (Log{"ground began 1", "ground began 2"}));

    // Disabling the menu during a touch does not end that touch.
    touch(TouchPhase::Began, 3, ccp(0, 0));
    menu->setEnabled(false);
    touch(TouchPhase::Ended, 3, ccp(0, 0));
    EXPECT_EQ(log, Log{"a activated"});
}

TEST_F(MenuTouchTest, SecondFingerIsRefusedWhileOneIsTracked) {
    start();
    touch(TouchPhase::Began, 1, ccp(0, 0));
    touch(TouchPhase::Began, 2, ccp(0, 100));
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(ground->log, Log{"ground began 2"});
    touch(TouchPhase::Ended, 2, ccp(0, 100));
    touch(TouchPhase::Ended, 1, ccp(0, 0));
    EXPECT_EQ(log, Log{"a activated"});
}

TEST_F(MenuTouchTest, CancelledTouchAndLeavingTheStageUnselectWithoutActivating) {
    start();
    touch(TouchPhase::Began, 1, ccp(0, 0));
    touch(TouchPhase::Cancelled, 1, ccp(0, 0));
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(menu->state(), CCMenuStateIdle);

    touch(TouchPhase::Began, 2, ccp(0, 0));
    menu->removeFromParent();
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(menu->state(), CCMenuStateIdle);
    EXPECT_EQ(menu->selectedItem(), nullptr);
    touch(TouchPhase::Ended, 2, ccp(0, 0));
    EXPECT_TRUE(log.empty());
}

TEST_F(MenuTouchTest, ItemsMayTakeTheirMenuAwayFromTheirOwnCallbacks) {
    start();
    // The callback drops the last references to the menu and its items.
    a->setBlock([this](CCObject*) {
        log.push_back("a gone");
        RefPtr<CCMenu> last = std::move(menu);
        a = nullptr;
        b = nullptr;
        last->removeFromParent();
    });
    touch(TouchPhase::Began, 1, ccp(0, 0));
    touch(TouchPhase::Ended, 1, ccp(0, 0));
    EXPECT_EQ(log, Log{"a gone"});

    // An item removed under the finger is held until the touch is over.
    menu = CCMenu::menuWithItems({makeItem("d", ccp(0, 0)).get()});
    scene->addChild(menu.get());
    touch(TouchPhase::Began, 2, ccp(0, 0));
    menu->removeAllChildren();
    touch(TouchPhase::Moved, 2, ccp(0, 100));
    touch(TouchPhase::Ended, 2, ccp(0, 100));
    EXPECT_EQ(log, Log{"a gone"});
}

TEST_F(MenuTouchTest, HandlerPriorityReordersTheMenuAmongHandlers) {
    start();
    menu->setHandlerPriority(10); // below the ground layer now
    engine.loop.runUntil(clock += 0.05);
    touch(TouchPhase::Began, 1, ccp(0, 0));
    touch(TouchPhase::Ended, 1, ccp(0, 0));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ground->log, Log{"ground began 1"});
}

} // namespace
