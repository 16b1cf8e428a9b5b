#include "app/services/ServiceBridge.h"

#include "app/services/AdAdapters.h"
#include "app/services/AdManager.h"
#include "app/services/ConsentManager.h"
#include "app/services/GameCenterHelper.h"
#include "app/services/SocialShare.h"
#include "engine/director/ccPurge.h"
#include "platform/services/AdServices.h"
#include "platform/services/Consent.h"
#include "platform/services/Leaderboards.h"
#include "platform/services/Sharing.h"

// Ranks step by 10 within each group. That keeps the order the comments here describe and leaves
// room between entries. The tracking authorization and the ad manager hold the highest rank of
// their groups.
void ServiceBridge::addSharedObjects(engine::SharedObjectTable& table) {
    using engine::kRankServices;
    using engine::kRankServiceStandIns;
    // The platform's stand-ins keep what they stored for the whole run; only
    // a release (tests) starts them afresh. The tracking prompt goes first:
    // its reset waits for the answers still on their way.
    table.add({.name = "share services", .rank = kRankServiceStandIns, .release = [] {
                   platform::ShareServices::resetShared();
               }});
    table.add({.name = "leaderboard service", .rank = kRankServiceStandIns + 10, .release = [] {
                   platform::LeaderboardService::resetShared();
               }});
    table.add({.name = "mediation service", .rank = kRankServiceStandIns + 20, .release = [] {
                   platform::MediationService::resetShared();
               }});
    table.add({.name = "ad network service", .rank = kRankServiceStandIns + 30, .release = [] {
                   platform::AdNetworkService::resetShared();
               }});
    table.add({.name = "consent service", .rank = kRankServiceStandIns + 40, .release = [] {
                   platform::ConsentService::resetShared();
               }});
    table.add({.name = "tracking authorization", .rank = kRankServiceStandIns + 50, .release = [] {
                   platform::TrackingAuthorization::resetShared();
               }});
    // The shell's services end with the run. The manager first: it is the
    // consent flow's delegate. The ad network's adapter takes its banner out
    // of the scene as it goes.
    table.add(
        {.name = "social share", .rank = kRankServices, .tearDown = [] { SocialShare::purgeShared(); }});
    table.add({.name = "game center helper", .rank = kRankServices + 10, .tearDown = [] {
                   GameCenterHelper::purgeSharedGameCenterHelper();
               }});
    table.add({.name = "consent manager", .rank = kRankServices + 20, .tearDown = [] {
                   ConsentManager::purgeSharedManager();
               }});
    table.add({.name = "tracking manager", .rank = kRankServices + 30, .tearDown = [] {
                   ATTManager::purgeSharedManager();
               }});
    table.add({.name = "IronSource adapter", .rank = kRankServices + 40, .tearDown = [] {
                   IronSourceAdapter::purgeSharedAdapter();
               }});
    table.add({.name = "AdMob adapter", .rank = kRankServices + 50, .tearDown = [] {
                   AdmobAdapter::purgeSharedAdapter();
               }});
    table.add({.name = "ad manager", .rank = kRankServices + 60, .tearDown = [] {
                   AdManager::purgeSharedAdManager();
               }});
}

void ServiceBridge::endServices() {
    engine::SharedObjectTable& table = engine::sharedObjects();
    addSharedObjects(table);
    table.tearDown({.low = engine::kRankServices});
}

void ServiceBridge::resetServices() {
    engine::SharedObjectTable& table = engine::sharedObjects();
    addSharedObjects(table);
    table.release({.low = engine::kRankServiceStandIns});
}

// Sends the same score twice: once as a completed game and once as a candidate for the highest
// score. These are the two leaderboards the header names.
void ServiceBridge::reportOnePlayerScore(int score) {
    GameCenterHelper* helper = GameCenterHelper::sharedGameCenterHelper();
    helper->completedGame(score);
    helper->updateHighest(score);
}

RefPtr<CCNode> ServiceBridge::makeShareButton() {
    return SocialButton::node();
}

// Each ad call goes to the shared ad manager. After endServices() that is a fresh one, by the
// header's rule that a later call starts a service afresh.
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
