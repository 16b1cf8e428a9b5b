// Layers: touches and the accelerometer only while in the running scene,
// colour layers' corners and colours, gradients, and the multiplex.

#include "engine/nodes/CCLayer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/CCTouchDispatcher.h"
#include "engine/director/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

// Notes every touch it is handed, under its name.
class TouchLayer : public CCLayer {
public:
    CC_CONSTRUCTOR(TouchLayer, node)
    void ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent&) override {
        // Logs the name, "*" and the touch count, so "a*1" in the expectations means the
        // all-at-once path handed this layer one touch.
        log->push_back(name + "*" + std::to_string(touches.size()));
        // The hook lets a test act from inside a dispatch, while the dispatcher is still walking
        // its handlers.
        if (onTouch) onTouch(this);
    }
    bool ccTouchBegan(CCTouch* touch, const CCTouchEvent& event) override {
        // Logs name plus "1" for the one-by-one path, then returns the base's answer. The tests
        // show that a claimed, swallowed touch reaches no other layer.
        log->push_back(name + "1");
        return CCLayer::ccTouchBegan(touch, event);
    }
    void accelerometer(CCAccelerometer*, const CCAcceleration& a) override {
        // Truncating x to an int keeps the log exact, so an acceleration of {3, …} logs "a x=3".
        log->push_back(name + " x=" + std::to_string(static_cast<int>(a.x)));
    }

    std::string name;
    // Points at the fixture's single log. Every layer made by layer() appends to it, so the
    // entries show the order in which the dispatcher reached the layers.
    std::vector<std::string>* log = nullptr;
    // Empty by default. Only the priority-change test sets it.
    std::function<void(TouchLayer*)> onTouch;
};

class Layers : public spritetest::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        director = CCDirector::sharedDirector();
        dispatcher = director->touchDispatcher();
        ASSERT_NE(dispatcher, nullptr);
        // Set before any layer is made, because layers take their content size from it, as
        // LayersAreWindowSized shows with 320 × 480 and with zero.
        engine::context().winSize = CGSizeMake(320, 480);
        scene = CCScene::node();
        // What the director does to the scene it runs.
        scene->onEnter();
        // The scene is running before any layer is added, so addChild enters the layer and
        // setTouchEnabled registers it at once.
        scene->onEnterTransitionDidFinish();
    }
    // Undoes SetUp in reverse order: exit transition, then exit, then the director is purged. Each
    // test therefore starts with a fresh director and touch dispatcher.
    void TearDown() override {
        scene->onExitTransitionDidStart();
        scene->onExit();
        scene = nullptr;
        CCDirector::purgeSharedDirector();
        SpriteGLTest::TearDown();
    }

    RefPtr<TouchLayer> layer(const std::string& name) {
        auto l = TouchLayer::node();
        l->name = name;
        l->log = &log;
        return l;
    }

    // One touch beginning; answers what the layers were handed.
    std::vector<std::string> touch() {
        // Cleared on each call, so the returned log holds only what this one dispatch produced.
        log.clear();
        // The pre-increment gives each call a new touch id (1, 2, 3, …) at the fixed point (10,
        // 10).
        auto t = makeRef<CCTouch>(++touchId, ccp(10, 10), 0.0, 1);
        CCTouchEvent event;
        event.allTouches = {t};
        dispatcher->touchesBegan({t}, event);
        return log;
    }

    using Log = std::vector<std::string>;
    CCDirector* director = nullptr;
    CCTouchDispatcher* dispatcher = nullptr;
    RefPtr<CCScene> scene;
    Log log;
    std::uint64_t touchId = 0;
};

TEST_F(Layers, TouchesOnlyWhileRunning) {
    auto a = layer("a");
    a->setTouchEnabled(true); // not running: only stored
    EXPECT_TRUE(a->isTouchEnabled());
    EXPECT_EQ(touch(), Log{});
    EXPECT_EQ(dispatcher->findHandler(a.get()), nullptr);

    // Recorded before the scene takes its reference, so the later counts can tell the scene's
    // reference from the dispatcher's.
    const auto held = a->retainCount();
    scene->addChild(a.get()); // enters the running scene: registers
    EXPECT_EQ(touch(), Log{"a*1"});
    // The scene adds one reference. A count above held + 1 shows the registered handler holds at
    // least one more.
    EXPECT_GT(a->retainCount(), held + 1); // the dispatcher keeps it too

    a->setTouchEnabled(false);
    EXPECT_EQ(touch(), Log{});
    a->setTouchEnabled(true);
    EXPECT_EQ(touch(), Log{"a*1"});

    scene->removeChild(a.get()); // leaves: unregisters and is let go
    EXPECT_EQ(touch(), Log{});
    EXPECT_EQ(dispatcher->findHandler(a.get()), nullptr);
    // Back to exactly held: leaving the scene dropped both the scene's and the dispatcher's
    // references.
    EXPECT_EQ(a->retainCount(), held);
}

TEST_F(Layers, PriorityModeAndSwallowRenewTheRegistration) {
    auto a = layer("a"), b = layer("b");
    a->setTouchEnabled(true);
    b->setTouchEnabled(true);
    scene->addChild(a.get());
    scene->addChild(b.get());
    // Both are at priority 0, and b registered after a, so b is handed the touch first.
    EXPECT_EQ(touch(), (Log{"b*1", "a*1"})); // the newer first among equals

    // A lower priority value runs earlier, so a at -1 now precedes b at 0. Changing the priority
    // renews the registration.
    a->setTouchPriority(-1);
    EXPECT_EQ(touch(), (Log{"a*1", "b*1"}));

    // One by one, a layer claims every touch and swallows it.
    a->setTouchMode(CCTouchModeOneByOne);
    EXPECT_EQ(a->touchMode(), CCTouchModeOneByOne);
    // Only "a1": a's one-by-one handler claimed the touch with swallow on, so b's all-at-once
    // handler got nothing.
    EXPECT_EQ(touch(), Log{"a1"});
    a->setTouchSwallow(false);
    // With swallow off, the same claimed touch still reaches b.
    EXPECT_EQ(touch(), (Log{"a1", "b*1"}));
    a->setTouchMode(2); // only the low bit counts
    EXPECT_EQ(a->touchMode(), CCTouchModeAllAtOnce);
    // 2 & 1 is 0, which maps to all-at-once. a keeps its priority of -1, so it still comes before
    // b.
    EXPECT_EQ(touch(), (Log{"a*1", "b*1"}));
}

TEST_F(Layers, APriorityChangeInsideADispatchKeepsTheOldRegistration) {
    auto a = layer("a");
    a->setTouchEnabled(true);
    scene->addChild(a.get());
    // Changes the priority while the dispatcher is delivering this very touch.
    a->onTouch = [](TouchLayer* self) { self->setTouchPriority(-1); };
    EXPECT_EQ(touch(), Log{"a*1"});
    ASSERT_NE(dispatcher->findHandler(a.get()), nullptr);
    // The live handler keeps priority 0 even though the layer stores -1, as the next check shows.
    EXPECT_EQ(dispatcher->findHandler(a.get())->priority(), 0);
    EXPECT_EQ(a->touchPriority(), -1);
}

TEST_F(Layers, TheAccelerometerFollowsTheRunningLayer) {
    CCAccelerometer& accelerometer = CCAccelerometer::sharedAccelerometer();
    auto a = layer("a");
    // Enabling while the layer is not running only stores the flag; the shared accelerometer has
    // no delegate yet.
    a->setAccelerometerEnabled(true);
    EXPECT_EQ(accelerometer.delegate(), nullptr);
    scene->addChild(a.get());
    EXPECT_EQ(accelerometer.delegate(), a.get());
    // Delivery goes straight to the delegate's accelerometer override, which logs the truncated x.
    accelerometer.deliver({3, 0, 0, 0});
    EXPECT_EQ(log, Log{"a x=3"});
    a->setAccelerometerInterval(0.25f);
    // The layer forwards the interval to the shared accelerometer. 0.25 is exact in both float and
    // double, so the comparison holds.
    EXPECT_EQ(accelerometer.updateInterval(), 0.25);
    a->setAccelerometerEnabled(false);
    EXPECT_EQ(accelerometer.delegate(), nullptr);
    a->setAccelerometerEnabled(true);
    EXPECT_EQ(accelerometer.delegate(), a.get());
    scene->removeChild(a.get());
    // Leaving the running scene clears the delegate, just as disabling does.
    EXPECT_EQ(accelerometer.delegate(), nullptr);
}

TEST_F(Layers, LayersAreWindowSized) {
    auto a = CCLayer::node();
    EXPECT_EQ(a->contentSize().width, 320);
    // 240 is half of the 480 window height, so the default anchor sits at the layer's centre.
    EXPECT_EQ(a->anchorPointInPoints().y, 240);
    EXPECT_TRUE(a->ignoreAnchorPointForPosition());
    EXPECT_FALSE(a->isTouchEnabled());
    EXPECT_TRUE(a->touchSwallow());
    // A layer made while the window size is zero gets a zero content size and a zero anchor in
    // points.
    engine::context().winSize = CGSizeZero; // no window yet
    auto early = CCLayer::node();
    EXPECT_EQ(early->contentSize().width, 0);
    EXPECT_EQ(early->anchorPointInPoints().x, 0);
}

TEST_F(Layers, ColourLayerCornersAndColours) {
    auto red = CCLayerColor::layerWithColor(ccc4(255, 0, 0, 128));
    EXPECT_EQ(red->contentSize().width, 320);
    EXPECT_EQ(red->contentSize().height, 480);
    EXPECT_EQ(red->color().r, 255);
    EXPECT_EQ(red->opacity(), 128);
    for (int i = 0; i < 4; ++i) {
        // Colours are stored as floats: 255 → 1.0, and the alpha is 128 / 255 on all four corners.
        EXPECT_EQ(red->squareColors()[i].r, 1.0f);
        EXPECT_EQ(red->squareColors()[i].a, 128 / 255.0f);
    }
    EXPECT_EQ(red->blendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));

    red->setContentSize(CGSizeMake(100, 50));
    const ccVertex2F* v = red->squareVertices();
    // The corner order is bottom-left, bottom-right, top-left, top-right, which is the order of a
    // triangle strip.
    const float expected[4][2] = {{0, 0}, {100, 0}, {0, 50}, {100, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]);
        EXPECT_EQ(v[i].y, expected[i][1]);
    }
    // v still points at the same array, so changeWidth rewrites the vertices in place. Only the
    // width changes and the height stays 50.
    red->changeWidth(10);
    EXPECT_EQ(v[3].x, 10);
    EXPECT_EQ(v[3].y, 50);
    red->changeHeight(20);
    EXPECT_EQ(v[3].y, 20);

    red->setColor(ccc3(0, 51, 0));
    red->setOpacity(255);
    // 51 / 255 is 0.2. The new colour and opacity reach every corner, checked here on corner 2.
    EXPECT_EQ(red->squareColors()[2].g, 0.2f);
    EXPECT_EQ(red->squareColors()[2].a, 1.0f);

    auto clear = CCLayerColor::node();
    // A colour layer made with node() is fully transparent but still window sized.
    EXPECT_EQ(clear->opacity(), 0);
    EXPECT_EQ(clear->contentSize().height, 480);
}

TEST_F(Layers, GradientColours) {
    auto g = CCLayerGradient::layerWithColor(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255));
    EXPECT_EQ(g->contentSize().width, 320);
    const ccColor4F* c = g->squareColors();
    // Along (0, −1): the end colour at the bottom corners, the start at the top.
    EXPECT_EQ(c[0].b, 1.0f);
    EXPECT_EQ(c[1].r, 0.0f);
    // With a vector of (0, −1), corners 0 and 1 (bottom) get the blue end colour and corners 2 and
    // 3 (top) get the red start colour.
    EXPECT_EQ(c[2].r, 1.0f);
    EXPECT_EQ(c[3].b, 0.0f);

    g->setCompressedInterpolation(false);
    // Without compressed interpolation the corners fall between the pure colours: c[0].r is 0.146
    // and c[3].r is 0.854, which sum to 1.
    EXPECT_NEAR(c[0].r, 0.146f, 0.001f);
    EXPECT_NEAR(c[3].r, 0.854f, 0.001f);

    g->setVector(CGPointZero); // no direction: all the start colour
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c[i].r, 1.0f);

    // A diagonal reaches the pure colours at the corners, with the opacities.
    g->setCompressedInterpolation(true);
    // On the (1, 1) diagonal, corner 0 gets the start colour, corner 3 the end colour, and the
    // off-diagonal corner 1 an even mix, so 0.5 red.
    g->setVector(ccp(1, 1));
    g->setStartOpacity(255);
    g->setEndOpacity(0);
    g->setOpacity(128);
    EXPECT_NEAR(c[0].r, 1.0f, 1e-6);
    // The layer opacity of 128 scales the start opacity of 255 down to 128 / 255. The end opacity
    // of 0 leaves corner 3 transparent.
    EXPECT_NEAR(c[0].a, 128 / 255.0f, 1e-6);
    EXPECT_NEAR(c[3].b, 1.0f, 1e-6);
    EXPECT_NEAR(c[3].a, 0.0f, 1e-6);
    EXPECT_NEAR(c[1].r, 0.5f, 1e-6);

    g->setEndColor(ccc3(0, 255, 0));
    // Changing the end colour recomputes the corners at once. Corner 3 becomes pure green.
    EXPECT_NEAR(c[3].g, 1.0f, 1e-6);
    g->setStartColor(ccc3(0, 0, 0));
    EXPECT_EQ(g->startColor().r, 0);

    auto black = CCLayerGradient::node();
    // Defaults from node(): a black end colour, a start opacity of 255 and a vector of (0, −1).
    EXPECT_EQ(black->endColor().r, 0);
    EXPECT_EQ(black->startOpacity(), 255);
    EXPECT_EQ(black->vector().y, -1);
}

TEST_F(Layers, ColourCascadesThroughLayers) {
    auto outer = CCLayerRGBA::node();
    auto inner = CCLayerColor::layerWithColor(ccc4(255, 255, 255, 255));
    outer->addChild(inner.get());
    outer->setCascadeOpacityEnabled(true);
    outer->setOpacity(51);
    // The inner layer's displayed opacity takes the 51 from the cascading outer layer, while its
    // own opacity stays 255.
    EXPECT_EQ(inner->displayedOpacity(), 51);
    EXPECT_EQ(inner->opacity(), 255);
}

TEST_F(Layers, MultiplexShowsOneLayer) {
    auto a = layer("a"), b = layer("b"), c = layer("c");
    auto multiplex = CCLayerMultiplex::layerWithLayers({a.get(), b.get(), c.get()});
    ASSERT_TRUE(multiplex);
    // Only the first layer, index 0, is added as a child at construction.
    ASSERT_EQ(multiplex->children()->count(), 1u);
    EXPECT_EQ(multiplex->children()->objectAtIndex(0), a.get());

    multiplex->switchTo(2);
    EXPECT_EQ(multiplex->enabledLayer(), 2u);
    // Switching removes the old layer from the multiplex and adds the chosen one.
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(c->parent(), multiplex.get());
    // With three layers, index 3 is out of range. The throw leaves c as the child.
    EXPECT_THROW(multiplex->switchTo(3), CCException);
    EXPECT_EQ(c->parent(), multiplex.get());

    // Released: the multiplex holds it no more, and it cannot come back.
    const auto held = c->retainCount();
    multiplex->switchToAndReleaseMe(1);
    // Switching away with release drops two references the multiplex held on c, leaving only the
    // test's own.
    EXPECT_EQ(c->retainCount(), held - 2);
    EXPECT_THROW(multiplex->switchTo(2), CCException);
    EXPECT_THROW(multiplex->switchToAndReleaseMe(1), CCException);
    // Once c is released, switching back to it or releasing again throws, and b stays the shown
    // layer.
    EXPECT_EQ(b->parent(), multiplex.get());

    // An empty list yields no multiplex.
    EXPECT_EQ(CCLayerMultiplex::layerWithLayers({}), nullptr);
    auto array = CCArray::array();
    array->addObject(a.get());
    array->addObject(CCNode::node().get());
    // An array holding a plain CCNode alongside a layer is refused. Removing the node makes the
    // same array acceptable.
    EXPECT_EQ(CCLayerMultiplex::layerWithArray(array.get()), nullptr);
    array->removeLastObject();
    EXPECT_TRUE(CCLayerMultiplex::layerWithArray(array.get()));
}

} // namespace
