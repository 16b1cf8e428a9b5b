/*
 * Implements the two ad providers as lazily made shared singletons held by shared_ptr, so network
 * callbacks can capture weak_from_this and do nothing once the adapter is purged. AdmobAdapter
 * keeps at most one loaded full-screen ad and one reward ad. It presents either as a placeholder
 * modal and clears the slot when the placeholder's close callback names that ad by pointer.
 * IronSourceAdapter starts the mediation service only for formats that have a unit ID, remembers
 * loads asked for before that start succeeds and replays them from the start callback. Rewarded
 * outcomes reach the delegate after the placeholder closes.
 */
#include "app/services/AdAdapters.h"

#include <algorithm>

#include "app/services/AdPlaceholders.h"
#include "app/services/ConsentManager.h"
#include "app/services/ModalPresenter.h"
#include "app/services/ServiceScreens.h"
#include "platform/services/ServiceConfig.h"

namespace {

// Owners of the shared adapters; sharedAdapter hands out raw pointers that stay valid until
// purgeSharedAdapter resets these.
std::shared_ptr<AdmobAdapter> gAdmob;
std::shared_ptr<IronSourceAdapter> gIronSource;

std::string configured(std::string_view key) {
    return platform::ServiceConfig::shared().value(key);
}

} // namespace

// ---- ad network -------------------------------------------------------------

AdmobAdapter* AdmobAdapter::sharedAdapter() {
    // Made through make_shared so weak_from_this in the load and close callbacks has an owner to
    // observe.
    if (!gAdmob) gAdmob = std::make_shared<AdmobAdapter>();
    return gAdmob.get();
}

void AdmobAdapter::purgeSharedAdapter() {
    // The banner overlay comes off the presenter first; otherwise it would stay on screen with no
    // adapter left to remove it.
    if (gAdmob) gAdmob->removeBannerAd();
    gAdmob.reset();
}

AdmobAdapter::AdmobAdapter() {
    // Runs for each new shared adapter, so one made after a purge starts the service again.
    platform::AdNetworkService::shared().start();
}

void AdmobAdapter::loadFullScreenAd() {
    // A loaded ad stays in fullscreen_ until its placeholder closes, so a repeated load makes no
    // second request.
    if (fullscreen_) return;
    std::weak_ptr<AdmobAdapter> self = weak_from_this();
    platform::AdNetworkService::shared().loadFullScreenAd(
        configured(platform::servicekeys::kAdNetworkFullScreen),
        [self](std::shared_ptr<platform::AdNetworkService::Ad> ad, const platform::OptionalError& error) {
            auto adapter = self.lock();
            if (!adapter) return;
            // A failed load leaves the slot empty, so isFullScreenAdAvailable stays false and the
            // next load asks again.
            adapter->fullscreen_ = error ? nullptr : std::move(ad);
        });
}

void AdmobAdapter::present(std::shared_ptr<platform::AdNetworkService::Ad> ad) {
    std::weak_ptr<AdmobAdapter> self = weak_from_this();
    // The ad is captured by value so its pointer still matches its slot when the close callback
    // runs; the weak self makes a close after a purge do nothing.
    auto screen = adplaceholders::fullScreen(adplaceholders::Provider::AdNetwork, [self, ad] {
        if (auto adapter = self.lock()) adapter->adDidDismissFullScreenContent(ad.get());
    });
    ModalPresenter::shared().presentModal(screen.get());
}

void AdmobAdapter::showFullScreenAd() {
    // With another modal up nothing is shown and fullscreen_ is kept for a later call.
    if (!isFullScreenAdAvailable() || ModalPresenter::shared().isModalPresented()) return;
    present(fullscreen_);
}

void AdmobAdapter::adDidDismissFullScreenContent(const platform::AdNetworkService::Ad* ad) {
    if (!ad) return;
    // Pointer identity picks the slot; an ad matching neither current slot is ignored.
    if (ad == fullscreen_.get()) {
        fullscreen_ = nullptr;
    } else if (ad == reward_.get()) {
        if (delegate_) {
            // playRewardVideo sets the flag before presenting and loadRewardAd clears it, so a
            // closed reward placeholder reports getReward.
            if (isViewComplete_)
                delegate_->getReward();
            else
                delegate_->incompleteReward();
        }
        reward_ = nullptr;
    }
}

void AdmobAdapter::loadRewardAd() {
    if (reward_) return;
    // Cleared only when a new request starts, not while an ad is already loaded.
    isViewComplete_ = false;
    std::weak_ptr<AdmobAdapter> self = weak_from_this();
    platform::AdNetworkService::shared().loadRewardAd(
        configured(platform::servicekeys::kAdNetworkReward),
        [self](std::shared_ptr<platform::AdNetworkService::Ad> ad, const platform::OptionalError& error) {
            if (auto adapter = self.lock()) adapter->reward_ = error ? nullptr : std::move(ad);
        });
}

void AdmobAdapter::playRewardVideo() {
    if (!reward_) {
        // With nothing loaded the delegate hears noReward at once; with a modal up, just below, it
        // hears nothing and the ad stays loaded.
        if (delegate_) delegate_->noReward();
        return;
    }
    if (ModalPresenter::shared().isModalPresented()) return;
    // A placeholder is watched to its end as soon as it is shown.
    isViewComplete_ = true;
    present(reward_);
}

void AdmobAdapter::configBannerSize(CGSize size) {
    // Nothing in this class clears isManualSize_, so the manual size applies to every later
    // banner.
    manualSize_ = size;
    isManualSize_ = true;
}

void AdmobAdapter::configBannerPosition(int position) {
    // 0 (configBannerPositionOnTop) puts the banner against the far edge of the safe area; any
    // other value puts it at the safe area's origin.y.
    bannerPosition_ = position;
}

CGSize AdmobAdapter::loadBannerSize() const {
    const CGRect safe = ModalPresenter::shared().safeArea();
    const double width = safe.size.width;
    // Example: safe width 320 with a manual 468 x 60 gives 320 x 60; with no manual size and a
    // scale of 2 the result is 320 x 90.
    if (isManualSize_) return CGSizeMake(std::min(manualSize_.width, width), manualSize_.height);
    // The adaptive height: 50 points on phones, 90 on tablets.
    return CGSizeMake(width, servicescreens::scale() > 1 ? 90 : 50);
}

void AdmobAdapter::showBannerAd() {
    // A banner whose scene went away without removeBannerAd is not shown
    // anywhere: let it go and make a new one.
    if (banner_ && !banner_->parent()) banner_ = nullptr;
    // A banner still in a scene is kept, so repeated calls never stack a second one.
    if (banner_) return;
    // If the network declines the banner unit, nothing is made and banner_ stays empty, so the
    // next call asks again.
    if (!platform::AdNetworkService::shared().loadBanner(configured(platform::servicekeys::kAdNetworkBanner)))
        return;
    const CGSize size = loadBannerSize();
    const CGRect safe = ModalPresenter::shared().safeArea();
    auto view = adplaceholders::banner(size);
    // Centred across the safe area: x 0, width 390 and a 320-wide banner give x = 35. With
    // position 0, a safe area from y 34 of height 810 and a 50-high banner give y = 794 for its
    // bottom left.
    const double x = safe.origin.x + (safe.size.width - size.width) / 2;
    const double y = bannerPosition_ == 0 ? safe.origin.y + safe.size.height - size.height : safe.origin.y;
    view->setPosition(CGPointMake(x, y));
    banner_ = view;
    ModalPresenter::shared().addOverlay(banner_.get());
}

void AdmobAdapter::removeBannerAd() {
    if (!banner_) return;
    ModalPresenter::shared().removeOverlay(banner_.get());
    banner_ = nullptr;
}

// ---- mediation network ------------------------------------------------------

IronSourceAdapter* IronSourceAdapter::sharedAdapter() {
    if (!gIronSource) gIronSource = std::make_shared<IronSourceAdapter>();
    return gIronSource.get();
}

void IronSourceAdapter::purgeSharedAdapter() {
    // No overlay to take down here; pending start callbacks find the weak pointer expired and
    // return.
    gIronSource.reset();
}

void IronSourceAdapter::configAppID(const std::string& appID, const std::string& fullScreenID,
                                    const std::string& rewardID) {
    appID_ = appID;
    fullscreenID_ = fullScreenID;
    rewardID_ = rewardID;
    std::vector<std::string> formats;
    // Only formats with a unit ID are requested; with both IDs empty the service is never
    // initialized, isSDKInitialized_ stays false and each load only sets its remembered flag.
    if (!fullscreenID_.empty()) {
        fullscreenDelegate_ = std::make_unique<IronSourceFullScreen>();
        formats.emplace_back("interstitial");
    }
    if (!rewardID_.empty()) formats.emplace_back("rewardedvideo");
    if (formats.empty()) return;
    std::weak_ptr<IronSourceAdapter> self = weak_from_this();
    platform::MediationService::shared().initialize(appID_, formats,
                                                    [self](const platform::OptionalError& error) {
                                                        auto adapter = self.lock();
                                                        // On error the adapter stays uninitialized and the
                                                        // remembered loads stay remembered.
                                                        if (!adapter || error) return;
                                                        adapter->isSDKInitialized_ = true;
                                                        // Loads asked for earlier now run, e.g. a
                                                        // loadFullScreenAd at launch that only set
                                                        // isFailToLoadFullscreenAd_.
                                                        if (adapter->isFailToLoadFullscreenAd_)
                                                            adapter->loadFullScreenAd();
                                                        if (adapter->isFailToLoadRewardAd_)
                                                            adapter->loadRewardAd();
                                                    });
}

void IronSourceAdapter::updatePrivacy() {
    ConsentManager* consent = ConsentManager::sharedManager();
    // Consent goes to the mediation service only for users in the EU; for others nothing is set.
    if (consent->isUserEU()) platform::MediationService::shared().setConsent(consent->isPersonalizedAd());
}

void IronSourceAdapter::loadFullScreenAd() {
    if (!isSDKInitialized_) {
        isFailToLoadFullscreenAd_ = true;
        return;
    }
    if (isFullScreenAdAvailable()) return;
    // Whenever no ad is ready, a new ad object replaces the old one, even one still loading.
    fullscreenAd_ = platform::MediationService::shared().makeAdObject(fullscreenID_);
    fullscreenAd_->loadAd();
}

void IronSourceAdapter::showFullScreenAd() {
    if (!isFullScreenAdAvailable() || ModalPresenter::shared().isModalPresented()) return;
    std::shared_ptr<platform::MediationService::AdObject> ad = fullscreenAd_;
    auto screen = adplaceholders::fullScreen(adplaceholders::Provider::Mediation, [] {});
    // The ad is consumed only if the placeholder actually went up.
    if (ModalPresenter::shared().presentModal(screen.get())) ad->consume();
}

void IronSourceAdapter::loadRewardAd() {
    if (!isSDKInitialized_) {
        isFailToLoadRewardAd_ = true;
        return;
    }
    if (isRewardAdAvailable()) return;
    rewardAd_ = platform::MediationService::shared().makeAdObject(rewardID_);
    rewardAd_->loadAd();
}

void IronSourceAdapter::playRewardVideo() {
    if (!isRewardAdAvailable()) {
        if (delegate_) delegate_->noReward();
        return;
    }
    if (ModalPresenter::shared().isModalPresented()) return;
    // Cleared before presenting; the placeholder's close callback sets it through
    // didRewardAdWithAdInfo before didCloseAdWithAdInfo reads it, so the delegate gets getReward.
    isViewRewardComplete_ = false;
    std::weak_ptr<IronSourceAdapter> self = weak_from_this();
    auto screen = adplaceholders::fullScreen(adplaceholders::Provider::Mediation, [self] {
        if (auto adapter = self.lock()) {
            adapter->didRewardAdWithAdInfo();
            adapter->didCloseAdWithAdInfo();
        }
    });
    if (ModalPresenter::shared().presentModal(screen.get())) rewardAd_->consume();
}

void IronSourceAdapter::didCloseAdWithAdInfo() {
    if (delegate_) {
        if (isViewRewardComplete_)
            delegate_->getReward();
        else
            delegate_->incompleteReward();
    }
    // Dropping the object makes isRewardAdAvailable false and lets the next loadRewardAd create a
    // new one.
    rewardAd_ = nullptr;
}
