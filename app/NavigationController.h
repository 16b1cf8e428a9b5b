#pragma once
// The application's root view controller and the modal screens presented
// from it.
//
// `MyNavigationController` holds the director as its root and is the
// director's delegate: the first reshape of the projection, with no scene
// running yet, runs the main menu. It is also the one controller every modal
// screen of the game is presented from (alerts, leaderboards, share, consent
// and advertising screens, through NavigationPresenter).
//
// The application's life cycle reaches the director through it. While the
// director is the visible controller, resigning pauses it, becoming active
// resumes it, the background stops its display link and the foreground
// starts it. While a modal screen covers it, it is sent none of these: the
// events are kept, and once the last modal screen is dismissed the
// director is brought to the state they left (stopped in the background,
// started in the foreground, paused while inactive, and resumed while
// active where the life cycle had paused it), as a controller's view is
// told it appears again. Without that, a screen
// that came or went while the window was away would leave the director
// stopped in the foreground, or paused for good.
// One start is not held back: the modal screens are drawn by the
// director's frames (below), so a window that comes back to the foreground
// with one up, over a director whose display link stopped as the window
// went, starts the link, or nothing would ever draw the screen or start
// the frames again.
//
// A `ModalScreen` is a layer the program draws itself over the running scene
// (the director's notification node), above everything the scene draws. It
// takes every touch before the scene does (one by one, at a priority ahead
// of the menus) so nothing below it reacts, while the frame loop, the
// scene's actions and its timers go on: presenting never blocks.
//
//     nav->presentViewController(screen.get(), true);
//     ...                                  // its own button dismisses it
//
// Main thread only.

#include <vector>

#include "engine/director/CCDirector.h"
#include "engine/nodes/CCLayer.h"

class MyNavigationController;

class ModalScreen : public CCLayer {
public:
    // Touches: one by one at this priority, swallowed, ahead of every menu
    // (-128) and playing scene (0); the screen's own menus come just before.
    static constexpr long kTouchPriority = -1024;

    bool init() override;
    void onEnter() override;
    // Claims every touch: nothing below a modal screen reacts.
    bool ccTouchBegan(CCTouch* touch, const CCTouchEvent& event) override;

    // The keyboard's "back" (Escape): the screen's cancel or default action.
    // The default dismisses the screen.
    virtual void cancel();
    // Dismisses this screen from the controller that presented it.
    void dismiss();
    MyNavigationController* presenter() const noexcept { return presenter_; }

private:
    friend class MyNavigationController;
    MyNavigationController* presenter_ = nullptr; // set while presented
};

class MyNavigationController final : public CCDirectorDelegate {
public:
    explicit MyNavigationController(CCDirector* director);
    ~MyNavigationController();
    MyNavigationController(const MyNavigationController&) = delete;
    MyNavigationController& operator=(const MyNavigationController&) = delete;

    CCDirector* rootViewController() const noexcept { return director_; }
    // Whether the director is the visible controller: no modal screen covers it.
    bool isDirectorVisible() const noexcept { return modals_.empty(); }

    // The application's life cycle, as its delegate hears it (see above).
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    // The director ends: from now on it is sent nothing.
    void applicationWillTerminate() noexcept { terminated_ = true; }

    // The top modal screen, or nullptr when the director is visible.
    ModalScreen* visibleModalScreen() const noexcept {
        return modals_.empty() ? nullptr : modals_.back().get();
    }
    std::size_t modalCount() const noexcept { return modals_.size(); }

    // Shows `screen` over everything shown so far; it is kept until dismissed.
    // A screen presented twice stays once. (`animated` is accepted for the
    // callers' sake: screens appear at once.)
    void presentViewController(ModalScreen* screen, bool animated);
    // Takes `screen` (and every screen presented over it) away; nothing for a
    // screen that is not presented. The director, visible again, follows the
    // life cycle's events it was not sent meanwhile.
    void dismissViewController(ModalScreen* screen, bool animated);
    // Takes every screen away at the application's end: the director, about
    // to end, is left as it is.
    void dismissAll();

    // A view over every scene and below every modal screen (the banner); it
    // stays across scene changes until removed, as the platform's views over
    // the GL view do.
    void addOverlayView(CCNode* view);
    void removeOverlayView(CCNode* view);

    // The hidden navigation bar and portrait-only rotation of the platform.
    bool isNavigationBarHidden() const noexcept { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden) noexcept { navigationBarHidden_ = hidden; }
    // Portrait (bit 1) and upside-down portrait (bit 2).
    static constexpr unsigned kSupportedInterfaceOrientations = 6;
    bool shouldAutorotateToInterfaceOrientation(long orientation) override;

    // The first reshape with no scene running starts the main menu.
    void directorDidReshapeProjection(CCDirector* director) override;

private:
    // Takes `screen` and every screen over it away.
    void removeFrom(ModalScreen* screen);
    // Pauses or resumes the director as the application is inactive or
    // active, and notes that it was told.
    void sendActive();
    // The director, visible again, brought to the state the events it was
    // not sent would have left.
    void directorCatchesUp();

    CCDirector* director_;   // the shared director: lives for the run
    RefPtr<CCNode> overlay_; // the director's notification node: modal screens and overlay views
    std::vector<RefPtr<ModalScreen>> modals_;
    bool navigationBarHidden_ = false;
    // The life cycle's state; a fresh application is active, in front.
    bool active_ = true;
    bool inForeground_ = true;
    // Whether the director was last told the application is active (its
    // resume) or not (its pause).
    bool activeSent_ = true;
    bool terminated_ = false;
};
