#pragma once
// The services as the playing scenes ask for them (game/screens/
// ScreenServices.h): a one-player score to both leaderboards, the panels'
// share button, and the advertising manager. The shell installs a subclass
// that adds its own main-menu scene:
//
//     class ShellServices : public ServiceBridge {
//         RefPtr<CCScene> mainMenuScene() override { ... }
//     };
//     ScreenServices::setShared(&shellServices);
//     ...
//     ServiceBridge::endServices();   // at the end of the run, engine still up

#include "engine/core/ccSharedObjects.h"
#include "game/screens/ScreenServices.h"

class ServiceBridge : public ScreenServices {
public:
    // Ends the services of the run while the engine, its GL context and the
    // main loop are still there: the banner leaves its scene and every
    // service object goes. An answer still on its way (the tracking prompt's,
    // from its own thread; a completion posted to the main loop) then finds
    // nobody, and nothing of the services is left for the program's static
    // destructors, which run after the engine has gone. The platform's
    // stand-ins and what they stored stay. A later call to a service starts
    // it afresh.
    static void endServices();
    // Every service object and every platform stand-in back to nothing, as
    // a new process would find them (tests, before and after an engine).
    static void resetServices();
    // The services' entries in the table of shared objects
    // (engine/core/ccSharedObjects.h): the shell's service objects, whose
    // end-of-run step is their purge, and below them the platform's
    // stand-ins, which only a release resets. Both calls above add them.
    static void addSharedObjects(engine::SharedObjectTable& table);

    void reportOnePlayerScore(int score) override;
    RefPtr<CCNode> makeShareButton() override;

    void setAdDelegate(AdManagerDelegate* delegate) override;
    void showBannerAd() override;
    void preLoadFullScreenAd() override;
    void loadFullScreenAd() override;
    void showOtherBannerAd() override;
    void removeBannerAd() override;
    void removeOtherBannerAd() override;
};
