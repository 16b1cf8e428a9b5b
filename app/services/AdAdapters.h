#pragma once
// The two ad providers behind the advertising manager's small vocabulary
// (load, ready, show, banner on and off): AdmobAdapter over the ad network
// (a banner at the bottom of the safe area and full-screen ads) and
// IronSourceAdapter over the mediation network (full-screen ads; loads asked
// for before the network has started are remembered and replayed).
// Both carry a rewarded path that the game does not use.
//
// What they show are placeholders drawn by the program (AdPlaceholders.h),
// presented through the ModalPresenter. A full-screen ad never shows while
// another modal screen is up: show does nothing then and the ad stays ready.
// Unit identifiers and keys come from the service configuration and are
// never logged.
//
// Main thread only; the networks' answers arrive on the main loop.

#include <memory>
#include <string>

#include "engine/core/ccTypes.h"
#include "engine/nodes/CCNode.h"
#include "platform/services/AdServices.h"

// Rewarded path (spelled as the game has always spelled it).
class AdmobAdapterDegelate {
public:
    virtual void getReward() = 0;
    virtual void incompleteReward() = 0;
    virtual void noReward() = 0;

protected:
    ~AdmobAdapterDegelate() = default;
};
using IronSourceAdapterDelegate = AdmobAdapterDegelate;

class AdmobAdapter : public std::enable_shared_from_this<AdmobAdapter> {
public:
    static AdmobAdapter* sharedAdapter();
    static void purgeSharedAdapter();

    AdmobAdapter(); // starts the network

    void loadFullScreenAd();
    void showFullScreenAd();
    bool isFullScreenAdAvailable() const { return fullscreen_ != nullptr; }
    // The placeholder `ad` was closed.
    void adDidDismissFullScreenContent(const platform::AdNetworkService::Ad* ad);

    void loadRewardAd();
    void playRewardVideo();
    bool isRewardAdAvailable() const { return reward_ != nullptr; }

    void configBannerSize(CGSize size);
    void configBannerPosition(int position);
    void configBannerPositionOnTop() { configBannerPosition(0); }
    void configBannerPositionOnBottom() { configBannerPosition(1); }
    void showBannerAd();
    void removeBannerAd();
    // The banner's size: the manual size narrowed to the safe area, or the
    // adaptive height across the whole safe area.
    CGSize loadBannerSize() const;

    CCNode* banner() const { return banner_.get(); }
    int bannerPosition() const { return bannerPosition_; }
    AdmobAdapterDegelate* delegate() const { return delegate_; }
    void setDelegate(AdmobAdapterDegelate* delegate) { delegate_ = delegate; }

private:
    void present(std::shared_ptr<platform::AdNetworkService::Ad> ad);

    AdmobAdapterDegelate* delegate_ = nullptr;
    RefPtr<CCNode> banner_;
    std::shared_ptr<platform::AdNetworkService::Ad> fullscreen_;
    std::shared_ptr<platform::AdNetworkService::Ad> reward_;
    bool isViewComplete_ = false;
    int bannerPosition_ = 1;
    bool isManualSize_ = false;
    CGSize manualSize_{0, 0};
};

// Ignores every event of the mediation network's full-screen ads.
class IronSourceFullScreen {};

class IronSourceAdapter : public std::enable_shared_from_this<IronSourceAdapter> {
public:
    static IronSourceAdapter* sharedAdapter();
    static void purgeSharedAdapter();

    void configAppID(const std::string& appID, const std::string& fullScreenID, const std::string& rewardID);
    void updatePrivacy();

    void loadFullScreenAd();
    void showFullScreenAd();
    bool isFullScreenAdAvailable() const { return fullscreenAd_ && fullscreenAd_->isAdReady(); }
    void loadRewardAd();
    void playRewardVideo();
    bool isRewardAdAvailable() const { return rewardAd_ && rewardAd_->isAdReady(); }
    // The rewarded ad's events.
    void didRewardAdWithAdInfo() { isViewRewardComplete_ = true; }
    void didCloseAdWithAdInfo();

    bool isSDKInitialized() const { return isSDKInitialized_; }
    bool isFailToLoadFullscreenAd() const { return isFailToLoadFullscreenAd_; }
    IronSourceAdapterDelegate* delegate() const { return delegate_; }
    void setDelegate(IronSourceAdapterDelegate* delegate) { delegate_ = delegate; }

private:
    IronSourceAdapterDelegate* delegate_ = nullptr;
    bool isViewRewardComplete_ = false;
    std::string appID_, fullscreenID_, rewardID_;
    std::unique_ptr<IronSourceFullScreen> fullscreenDelegate_;
    std::shared_ptr<platform::MediationService::AdObject> fullscreenAd_, rewardAd_;
    bool isSDKInitialized_ = false;
    bool isFailToLoadRewardAd_ = false;
    bool isFailToLoadFullscreenAd_ = false;
};
