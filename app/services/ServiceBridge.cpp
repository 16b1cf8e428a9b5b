#include "app/services/ServiceBridge.h"

#include "app/services/AdAdapters.h"
#include "app/services/AdManager.h"
#include "app/services/ConsentManager.h"
#include "app/services/GameCenterHelper.h"
#include "app/services/SocialShare.h"

void ServiceBridge::endServices() {
    // The manager first: it is the consent flow's delegate. The ad network's
    // adapter takes its banner out of the scene as it goes.
    AdManager::purgeSharedAdManager();
    AdmobAdapter::purgeSharedAdapter();
    IronSourceAdapter::purgeSharedAdapter();
    ATTManager::purgeSharedManager();
    ConsentManager::purgeSharedManager();
    GameCenterHelper::purgeSharedGameCenterHelper();
    SocialShare::purgeShared();
}

void ServiceBridge::reportOnePlayerScore(int score) {
    GameCenterHelper* helper = GameCenterHelper::sharedGameCenterHelper();
    helper->completedGame(score);
    helper->updateHighest(score);
}

RefPtr<CCNode> ServiceBridge::makeShareButton() {
    return SocialButton::node();
}

void ServiceBridge::setAdDelegate(AdManagerDelegate* delegate) {
    AdManager::sharedAdManager()->setDelegate(delegate);
}

void ServiceBridge::showBannerAd() {
    AdManager::sharedAdManager()->showBannerAd();
}

void ServiceBridge::preLoadFullScreenAd() {
    AdManager::sharedAdManager()->preLoadFullScreenAd();
}

void ServiceBridge::loadFullScreenAd() {
    AdManager::sharedAdManager()->loadFullScreenAd();
}

void ServiceBridge::showOtherBannerAd() {
    AdManager::sharedAdManager()->showOtherBannerAd();
}

void ServiceBridge::removeBannerAd() {
    AdManager::sharedAdManager()->removeBannerAd();
}

void ServiceBridge::removeOtherBannerAd() {
    AdManager::sharedAdManager()->removeOtherBannerAd();
}
