/*
 * Answers the screens' requests by forwarding each to a shared service: leaderboard calls go to
 * GameCenterHelper's shared helper, advertising calls to AdManager's shared manager, links to
 * platform::LinkOpener, alerts to AlertView, and the main menu scene comes from MainMenu. It keeps
 * no state beyond its config.
 */
#include "app/ShellServices.h"

#include "app/services/AdManager.h"
#include "app/services/AlertView.h"
#include "app/services/ConsentManager.h"
#include "app/services/GameCenterHelper.h"
#include "app/services/SocialShare.h"
#include "game/screens/MainMenu.h"
#include "platform/services/Sharing.h"

RefPtr<CCScene> ShellServices::mainMenuScene() {
    return MainMenu::scene();
}

void ShellServices::authenticateLocalPlayer() {
    GameCenterHelper::sharedGameCenterHelper()->authenticateLocalPlayer();
}

bool ShellServices::isLocalplayerAvailable() {
    return GameCenterHelper::sharedGameCenterHelper()->isLocalplayerAvailable();
}

void ShellServices::showLeaderBoard() {
    GameCenterHelper::sharedGameCenterHelper()->showLeaderBoard();
}

void ShellServices::startAdvertising() {
    // Only fetching the shared manager is what starts advertising here; the returned pointer is
    // not used.
    AdManager::sharedAdManager();
}

bool ShellServices::isFullScreenAdAvailable() {
    return AdManager::sharedAdManager()->isFullScreenAdAvailable();
}

void ShellServices::showFullScreenAd() {
    AdManager::sharedAdManager()->showFullScreenAd();
}

void ShellServices::playVideo() {
    AdManager::sharedAdManager()->playVideo();
}

bool ShellServices::openURL(const std::string& url, std::function<void()> failedLater) {
    // The failure callback is moved on to the opener, which owns it from here.
    return platform::LinkOpener::shared().openURL(url, std::move(failedLater));
}

void ShellServices::presentAlert(const std::string& message, const std::string& ok) {
    AlertView::presentWhenFree(message, ok);
}

RefPtr<CCNode> ShellServices::makeFacebookButton(std::function<void()> couldNotOpen) {
    auto button = FacebookButton::node();
    // The callback is set only on a button that was made; a null button is returned as it is.
    if (button) button->setCouldNotOpen(std::move(couldNotOpen));
    return button;
}

RefPtr<CCNode> ShellServices::makePrivacyButton() {
    return PrivacyButton::node();
}
