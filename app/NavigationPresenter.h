#pragma once
// The services' screens (leaderboards, sharing, consent, advertising) shown
// from the application's navigation controller, like the shell's own alerts:
// each one is wrapped in a `ModalScreen`, so it is drawn over the running
// scene, takes every touch and counts as covering the director (the life
// cycle then leaves the director alone). Overlays (the banner) still lie in
// the running scene, below every modal screen.
//
//     NavigationPresenter presenter;
//     ModalPresenter::setShared(&presenter);   // kept, not owned
//
// Main thread only.

#include "app/NavigationController.h"
#include "app/services/ModalPresenter.h"

class NavigationPresenter : public ModalPresenter {
public:
    // The navigation controller is the running application's (AppController's).
    bool presentModal(CCNode* screen) override;
    void dismissModal(CCNode* screen) override;
    CCNode* presentedModal() const override;
    void addOverlay(CCNode* view) override { scene_.addOverlay(view); }
    void removeOverlay(CCNode* view) override { scene_.removeOverlay(view); }
    CGRect safeArea() const override { return scene_.safeArea(); }

private:
    SceneModalPresenter scene_; // overlays only
};
