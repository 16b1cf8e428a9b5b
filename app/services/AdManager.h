#pragma once
// The one object the game's screens talk to about advertising. It holds the
// two providers (created only when the consent flow has ended), decides when
// a full-screen ad may be shown (after a playing scene opened its pause or
// end panel, at most once per 1200-second window kept under "NexTime" in the
// user-defaults store), picks the provider at random, serves the main menu's
// "Video Trailer" button and tells the player when no video is available.
//
// Calls made before the providers exist do nothing and are not replayed. No
// full-screen ad is offered while another modal screen is up; the offer
// then leaves the window and the armed flag as they were.
//
// Time for the window is seconds since 1 January 2001, read from the wall
// clock unless a test sets its own clock. Main thread only.

#include <functional>
#include <memory>

#include "app/services/ConsentManager.h"
#include "game/screens/ScreenServices.h"

class AdmobAdapter;
class IronSourceAdapter;

class AdManager final : public ConsentManagerDegelate {
public:
    // Seconds between 1 January 1970 and 1 January 2001.
    static constexpr double kReferenceDateOffset = 978307200.0;
    static constexpr double kFullScreenWindow = 1200.0;

    static AdManager* sharedAdManager();
    static void purgeSharedAdManager();

    // Becomes the consent flow's delegate and starts it.
    AdManager();
    ~AdManager();
    AdManager(const AdManager&) = delete;
    AdManager& operator=(const AdManager&) = delete;

    void SetupAdNetwork() override;
    void ChangePrivacy() override {}

    void showBannerAd();
    void removeBannerAd();
    void showOtherBannerAd() {}
    void removeOtherBannerAd() {}

    void preLoadFullScreenAd();
    void loadFullScreenAd();
    bool isFullScreenAdAvailable() const;
    void showFullScreenAd();
    void enterForeground() { preLoadFullScreenAd(); }

    bool isTimeup();
    void savedCurrentTime();

    void playVideo();
    void showVideoNotAvailable();

    void AdBannerWillPresentFullScreen();
    void AdBannerDidDismissFullScreen();
    AdManagerDelegate* delegate() const { return delegate_; }
    void setDelegate(AdManagerDelegate* delegate) { delegate_ = delegate; }

    AdmobAdapter* admob() const { return admob_; }
    IronSourceAdapter* ironSource() const { return ironSource_; }
    bool canShowFullScreenAd() const { return canShowFullScreenAd_; }

    // The clock of "NexTime" (tests); empty restores the wall clock.
    static void setReferenceClock(std::function<double()> now);
    static double now();

private:
    AdManagerDelegate* delegate_ = nullptr; // weak: the playing scene on screen
    AdmobAdapter* admob_ = nullptr;         // shared adapters, alive for the run
    IronSourceAdapter* ironSource_ = nullptr;
    bool canShowFullScreenAd_ = false;
};
