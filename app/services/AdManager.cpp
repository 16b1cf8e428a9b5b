/*
 * Holds the game's single ad manager, which becomes the consent delegate when made and gets its
 * providers only when the consent flow calls SetupAdNetwork. A full-screen offer passes three
 * gates: no modal up, the window stored in user defaults has run out, and loadFullScreenAd has
 * armed the flag that a successful show clears. playVideo skips the window and the flag, prefers
 * the mediation network and falls back to an alert.
 */
#include "app/services/AdManager.h"

#include <chrono>

#include "app/services/AdAdapters.h"
#include "app/services/AlertView.h"
#include "app/services/ModalPresenter.h"
#include "game/screens/GameControl.h"
#include "platform/core/Random.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/ServiceConfig.h"

namespace {

std::unique_ptr<AdManager> gSharedAdManager;
// Clock set through setReferenceClock; while empty, now() reads the wall clock.
std::function<double()> gClock;

constexpr int kDraws = 30;
constexpr const char* kNexTime = "NexTime";

} // namespace

AdManager* AdManager::sharedAdManager() {
    if (!gSharedAdManager) gSharedAdManager = std::make_unique<AdManager>();
    return gSharedAdManager.get();
}

void AdManager::purgeSharedAdManager() {
    gSharedAdManager.reset();
}

AdManager::AdManager() {
    ConsentManager* consent = ConsentManager::sharedManager();
    consent->setDelegate(this);
    consent->requestAdPrivacy();
}

AdManager::~AdManager() {
    ConsentManager* consent = ConsentManager::sharedManager();
    // Cleared only if still this, so a delegate set later by another object is left alone.
    if (consent->delegate() == this) consent->setDelegate(nullptr);
}

void AdManager::setReferenceClock(std::function<double()> now) {
    gClock = std::move(now);
}

double AdManager::now() {
    // A test clock's value is used as it is, without the 2001 offset.
    if (gClock) return gClock();
    const auto since1970 = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
    return since1970.count() - kReferenceDateOffset;
}

void AdManager::SetupAdNetwork() {
    const platform::ServiceConfig& config = platform::ServiceConfig::shared();
    admob_ = AdmobAdapter::sharedAdapter();
    admob_->configBannerPositionOnBottom();
    ironSource_ = IronSourceAdapter::sharedAdapter();
    // The reward ID is empty, so the mediation network starts with interstitials only.
    ironSource_->configAppID(config.value(platform::servicekeys::kMediationAppKey),
                             config.value(platform::servicekeys::kMediationFullScreen), std::string());
}

void AdManager::showBannerAd() {
    if (admob_) admob_->showBannerAd();
}

void AdManager::removeBannerAd() {
    if (admob_) admob_->removeBannerAd();
}

void AdManager::preLoadFullScreenAd() {
    if (ironSource_) ironSource_->loadFullScreenAd();
    if (admob_) admob_->loadFullScreenAd();
}

void AdManager::loadFullScreenAd() {
    canShowFullScreenAd_ = true;
    preLoadFullScreenAd();
}

bool AdManager::isFullScreenAdAvailable() const {
    // Disarmed after each show until loadFullScreenAd is called again.
    if (!canShowFullScreenAd_) return false;
    if (ironSource_ && ironSource_->isFullScreenAdAvailable()) return true;
    return admob_ && admob_->isFullScreenAdAvailable();
}

bool AdManager::isTimeup() {
    const double stored = platform::UserDefaults::standardUserDefaults().doubleForKey(kNexTime);
    // A missing, zero, negative or NaN stored time counts as run out and starts a window now.
    if (!(stored > 0)) {
        savedCurrentTime();
        return true;
    }
    const double elapsed = now() - stored;
    // Stored 1000: at now 2300 elapsed is 1300 > 1200, so true and 2300 is stored; at 1500 elapsed
    // is 500, so false. A clock that went backwards (elapsed ≤ 0) also starts a new window.
    if (elapsed > kFullScreenWindow || !(elapsed > 0)) {
        savedCurrentTime();
        return true;
    }
    return false;
}

void AdManager::savedCurrentTime() {
    platform::UserDefaults::standardUserDefaults().setDouble(now(), kNexTime);
}

void AdManager::showFullScreenAd() {
    // Over another modal screen nothing is shown, and the window stays open
    // for the next offer.
    if (ModalPresenter::shared().isModalPresented()) return;
    // A true result has already stored the new window start, before any ad is known to be ready.
    if (!isTimeup()) return;
    // Each draw picks a provider, values under 50 choosing the ad network; a pick that is not
    // ready draws again. So one ready provider is found unless all 30 draws miss it, and then
    // nothing shows and the flag stays armed.
    for (int draw = 0; draw < kDraws; ++draw) {
        const bool network = platform::arc4random() % 100 < 50;
        if (network) {
            if (admob_ && admob_->isFullScreenAdAvailable()) {
                admob_->showFullScreenAd();
                canShowFullScreenAd_ = false;
                return;
            }
        } else if (ironSource_ && ironSource_->isFullScreenAdAvailable()) {
            ironSource_->showFullScreenAd();
            canShowFullScreenAd_ = false;
            return;
        }
    }
}

void AdManager::playVideo() {
    if (ModalPresenter::shared().isModalPresented()) return;
    if (ironSource_ && ironSource_->isFullScreenAdAvailable())
        ironSource_->showFullScreenAd();
    else if (admob_ && admob_->isFullScreenAdAvailable())
        admob_->showFullScreenAd();
    else
        showVideoNotAvailable();
}

void AdManager::showVideoNotAvailable() {
    static const char* const kMessages[3] = {"No Video is available", "目前沒有視頻可看", "目前没有视频可看"};
    static const char* const kOK[3] = {"OK", "確定", "确定"};
    int language = GameControl::sharedGameControl()->language();
    // Indexes 1 and 2 pick the other two texts; any other language falls back to entry 0.
    if (language != 1 && language != 2) language = 0;
    AlertView::present(kMessages[language], kOK[language]);
}

void AdManager::AdBannerWillPresentFullScreen() {
    if (delegate_) delegate_->AdBannerWillPresentFullScreen();
}

void AdManager::AdBannerDidDismissFullScreen() {
    if (delegate_) delegate_->AdBannerDidDismissFullScreen();
}
