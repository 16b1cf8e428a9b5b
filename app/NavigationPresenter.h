#pragma once
// The services' screens (alerts, leaderboards, sharing, consent, advertising)
// shown from the application's navigation controller: each one is wrapped in
// a `ModalScreen`, so it is drawn over the running scene, takes every touch
// and counts as covering the director (the life cycle's events then wait
// for its dismissal, MyNavigationController). Overlays (the banner) lie over every
// scene, below every modal screen, and stay across scene changes until
// removed: a playing scene asks for its banner while it is being made, before
// it runs.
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
    void addOverlay(CCNode* view) override;
    void removeOverlay(CCNode* view) override;
    CGRect safeArea() const override { return scene_.safeArea(); }

private:
    SceneModalPresenter scene_; // the window's safe area only
};
