#pragma once
// What the playing scenes ask of the rest of the application: the main menu
// to go back to, the leaderboards, the share button of the panels and the
// advertising manager. The application shell installs its own; until it does
// (and in tests) the defaults do nothing, and "Main Menu" leaves the game for
// an empty scene.
//
//     class ShellServices : public ScreenServices { ... };
//     ScreenServices::setShared(&shellServices);   // kept, not owned
//
// Main thread only.

#include "engine/core/CCObject.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCScene.h"

// Told when a full-screen advertisement covers the game and when it goes;
// the playing scenes pause and resume the director.
class AdManagerDelegate {
public:
    virtual void AdBannerWillPresentFullScreen() = 0;
    virtual void AdBannerDidDismissFullScreen() = 0;

protected:
    ~AdManagerDelegate() = default;
};

class ScreenServices {
public:
    virtual ~ScreenServices() = default;

    // The installed services, or the do-nothing defaults.
    static ScreenServices& shared();
    // Not owned; nullptr restores the defaults.
    static void setShared(ScreenServices* services);

    // The scene "Main Menu" goes to.
    virtual RefPtr<CCScene> mainMenuScene();
    // A one-player game's score, reported to both leaderboards (the games
    // completed and the highest score).
    virtual void reportOnePlayerScore(int /*score*/) {}
    // The panels' share button, or nullptr when there is none.
    virtual RefPtr<CCNode> makeShareButton() { return nullptr; }

    // Advertising; the scenes call these only while advertising is on.
    // The delegate is the playing scene while it shows (not retained),
    // nullptr once it leaves.
    virtual void setAdDelegate(AdManagerDelegate* /*delegate*/) {}
    virtual void showBannerAd() {}
    virtual void preLoadFullScreenAd() {}
    virtual void loadFullScreenAd() {}
    virtual void showOtherBannerAd() {}
    virtual void removeBannerAd() {}
    virtual void removeOtherBannerAd() {}
};
