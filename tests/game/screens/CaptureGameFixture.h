#pragma once
// A Capture Mode scene running headless on the virtual clock, as the main
// menu would open it: the device profile picks the layout, the game's
// generated art is the resource root, the user defaults live in a temporary
// file, random() and the effects' draws are seeded generators (apart), and
// the sound effects asked for are recorded.
//
//     startest::CaptureGame game({.device = "tablet", .seats = {1, 2}});
//     game.runFor(1.6);                  // the first turn has started
//     game.tapHole("9-7-7");             // a scripted touch on a hole
//     game.expectViewsMatchModel();

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/director/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "game/model/CheckerPlayerType.h"
#include "game/screens/CaptureScene.h"
#include "game/screens/GameControl.h"
#include "game/screens/SoundEffect.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/core/UserDefaults.h"
#include "sound/SimpleAudioEngine.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace startest {

struct CaptureGameOptions {
    const char* device = "tablet";
    std::vector<int> seats = {1, 2}; // PlayerType per seat: 1 human, 2 computer
    int level = 3;
    int theme = 0;
    int language = 0;
    unsigned seed = 1;
    bool soundOff = false;
    // Retina drawing as on the device; the game's logic does not need the
    // fourfold pixels, so tests of behaviour draw at one pixel per point.
    bool retina = false;
    // Frames per second of the display link. Whole games run at a lower rate
    // to save drawing: every timed step of the game is a run-loop call or an
    // action measured in seconds, so only the number of frames changes.
    double framesPerSecond = 30;
    // The director draws only the frames in which something shown changed,
    // as the game has it; off, every frame.
    bool drawOnlyChangedFrames = true;
};

// The settings of a run, before the engine starts: a private user-defaults
// file and the art as the resource root.
struct CaptureGameSettings {
    explicit CaptureGameSettings(const CaptureGameOptions& options) {
        dir = std::filesystem::temp_directory_path() /
              ("star-screens-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(dir);
        platform::UserDefaults::setStandardUserDefaultsPath(dir / "user-defaults");
        platform::UserDefaults::standardUserDefaults().setBool(options.soundOff, "SoundEffect");
        platform::ResourceBundle::setMainBundleRoot(STAR_GAME_RESOURCES);
    }
    ~CaptureGameSettings() {
        SimpleAudioEngine::end();
        platform::UserDefaults::resetStandardUserDefaults();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path dir;
};

class CaptureGame {
public:
    explicit CaptureGame(const CaptureGameOptions& options)
        : settings(options), engine({.device = options.device,
                                     .animationInterval = 1.0 / options.framesPerSecond,
                                     .retina = options.retina,
                                     .drawOnlyChangedFrames = options.drawOnlyChangedFrames}),
          frame(1.0 / options.framesPerSecond), random_(options.seed),
          randomSource_([this] { return static_cast<long>(random_() & 0x7fffffff); }),
          effectsRandom_(options.seed + 1000),
          effectsSource_([this] { return static_cast<long>(effectsRandom_() & 0x7fffffff); }) {
        GameControl::purgeSharedGameControl();
        SoundEffect::purgeSharedSoundEffect();
        SoundEffect::setEffectPlayer([this](const std::string& file) { sounds.push_back(file); });
        const bool tablet = platform::currentDevice().idiom == platform::UserInterfaceIdiom::Pad;
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(tablet ? "element-iPad.plist"
                                                                                     : "element.plist");
        GameControl::sharedGameControl()->setLanguage(options.language);
        auto* seats = CheckerPlayerType::sharedCheckerPlayeType();
        seats->setNumberOfPlayer(static_cast<int>(options.seats.size()));
        for (int i = 0; i < 6; ++i)
            seats->setPlayer(i, i < static_cast<int>(options.seats.size()) ? options.seats[i] : 0);
        seats->setAILevel(options.level);
        seats->setBoard(options.theme);
        scene = CaptureScene::sceneForDevice();
        engine.director->runWithScene(scene.get());
        engine.director->startAnimation();
    }

    ~CaptureGame() {
        SoundEffect::setEffectPlayer({});
        engine.director->end();
        scene = nullptr;
        SoundEffect::purgeSharedSoundEffect();
        GameControl::purgeSharedGameControl();
    }

    // The playing layer of the running scene.
    CaptureScene* layer() const {
        CCScene* running = engine.director->runningScene();
        if (!running || !running->children() || running->children()->count() == 0) return nullptr;
        return dynamic_cast<CaptureScene*>(running->children()->objectAtIndex(0));
    }

    double now() const { return engine.now(); }
    void runFor(double seconds) { engine.loop.runUntil(now() + seconds); }
    // Runs in frame-sized steps, checking the views against the model after
    // each, until `done` answers true or `limit` seconds have passed.
    template <class Done> bool runCheckingUntil(Done done, double limit) {
        const double end = now() + limit;
        while (now() < end) {
            if (done()) return true;
            runFor(frame);
            expectViewsMatchModel();
            if (::testing::Test::HasFailure()) return false;
        }
        return done();
    }

    // A touch that begins and ends at a point in GL coordinates (points).
    // The view's points are the screen's, which the long tablet and the tall
    // phone scale to their logical windows.
    void tapAt(CGPoint gl) {
        const CGPoint ui = engine.director->convertToUI(gl);
        const platform::Point view{ui.x, ui.y};
        const double t = now() + 0.01;
        engine.backend->scriptTouch(t, platform::TouchPhase::Began, 1, view);
        engine.backend->scriptTouch(t + 0.02, platform::TouchPhase::Ended, 1, view);
        engine.loop.runUntil(t + 0.03);
    }
    void dragThrough(const std::vector<CGPoint>& points) {
        double t = now() + 0.01;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const CGPoint ui = engine.director->convertToUI(points[i]);
            const platform::Point view{ui.x, ui.y};
            const auto phase = i == 0 ? platform::TouchPhase::Began : platform::TouchPhase::Moved;
            engine.backend->scriptTouch(t, phase, 1, view);
            t += 0.02;
        }
        const CGPoint lastUi = engine.director->convertToUI(points.back());
        const platform::Point last{lastUi.x, lastUi.y};
        engine.backend->scriptTouch(t, platform::TouchPhase::Ended, 1, last);
        engine.loop.runUntil(t + 0.01);
    }
    void tapHole(const CellKey& key) { tapAt(layer()->holeForKey(key)->position()); }

    // Every occupied cell of the model has the view of a ball of its colour,
    // keyed and indexed by the cell; no other view is in the dictionary; the
    // seats' scores add up to the captured balls.
    void expectViewsMatchModel() const {
        CaptureScene* capture = layer();
        ASSERT_NE(capture, nullptr);
        const BoardIndex& board = capture->currentState().boardIndex();
        int occupied = 0;
        for (int i = 0; i < model::kCellCount; ++i) {
            const CellKey key = model::cellKey(i);
            const auto found = capture->balls().find(key);
            if (board.colorAt(i) == 0) {
                EXPECT_EQ(found, capture->balls().end()) << "a ball view on the empty cell " << key;
                continue;
            }
            ++occupied;
            ASSERT_NE(found, capture->balls().end()) << "no ball view on " << key;
            EXPECT_EQ(found->second->index(), key);
            EXPECT_EQ(found->second->color(), board.colorAt(i)) << key;
            EXPECT_FALSE(found->second->isRemoved()) << key;
        }
        EXPECT_EQ(capture->balls().size(), static_cast<std::size_t>(occupied));
        int scores = 0;
        for (int seat = 0; seat < capture->totalNumberofPlayer(); ++seat)
            scores += capture->playerScore(seat);
        EXPECT_EQ(scores + occupied + capture->pendingRemovals(), 60);
    }

    // Ball views at rest stand on their holes.
    void expectBallsOnTheirHoles() const {
        CaptureScene* capture = layer();
        for (const auto& [key, ball] : capture->balls()) {
            if (ball->ballSprite()->numberOfRunningActions() != 0) continue;
            const CGPoint hole = capture->holeForKey(key)->position();
            EXPECT_NEAR(ball->position().x, hole.x, 1e-3) << key;
            EXPECT_NEAR(ball->position().y, hole.y, 1e-3) << key;
        }
    }

    CaptureGameSettings settings;
    HeadlessDirector engine;
    double frame; // seconds between frames
    RefPtr<CCScene> scene;
    std::vector<std::string> sounds;

private:
    std::mt19937 random_;
    platform::ScopedRandomSource randomSource_;
    std::mt19937 effectsRandom_;
    platform::ScopedEffectsRandomSource effectsSource_;
};

} // namespace startest
