#pragma once
// A scene that writes each life-cycle call it receives into a log, as
// "<name>:<call>" ("A:enter", "A:entered", "A:exiting", "A:exit",
// "A:cleanup", and "A:draw" when asked), for tests of the order in which the
// director and the transitions hand scenes over.
//
//     startest::SceneLog log;   // declared before the engine: its end still logs
//     auto a = startest::LoggingScene::scene(&log, "A", {.color = ccc4(255, 0, 0, 255)});

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"

namespace startest {

using SceneLog = std::vector<std::string>;

struct LoggingSceneOptions {
    // A window-sized colour layer under the scene's other children.
    std::optional<ccColor4B> color = std::nullopt;
    // Logs "<name>:draw" for each draw of the scene itself.
    bool logDraws = false;
};

class LoggingScene : public CCScene {
public:
    static RefPtr<LoggingScene> scene(SceneLog* log, std::string name, LoggingSceneOptions options = {}) {
        return makeInit<LoggingScene>(&LoggingScene::initWithLog, log, std::move(name), options);
    }
    bool initWithLog(SceneLog* log, std::string name, LoggingSceneOptions options) {
        if (!CCScene::init()) return false;
        log_ = log;
        name_ = std::move(name);
        logDraws_ = options.logDraws;
        if (options.color) addChild(CCLayerColor::layerWithColor(*options.color).get());
        return true;
    }

    void onEnter() override {
        note("enter");
        CCScene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        note("entered");
        CCScene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        note("exiting");
        CCScene::onExitTransitionDidStart();
    }
    void onExit() override {
        note("exit");
        CCScene::onExit();
    }
    void cleanup() override {
        note("cleanup");
        CCScene::cleanup();
    }
    void draw() override {
        if (logDraws_) note("draw");
        CCScene::draw();
    }
    void update(double) override { ++updates; }

    // Calls of update(), when the scene is scheduled for them.
    int updates = 0;

private:
    void note(const char* what) {
        if (log_) log_->push_back(name_ + ":" + what);
    }
    SceneLog* log_ = nullptr;
    std::string name_;
    bool logDraws_ = false;
};

} // namespace startest
