// Layers in a running director: touches scripted on the headless backend
// reach the touch-enabled layers of the running scene, and no others; a
// replaced scene's layers stop receiving them.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/CCTouchDispatcher.h"
#include "engine/director/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

using Log = std::vector<std::string>;
using platform::TouchPhase;

// Notes each touch it is handed, with its location in GL points.
class NotingLayer : public CCLayer {
public:
    CC_CONSTRUCTOR(NotingLayer, node)
    void ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent&) override { note("began", touches); }
    void ccTouchesEnded(const CCTouchSet& touches, const CCTouchEvent&) override { note("ended", touches); }

    std::string name;
    Log* log = nullptr;

private:
    void note(const char* phase, const CCTouchSet& touches) {
        const CGPoint p = CCDirector::sharedDirector()->convertTouchToGL(anyTouch(touches));
        log->push_back(name + " " + phase + " " + std::to_string(static_cast<int>(p.x)) + "," +
                       std::to_string(static_cast<int>(p.y)));
    }
};

TEST(LayerInDirector, TouchesReachOnlyTheRunningScenesLayers) {
    startest::HeadlessDirector engine;
    Log log;
    auto makeLayer = [&](const char* name) {
        auto layer = NotingLayer::node();
        layer->name = name;
        layer->log = &log;
        layer->setTouchEnabled(true);
        return layer;
    };
    auto first = CCScene::node(), second = CCScene::node();
    auto a = makeLayer("a"), b = makeLayer("b"), loose = makeLayer("loose");
    first->addChild(a.get());
    second->addChild(b.get());

    engine.director->runWithScene(first.get());
    engine.director->startAnimation();
    const double h = engine.director->winSize().height;
    engine.backend->scriptTouch(0.1, TouchPhase::Began, 1, {10, 20});
    engine.backend->scriptTouch(0.15, TouchPhase::Ended, 1, {10, 20});
    engine.loop.runUntil(0.2);
    const std::string y = std::to_string(static_cast<int>(h - 20));
    EXPECT_EQ(log, (Log{"a began 10," + y, "a ended 10," + y}));

    // The replaced scene leaves at the next frame, and its layer with it.
    engine.director->replaceScene(second.get());
    engine.loop.runUntil(0.3);
    CCTouchDispatcher* dispatcher = engine.director->touchDispatcher();
    EXPECT_EQ(dispatcher->findHandler(a.get()), nullptr);
    EXPECT_NE(dispatcher->findHandler(b.get()), nullptr);
    EXPECT_EQ(dispatcher->findHandler(loose.get()), nullptr);

    log.clear();
    engine.backend->scriptTouch(0.4, TouchPhase::Began, 2, {30, 40});
    engine.loop.runUntil(0.5);
    EXPECT_EQ(log, Log{"b began 30," + std::to_string(static_cast<int>(h - 40))});
}

} // namespace
