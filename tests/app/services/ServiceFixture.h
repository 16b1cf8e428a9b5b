#pragma once
// The services on the headless engine, as the application runs them: a plain
// scene on the shared director, the generated art as resources, a private
// user-defaults file, score store and shares folder, the configuration file
// of the build, and every service singleton new. The main run loop is the
// engine's, on its virtual clock.
//
//     startest::ServiceWorld world;
//     AdManager::sharedAdManager();
//     world.settle();                      // consent, tracking, set-up
//     world.tap(world.button("OK"));       // a button of the screen up now

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/services/AdAdapters.h"
#include "app/services/AdManager.h"
#include "app/services/ConsentManager.h"
#include "app/services/GameCenterHelper.h"
#include "app/services/ModalPresenter.h"
#include "app/services/SocialShare.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "game/screens/GameControl.h"
#include "platform/core/Resources.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/AdServices.h"
#include "platform/services/Consent.h"
#include "platform/services/Leaderboards.h"
#include "platform/services/ServiceConfig.h"
#include "platform/services/Sharing.h"
#include "tests/app/services/ServiceReset.h"
#include "tests/engine/director/HeadlessDirector.h"
#include "tests/platform/services/ServiceTestSupport.h"

namespace startest {

// Settings and services of one test, before and after the engine.
struct ServiceSettings {
    ServiceSettings() {
        resetServices();
        platform::UserDefaults::setStandardUserDefaultsPath(dir.path / "user-defaults");
        platform::ResourceBundle::setMainBundleRoot(STAR_GAME_RESOURCES);
        platform::ServiceConfig::setSharedPath(STAR_SERVICES_CONF);
        platform::LeaderboardService::resetShared(dir.path / "leaderboards");
        platform::ShareServices::resetShared(dir.path / "shares");
    }
    ~ServiceSettings() {
        resetServices();
        platform::ServiceConfig::setSharedPath({});
        platform::UserDefaults::resetStandardUserDefaults();
    }
    TempFolder dir;
};

class ServiceWorld {
public:
    explicit ServiceWorld(const char* device = "phone", ccColor4B backdrop = {30, 120, 60, 255})
        : engine({.device = device, .retina = false}) {
        GameControl::purgeSharedGameControl();
        const bool tablet = platform::currentDevice().idiom == platform::UserInterfaceIdiom::Pad;
        CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(tablet ? "element-iPad.plist"
                                                                                     : "element.plist");
        scene = CCScene::node();
        auto layer = CCLayerColor::layerWithColor(backdrop);
        scene->addChild(layer.get());
        engine.director->runWithScene(scene.get());
        engine.director->startAnimation();
        engine.loop.runUntil(now() + 0.1);
    }
    ~ServiceWorld() {
        resetServices();
        engine.director->end();
        scene = nullptr;
        GameControl::purgeSharedGameControl();
    }

    double now() const { return engine.now(); }
    void runFor(double seconds) { engine.loop.runUntil(now() + seconds); }
    // Lets every answer under way arrive: the tracking thread's included.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            platform::TrackingAuthorization::shared().waitForAnswers();
            runFor(1.0 / 30);
        }
    }

    CCNode* modal() const { return ModalPresenter::shared().presentedModal(); }

    // The menu item under `root` (the modal screen when null) whose label
    // reads `caption`.
    CCMenuItem* button(const std::string& caption, CCNode* root = nullptr) const {
        if (!root) root = modal();
        if (!root) return nullptr;
        if (auto* item = dynamic_cast<CCMenuItem*>(root)) {
            if (CCArray* children = item->children())
                for (unsigned long i = 0; i < children->count(); ++i)
                    if (auto* label = dynamic_cast<CCLabelTTF*>(children->objectAtIndex(i)))
                        if (label->string() == caption) return item;
        }
        if (CCArray* children = root->children())
            for (unsigned long i = 0; i < children->count(); ++i)
                if (CCMenuItem* found = button(caption, static_cast<CCNode*>(children->objectAtIndex(i))))
                    return found;
        return nullptr;
    }
    // A tap on the item: activated as its menu would, then one frame.
    void tap(CCMenuItem* item) {
        ASSERT_NE(item, nullptr);
        RefPtr<CCMenuItem> keep = RefPtr<CCMenuItem>::retain(item);
        item->activate();
        runFor(1.0 / 30);
    }

    ServiceSettings settings;
    HeadlessDirector engine;
    RefPtr<CCScene> scene;
};

} // namespace startest
