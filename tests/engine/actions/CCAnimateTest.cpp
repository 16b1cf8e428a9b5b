// Frame animations: split times, frames shown per update across loops,
// restoring the start frame, announcements of frames with user info, reverse
// and copies, the animation cache and its two list formats.

#include "engine/actions/CCAnimate.h"

#include <gtest/gtest.h>

#include <any>

#include "engine/actions/CCActionManager.h"
#include "engine/actions/CCAnimationCache.h"
#include "engine/core/CCScheduler.h"
#include "engine/core/ccEngineContext.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCSpriteFrame.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ccLog.h"
#include "platform/plist/PropertyList.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using platform::plist::Dictionary;

// Frame i is the 10-point square at x = 10 i, so a sprite's rectangle says
// which frame it shows.
class Animate : public spritetest::SpriteGLTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, so its texture support exists before rawTexture is
        // used.
        SpriteGLTest::SetUp();
        // The managers the director would run, before any node takes them.
        scheduler->scheduleUpdateForTarget(actionManager.get(), CCSchedulerSystemPriority, false);
        engine::context().scheduler = scheduler.get();
        engine::context().actionManager = actionManager.get();
        // The sprite starts on the rectangle at x = 100, so shown() reads 10 until an animation
        // changes it; this is the start frame that restoring brings back.
        sprite = CCSprite::spriteWithTexture(rawTexture(128, 16).get(), CGRectMake(100, 0, 10, 10));
        for (int i = 0; i < 6; ++i)
            spriteFrames.push_back(
                CCSpriteFrame::frameWithTexture(sprite->texture(), CGRectMake(10 * i, 0, 10, 10)));
        // Cached animations live across tests, so each test starts with an empty cache.
        CCAnimationCache::purgeSharedAnimationCache();
    }
    void TearDown() override {
        // Actions are removed before unscheduling, so no frame can step them afterwards.
        actionManager->removeAllActions();
        scheduler->unscheduleAll();
        CCAnimationCache::purgeSharedAnimationCache();
        SpriteGLTest::TearDown();
    }

    void frames(int n, double dt) {
        // Each scheduler update steps the action manager scheduled in SetUp.
        for (int i = 0; i < n; ++i)
            scheduler->update(dt);
    }

    // The frame index is x / 10, or 10 for the start rectangle.
    int shown() const { return static_cast<int>(sprite->textureRect().origin.x / 10); }

    // Frames 0.. with these delay units.
    RefPtr<CCAnimation> animation(std::vector<float> units, float delayPerUnit, std::uint64_t loops = 1) {
        // held keeps the new frames alive until animationWithAnimationFrames has taken them;
        // frames holds the raw pointers it is given.
        std::vector<RefPtr<CCAnimationFrame>> held;
        std::vector<CCAnimationFrame*> frames;
        for (std::size_t i = 0; i < units.size(); ++i) {
            held.push_back(CCAnimationFrame::frameWithSpriteFrame(spriteFrames[i].get(), units[i], {}));
            frames.push_back(held.back().get());
        }
        return CCAnimation::animationWithAnimationFrames(frames, delayPerUnit, loops);
    }

    RefPtr<CCScheduler> scheduler = makeInit<CCScheduler>(&CCScheduler::init);
    RefPtr<CCActionManager> actionManager = makeInit<CCActionManager>(&CCActionManager::init);
    RefPtr<CCSprite> sprite;
    std::vector<RefPtr<CCSpriteFrame>> spriteFrames;
};

TEST_F(Animate, SplitTimesAndDuration) {
    auto a = animation({1, 1, 2, 1}, 0.1f);
    // (1 + 1 + 2 + 1) units × 0.1 = 0.5.
    EXPECT_FLOAT_EQ(a->duration(), 0.5f);
    auto animate = CCAnimate::actionWithAnimation(a.get());
    EXPECT_NEAR(animate->duration(), 0.5, 1e-6);
    ASSERT_EQ(animate->splitTimes().size(), 4u);
    // Each frame's start as a fraction of a loop: 0/5, 1/5, 2/5 and 4/5 of the 5 units.
    const float expected[] = {0, 0.2f, 0.4f, 0.8f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(animate->splitTimes()[i], expected[i], 1e-6) << i;

    // No time at all: every frame starts at once, nothing divides by zero.
    auto still = CCAnimate::actionWithAnimation(animation({0, 0}, 0).get());
    EXPECT_EQ(still->splitTimes(), (std::vector<float>{0, 0}));
    // No animation, no action.
    EXPECT_EQ(CCAnimate::actionWithAnimation(nullptr), nullptr);
}

TEST_F(Animate, UpdatesShowTheFramesTheirProgressReached) {
    // Splits 0, 0.2, 0.4, 0.8 in each loop.
    const struct {
        const char* what;
        std::uint64_t loops;
        std::vector<double> steps;
        std::vector<int> shownAfter;
    } cases[] = {
        {"one loop", 1, {0, 0.1, 0.45, 0.79, 1}, {0, 0, 2, 2, 3}},
        {"frames skipped in one update are all shown", 1, {0, 0.9}, {0, 3}},
        {"the end shows every frame left", 1, {0, 1}, {0, 3}},
        {"second loop starts over", 2, {0.3, 0.55, 0.6, 0.95}, {2, 0, 1, 3}},
        // 2.7 loops in: only the second begins, at 0.7 of a loop.
        {"at most one new loop per update", 3, {0.05, 0.9, 1}, {0, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto animate = CCAnimate::actionWithAnimation(animation({1, 1, 2, 1}, 0.25f, c.loops).get());
        animate->startWithTarget(sprite.get());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // update is fed the progress of the whole action directly, skipping step and its
            // clock.
            animate->update(c.steps[i]);
            EXPECT_EQ(shown(), c.shownAfter[i]) << "after t = " << c.steps[i];
        }
    }
    // The second loop begins at 0.6 of a two-loop animation: 0.2 of the loop.
    auto twice = CCAnimate::actionWithAnimation(animation({1, 1, 2, 1}, 0.25f, 2).get());
    twice->startWithTarget(sprite.get());
    // 0.45 is 0.9 of loop one, showing frame 3.
    twice->update(0.45);
    // 1.2 loops in: one loop done, frame 1 shown, frame 2 next.
    twice->update(0.6);
    EXPECT_EQ(twice->executedLoops(), 1u);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(twice->nextFrame(), 2);
}

TEST_F(Animate, TheStartFrameComesBackOnlyWhenTheActionFinishes) {
    // Two frames of 0.5 s: 1 s in all.
    auto a = animation({1, 1}, 0.5f);
    a->setRestoreOriginalFrame(true);
    sprite->onEnter();
    sprite->runAction(CCAnimate::actionWithAnimation(a.get()).get());
    // 40 × 0.05 s = 2 s, past the 1 s end, so the action is done and stopped and the start frame
    // at x = 100 is back.
    frames(40, 0.05); // 2 s: done and stopped
    EXPECT_EQ(shown(), 10);

    sprite->runAction(CCAnimate::actionWithAnimation(a.get()).get());
    // After the first tick only starts the clock, 0.15 s has passed, which is under 0.5, so frame
    // 0 shows.
    frames(4, 0.05);
    EXPECT_EQ(shown(), 0);
    sprite->stopAllActions(); // removed, not stopped: the frame stays
    EXPECT_EQ(shown(), 0);

    // Started on something that is not a sprite: it runs, shows nothing and
    // has nothing to give back.
    auto node = CCNode::node();
    auto animate = CCAnimate::actionWithAnimation(a.get());
    // The target is a plain node, not a sprite.
    animate->startWithTarget(node.get());
    animate->update(1);
    animate->stop();
    sprite->onExit();
}

TEST_F(Animate, FramesWithUserInfoAreAnnouncedEachTimeTheyShow) {
    Dictionary info;
    info.set("sound", platform::plist::Value("step"));
    auto with = CCAnimationFrame::frameWithSpriteFrame(spriteFrames[1].get(), 1, info);
    auto without = CCAnimationFrame::frameWithSpriteFrame(spriteFrames[0].get(), 1, {});
    // Three loops of two frames, where only the second carries user info.
    auto a = CCAnimation::animationWithAnimationFrames({without.get(), with.get()}, 0.1f, 3);
    std::vector<std::string> heard;
    const int token = 0;
    // The token's address is the observer's key, used again to remove it.
    platform::NotificationCenter::defaultCenter().addObserver(
        &token, CCAnimationFrameDisplayedNotification, nullptr, [&](const platform::Notification& n) {
            EXPECT_EQ(n.object, sprite.get());
            heard.push_back(std::any_cast<Dictionary>(n.userInfo).string("sound")->c_str());
        });
    auto animate = CCAnimate::actionWithAnimation(a.get());
    animate->startWithTarget(sprite.get());
    // Progress goes up in twelfths; min keeps the last value at 1 despite rounding.
    for (double t = 0; t <= 1.0001; t += 1.0 / 12)
        animate->update(std::min(t, 1.0));
    platform::NotificationCenter::defaultCenter().removeObserver(&token);
    // One announcement per loop, each for the frame with info; the frame without info is never
    // announced.
    EXPECT_EQ(heard, (std::vector<std::string>{"step", "step", "step"}));
}

TEST_F(Animate, ReverseAndCopiesLeaveTheAnimationAlone) {
    // Units 1, 2, 3 at 0.1 s each, two loops, restoring the start frame.
    auto a = animation({1, 2, 3}, 0.1f, 2);
    a->setRestoreOriginalFrame(true);
    auto reversed = static_pointer_cast<CCAnimate>(CCAnimate::actionWithAnimation(a.get())->reverse());
    const auto& frames = reversed->animation()->frames();
    ASSERT_EQ(frames.size(), 3u);
    // The reversed list starts with the old last frame: 3 units, at x = 20.
    EXPECT_EQ(frames[0]->delayUnits(), 3);
    EXPECT_EQ(frames[0]->spriteFrame()->rect().origin.x, 20);
    EXPECT_NE(frames[0]->spriteFrame(), spriteFrames[2].get()); // a copy
    EXPECT_EQ(reversed->animation()->loops(), 2u);
    EXPECT_TRUE(reversed->animation()->restoreOriginalFrame());

    // The false here turns off restoring on the action's own animation.
    auto timed = CCAnimate::actionWithDuration(3.0, a.get(), false);
    EXPECT_FLOAT_EQ(timed->animation()->delayPerUnit(), 1.0f);
    EXPECT_FALSE(timed->animation()->restoreOriginalFrame());
    EXPECT_FLOAT_EQ(a->delayPerUnit(), 0.1f); // the caller's animation is untouched
    EXPECT_TRUE(a->restoreOriginalFrame());

    auto copied = static_pointer_cast<CCAnimate>(timed->copy());
    // The copy gets its own animation but keeps the same frame objects.
    EXPECT_NE(copied->animation(), timed->animation());
    EXPECT_EQ(copied->animation()->frames()[0], timed->animation()->frames()[0]); // same frame objects

    auto built = CCAnimation::animation();
    built->addSpriteFrame(spriteFrames[0].get());
    built->addSpriteFrameWithTexture(sprite->texture(), CGRectMake(0, 0, 4, 4));
    // Each added sprite frame counts one delay unit, and the default is one loop.
    EXPECT_EQ(built->totalDelayUnits(), 2);
    EXPECT_EQ(built->loops(), 1u);
}

TEST_F(Animate, CacheReadsBothListFormats) {
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    // The cache resolves frame names through these two registered frames.
    frames->addSpriteFrame(spriteFrames[1].get(), "a.png");
    frames->addSpriteFrame(spriteFrames[2].get(), "b.png");
    const auto list = [](const std::string& body) {
        // Wraps a body in a plist dictionary, parses it and returns that dictionary.
        return *platform::plist::parse("<plist><dict>" + body + "</dict></plist>")->dictionary();
    };
    const char* formatOne =
        "<key>animations</key><dict>"
        "<key>walk</key><dict><key>frames</key><array><string>a.png</string>"
        "<string>missing.png</string><string>b.png</string></array>"
        "<key>delay</key><real>0.2</real></dict>"
        "<key>ghost</key><dict><key>frames</key><array><string>none.png</string></array></dict>"
        "<key>broken</key><dict/></dict>";
    const char* formatTwo =
        "<key>animations</key><dict>"
        "<key>jump</key><dict><key>frames</key><array>"
        "<dict><key>spriteframe</key><string>b.png</string><key>delayUnits</key><real>2</real>"
        "<key>notification</key><dict><key>k</key><string>v</string></dict></dict>"
        "<dict><key>spriteframe</key><string>none.png</string></dict></array>"
        "<key>delayPerUnit</key><real>0.5</real><key>loops</key><integer>4</integer>"
        "<key>restoreOriginalFrame</key><true/></dict>"
        "<key>ghost</key><dict><key>frames</key><array/></dict></dict>"
        "<key>properties</key><dict><key>format</key><integer>2</integer>"
        "<key>spritesheets</key><array><string>/etc/passwd</string>"
        "<string>../up.plist</string></array></dict>";

    CCLogCapture log;
    CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
    cache->addAnimationsWithDictionary(list(formatOne));
    CCAnimation* walk = cache->animationByName("walk");
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->frames().size(), 2u);
    EXPECT_EQ(walk->frames()[1]->spriteFrame(), spriteFrames[2].get());
    EXPECT_FLOAT_EQ(walk->delayPerUnit(), 0.2f);
    EXPECT_EQ(cache->animationByName("ghost"), nullptr); // format 1: no frame found, no animation
    EXPECT_EQ(cache->animationByName("broken"), nullptr);

    cache->addAnimationsWithDictionary(list(formatTwo));
    CCAnimation* jump = cache->animationByName("jump");
    ASSERT_NE(jump, nullptr);
    ASSERT_EQ(jump->frames().size(), 1u);
    EXPECT_EQ(jump->frames()[0]->delayUnits(), 2);
    EXPECT_EQ(*jump->frames()[0]->userInfo()->string("k"), "v");
    EXPECT_EQ(jump->loops(), 4u);
    EXPECT_TRUE(jump->restoreOriginalFrame());
    ASSERT_NE(cache->animationByName("ghost"), nullptr); // format 2: added even without frames
    EXPECT_TRUE(cache->animationByName("ghost")->frames().empty());
    EXPECT_EQ(log.count(CCLogItem::ANIMATION_LIST_FAILED), 2u); // the two sheet names

    // "properties" without "format" reads nothing; neither does an unknown format.
    cache->removeAnimationByName("walk");
    // The dictionary with properties but no format and the missing file together raise the failure
    // count from 2 to 4.
    cache->addAnimationsWithDictionary(list(std::string(formatOne) + "<key>properties</key><dict/>"));
    EXPECT_EQ(cache->animationByName("walk"), nullptr);
    cache->addAnimationsWithFile("none.plist");
    EXPECT_EQ(log.count(CCLogItem::ANIMATION_LIST_FAILED), 4u);

    sprite->setDisplayFrameWithAnimationName("jump", 0);
    // Frame 0 of jump is b.png, which is spriteFrames[2].
    EXPECT_EQ(shown(), 2);
    sprite->setDisplayFrameWithAnimationName("jump", 7); // no such frame: nothing changes
    sprite->setDisplayFrameWithAnimationName("none", 0);
    EXPECT_EQ(shown(), 2);
    // After walk was removed, only jump and ghost are left, and the count phrase holds the last
    // "num" in the text.
    EXPECT_EQ(cache->description().find("num of animations =  2"), cache->description().rfind("num"));
}

} // namespace
