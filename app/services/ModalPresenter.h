#pragma once
// Where the services show their screens: the application's navigation
// controller, reached here through one small interface so that the services
// do not depend on the shell. The shell installs its own (its navigation
// controller); until it does, and in tests, the default presents over the
// director's running scene.
//
//     class NavigationPresenter : public ModalPresenter { ... };
//     ModalPresenter::setShared(&navigationPresenter);   // kept, not owned
//
// - One modal screen at a time. A modal screen takes every touch until it is
//   dismissed: whatever lies below it gets none.
// - presentModal() refuses (and shows nothing) while another modal screen is
//   up, so no screen ever appears on top of one the player is answering.
// - Overlays (the banner) lie over the game, below modal screens, and take
//   only the touches on their own menus.
//
// Main thread only.

#include <string>

#include "engine/core/ccTypes.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCNode.h"

// Touch priorities of modal screens: below (before) every menu of the game.
inline constexpr long kModalShieldPriority = -200;
inline constexpr long kModalMenuPriority = -201;
// Menus of overlays: before the game's menus, after modal screens.
inline constexpr long kOverlayMenuPriority = -150;

class ModalPresenter {
public:
    virtual ~ModalPresenter() = default;

    // The installed presenter, or the default one over the running scene.
    static ModalPresenter& shared();
    // Not owned; nullptr restores the default.
    static void setShared(ModalPresenter* presenter);

    // Shows `screen` (window-sized, origin at the window's bottom left) over
    // the game, animated or not; false while another modal screen is up.
    virtual bool presentModal(CCNode* screen) = 0;
    // Takes `screen` away; nothing when it is not the one presented.
    virtual void dismissModal(CCNode* screen) = 0;
    // The modal screen up now, or nullptr.
    virtual CCNode* presentedModal() const = 0;
    bool isModalPresented() const { return presentedModal() != nullptr; }

    virtual void addOverlay(CCNode* view) = 0;
    virtual void removeOverlay(CCNode* view) = 0;

    // The part of the window no system bar covers, in points.
    virtual CGRect safeArea() const = 0;
};

// The default: modal screens and overlays are children of the director's
// running scene (modal screens at z 1000 behind a touch shield, overlays at
// z 900). A scene change takes them away with the old scene, and the
// presenter keeps nothing of them.
class SceneModalPresenter : public ModalPresenter {
public:
    bool presentModal(CCNode* screen) override;
    void dismissModal(CCNode* screen) override;
    CCNode* presentedModal() const override;
    void addOverlay(CCNode* view) override;
    void removeOverlay(CCNode* view) override;
    CGRect safeArea() const override;

    // The shield of the screen left the running tree.
    void shieldLeft(CCLayer* shield);

private:
    RefPtr<CCLayer> shield_;
    CCNode* screen_ = nullptr; // a child of shield_
};

// Sets every menu under `root` to take touches at `priority`.
void setMenuPriority(CCNode* root, long priority);
