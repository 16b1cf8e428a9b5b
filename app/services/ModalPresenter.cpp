#include "app/services/ModalPresenter.h"

#include "engine/director/CCDirector.h"
#include "engine/menus/CCMenu.h"
#include "engine/nodes/CCScene.h"

namespace {

SceneModalPresenter gDefault;
ModalPresenter* gInstalled = nullptr;

constexpr int kModalZ = 1000;
constexpr int kOverlayZ = 900;

// Claims every touch that reaches it, so nothing under a modal screen hears one.
// When it leaves the running tree (dismissed, or its scene went away) the
// presenter lets go of it, so no screen outlives its scene and its GL context.
class ModalShield : public CCLayer {
public:
    CC_CONSTRUCTOR(ModalShield, node)
    void onExit() override {
        CCLayer::onExit();
        if (owner) owner->shieldLeft(this);
    }
    SceneModalPresenter* owner = nullptr;
    bool init() override {
        if (!CCLayer::init()) return false;
        setTouchMode(CCTouchModeOneByOne);
        setTouchPriority(kModalShieldPriority);
        setTouchSwallow(true);
        setTouchEnabled(true);
        return true;
    }
};

} // namespace

ModalPresenter& ModalPresenter::shared() {
    return gInstalled ? *gInstalled : gDefault;
}

void ModalPresenter::setShared(ModalPresenter* presenter) {
    gInstalled = presenter;
}

void setMenuPriority(CCNode* root, long priority) {
    if (!root) return;
    if (auto* menu = dynamic_cast<CCMenu*>(root)) menu->setHandlerPriority(priority);
    if (CCArray* children = root->children())
        for (unsigned long i = 0; i < children->count(); ++i)
            setMenuPriority(static_cast<CCNode*>(children->objectAtIndex(i)), priority);
}

CCNode* SceneModalPresenter::presentedModal() const {
    if (!shield_) return nullptr;
    // A scene change takes the screen away with the old scene.
    CCScene* running = CCDirector::sharedDirector()->runningScene();
    if (!running || shield_->parent() != running) return nullptr;
    return screen_;
}

bool SceneModalPresenter::presentModal(CCNode* screen) {
    if (!screen || presentedModal()) return false;
    CCScene* running = CCDirector::sharedDirector()->runningScene();
    if (!running) return false;
    if (shield_ && shield_->parent()) shield_->removeFromParentAndCleanup(true);
    auto shield = ModalShield::node();
    shield->owner = this;
    shield_ = shield;
    setMenuPriority(screen, kModalMenuPriority);
    shield_->addChild(screen);
    screen_ = screen;
    running->addChild(shield_.get(), kModalZ);
    return true;
}

void SceneModalPresenter::dismissModal(CCNode* screen) {
    if (!shield_ || screen != screen_) return;
    RefPtr<CCLayer> shield = shield_;
    shield_ = nullptr;
    screen_ = nullptr;
    if (shield->parent()) shield->removeFromParentAndCleanup(true);
}

void SceneModalPresenter::shieldLeft(CCLayer* shield) {
    if (shield_.get() != shield) return;
    shield_ = nullptr; // the scene still holds it for the length of its onExit
    screen_ = nullptr;
}

void SceneModalPresenter::addOverlay(CCNode* view) {
    CCScene* running = CCDirector::sharedDirector()->runningScene();
    if (!view || !running || view->parent()) return;
    setMenuPriority(view, kOverlayMenuPriority);
    running->addChild(view, kOverlayZ);
}

void SceneModalPresenter::removeOverlay(CCNode* view) {
    if (view && view->parent()) view->removeFromParentAndCleanup(true);
}

CGRect SceneModalPresenter::safeArea() const {
    const CGSize size = CCDirector::sharedDirector()->winSize();
    return CGRectMake(0, 0, size.width, size.height);
}
