#include "app/NavigationController.h"

#include <algorithm>
#include <functional>

#include "engine/menus/CCMenu.h"
#include "game/screens/MainMenu.h"

namespace {

// Every menu of the screen goes ahead of the screen's own swallowing claim.
void raiseMenus(CCNode* node, long priority) {
    if (auto* menu = dynamic_cast<CCMenu*>(node)) menu->setHandlerPriority(priority);
    if (CCArray* children = node->children())
        for (std::size_t i = 0; i < children->count(); ++i)
            if (auto* child = dynamic_cast<CCNode*>(children->objectAtIndex(i))) raiseMenus(child, priority);
}

} // namespace

// ---- ModalScreen ----------------------------------------------------------------------------

bool ModalScreen::init() {
    if (!CCLayer::init()) return false;
    setTouchMode(CCTouchModeOneByOne);
    setTouchPriority(kTouchPriority);
    setTouchSwallow(true);
    setTouchEnabled(true);
    return true;
}

void ModalScreen::onEnter() {
    CCLayer::onEnter();
    raiseMenus(this, kTouchPriority - 1);
}

bool ModalScreen::ccTouchBegan(CCTouch* /*touch*/, const CCTouchEvent& /*event*/) {
    return true;
}

void ModalScreen::cancel() {
    dismiss();
}

void ModalScreen::dismiss() {
    if (presenter_) presenter_->dismissViewController(this, true);
}

// ---- MyNavigationController -----------------------------------------------------------------

MyNavigationController::MyNavigationController(CCDirector* director) : director_(director) {
    overlay_ = CCNode::node();
    director_->setNotificationNode(overlay_.get());
    // The overlay runs as a scene would: its screens' touches, actions and
    // timers are live.
    overlay_->onEnter();
    overlay_->onEnterTransitionDidFinish();
}

MyNavigationController::~MyNavigationController() {
    dismissAll();
    if (overlay_->isRunning()) {
        overlay_->onExitTransitionDidStart();
        overlay_->onExit();
    }
    overlay_->cleanup();
    if (director_->notificationNode() == overlay_.get()) director_->setNotificationNode(nullptr);
    if (director_->delegate() == this) director_->setDelegate(nullptr);
}

void MyNavigationController::presentViewController(ModalScreen* screen, bool /*animated*/) {
    if (!screen || screen->presenter_ == this) return;
    screen->presenter_ = this;
    modals_.push_back(RefPtr<ModalScreen>::retain(screen));
    overlay_->addChild(screen, static_cast<long>(modals_.size()));
}

void MyNavigationController::dismissViewController(ModalScreen* screen, bool /*animated*/) {
    if (!screen || screen->presenter_ != this) return;
    removeFrom(screen);
    if (isDirectorVisible()) directorCatchesUp();
}

void MyNavigationController::removeFrom(ModalScreen* screen) {
    const auto found = std::find_if(modals_.begin(), modals_.end(),
                                    [screen](const RefPtr<ModalScreen>& m) { return m.get() == screen; });
    if (found == modals_.end()) return;
    // The screen may be dismissing itself from its own button: the list's
    // references keep each one alive until this returns.
    std::vector<RefPtr<ModalScreen>> gone(found, modals_.end());
    modals_.erase(found, modals_.end());
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        (*it)->presenter_ = nullptr;
        (*it)->removeFromParentAndCleanup(true);
    }
}

void MyNavigationController::dismissAll() {
    if (!modals_.empty()) removeFrom(modals_.front().get());
}

// ---- the life cycle ---------------------------------------------------------------------

void MyNavigationController::applicationWillResignActive() {
    active_ = false;
    if (isDirectorVisible()) sendActive();
}

void MyNavigationController::applicationDidBecomeActive() {
    active_ = true;
    if (isDirectorVisible()) sendActive();
}

void MyNavigationController::applicationDidEnterBackground() {
    inForeground_ = false;
    if (isDirectorVisible()) director_->stopAnimation();
}

void MyNavigationController::applicationWillEnterForeground() {
    inForeground_ = true;
    if (isDirectorVisible()) {
        director_->startAnimation();
        return;
    }
    // The modal screens lie under the director's notification node: its
    // frames are what draws them. One that came up while the window was
    // away covers a director stopped as the window went; held back, this
    // start would leave the screen undrawn and nothing to start the frames
    // ever again. The pause, and the rest, wait for the screen's dismissal:
    // a paused director still draws it, at its paused rate (the first frame
    // at once: the window's return asks for one at the next refresh).
    if (!terminated_ && !director_->isAnimating()) director_->startAnimation();
}

void MyNavigationController::sendActive() {
    activeSent_ = active_;
    if (active_)
        director_->resume();
    else
        director_->pause();
}

void MyNavigationController::directorCatchesUp() {
    if (terminated_) return;
    // What changed while it was covered, in the order the events come:
    // resigning before the background, the foreground before becoming
    // active. Only the pause the life cycle made is the life cycle's to
    // lift: a full-screen ad's is the game's.
    if (!active_ && activeSent_) sendActive();
    if (!inForeground_ && director_->isAnimating()) director_->stopAnimation();
    if (inForeground_ && !director_->isAnimating()) director_->startAnimation();
    if (active_ && !activeSent_) sendActive();
}

void MyNavigationController::addOverlayView(CCNode* view) {
    if (!view || view->parent()) return;
    // Modal screens lie at z 1 and up.
    overlay_->addChild(view, -1);
}

void MyNavigationController::removeOverlayView(CCNode* view) {
    if (view && view->parent() == overlay_.get()) view->removeFromParentAndCleanup(true);
}

bool MyNavigationController::shouldAutorotateToInterfaceOrientation(long orientation) {
    return orientation == 1 || orientation == 2;
}

void MyNavigationController::directorDidReshapeProjection(CCDirector* director) {
    // A scene pushed but not yet switched to counts as running.
    if (director->runningScene() || !director->scenesStack().empty()) return;
    director->runWithScene(MainMenu::scene().get());
}
