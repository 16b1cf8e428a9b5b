#include "app/NavigationPresenter.h"

#include "app/AppController.h"
#include "app/services/ServiceScreens.h"

namespace {

// A service's screen as a modal screen of the navigation controller: its one
// child is the service's node.
class ServiceModalScreen : public ModalScreen {
public:
    CC_CONSTRUCTOR(ServiceModalScreen, node)
    // The back key answers the service as the screen's own close or cancel
    // button does; dismissing the wrapper alone would leave the service
    // waiting for an answer (a consent flow that never ends, an ad that
    // stays on show). A screen without such a button is only dismissed.
    void cancel() override {
        RefPtr<ServiceModalScreen> keep = RefPtr<ServiceModalScreen>::retain(this);
        if (!servicescreens::pressCancelButton(content)) ModalScreen::cancel();
    }
    CCNode* content = nullptr; // the child presented
};

MyNavigationController* navigation() {
    AppController* app = AppController::sharedAppController();
    return app ? app->navController() : nullptr;
}

ServiceModalScreen* wrapperOf(CCNode* screen) {
    return screen ? dynamic_cast<ServiceModalScreen*>(screen->parent()) : nullptr;
}

} // namespace

bool NavigationPresenter::presentModal(CCNode* screen) {
    MyNavigationController* nav = navigation();
    // One modal screen at a time: nothing goes over one the player is answering.
    if (!screen || !nav || !nav->isDirectorVisible()) return false;
    auto wrapper = ServiceModalScreen::node();
    if (!wrapper) return false;
    if (screen->parent()) screen->removeFromParentAndCleanup(false);
    wrapper->addChild(screen);
    wrapper->content = screen;
    nav->presentViewController(wrapper.get(), true);
    return true;
}

void NavigationPresenter::dismissModal(CCNode* screen) {
    MyNavigationController* nav = navigation();
    ServiceModalScreen* wrapper = wrapperOf(screen);
    if (!nav || !wrapper || wrapper->content != screen || wrapper->presenter() != nav) return;
    nav->dismissViewController(wrapper, true);
}

void NavigationPresenter::addOverlay(CCNode* view) {
    MyNavigationController* nav = navigation();
    if (!nav || !view) return;
    setMenuPriority(view, kOverlayMenuPriority);
    nav->addOverlayView(view);
}

void NavigationPresenter::removeOverlay(CCNode* view) {
    if (MyNavigationController* nav = navigation()) nav->removeOverlayView(view);
}

CCNode* NavigationPresenter::presentedModal() const {
    MyNavigationController* nav = navigation();
    if (!nav) return nullptr;
    if (auto* wrapper = dynamic_cast<ServiceModalScreen*>(nav->visibleModalScreen())) return wrapper->content;
    // A modal screen presented straight from the controller still covers the
    // director.
    return nav->visibleModalScreen();
}
