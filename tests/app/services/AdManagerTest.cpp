// The advertising manager: its 1200-second window on the virtual clock, the
// provider chosen by a scripted arc4random, no full-screen ad over another
// modal screen, nothing before the consent flow has ended, the "Video
// Trailer" button, and the two providers' own rules.
#include <gtest/gtest.h>

#include <deque>

#include "platform/core/Random.h"
#include "tests/app/services/ServiceFixture.h"

namespace {

using startest::ServiceWorld;

// The manager's reference clock answers kStart plus the world's now(), so every NexTime this file
// expects is written as kStart + world.now().
constexpr double kStart = 700000000; // seconds since 2001 at the world's time 0

// A world whose advertising manager has finished the consent flow, with the
// window's clock on the engine's virtual clock.
struct AdWorld : ServiceWorld {
    explicit AdWorld(const char* device = "phone") : ServiceWorld(device) {
        AdManager::setReferenceClock([this] { return kStart + now(); });
        ads = AdManager::sharedAdManager();
        // Settling lets the consent flow end; before that the manager has no adapters and ignores
        // ad calls, as the consent test below shows.
        settle();
    }
    // Both providers asked to load, and their answers in.
    void loadBoth(bool arm) {
        // loadFullScreenAd arms the manager, so a loaded ad counts as available;
        // preLoadFullScreenAd only loads the providers, leaving the manager's
        // isFullScreenAdAvailable false while an adapter's own may be true.
        if (arm)
            ads->loadFullScreenAd();
        else
            ads->preLoadFullScreenAd();
        settle();
    }
    // Read straight from the standard defaults; 0 until the manager first writes it, as the first
    // test expects.
    double nexTime() const { return platform::UserDefaults::standardUserDefaults().doubleForKey("NexTime"); }
    // The window reads the clock alone: the director sleeps through a long
    // wait instead of drawing a frame for every thirtieth of its seconds.
    void waitFor(double seconds) {
        engine.director->stopAnimation();
        runFor(seconds);
        engine.director->startAnimation();
    }
    AdManager* ads = nullptr;
};

// arc4random() answering from a list, counting draws.
struct ScriptedDraws {
    explicit ScriptedDraws(std::deque<std::uint32_t> values)
        : values_(std::move(values)), source_([this] {
              // Each call counts, even once the list is spent; from then on the last value
              // repeats, so {42} answers 42 on all thirty draws of the thirty_draws case.
              ++draws;
              if (values_.empty()) return last_;
              last_ = values_.front();
              values_.pop_front();
              return last_;
          }) {}
    int draws = 0;

private:
    std::deque<std::uint32_t> values_;
    std::uint32_t last_ = 0;
    // Declared last, so it is built after values_ and last_, which its function uses, and
    // destroyed before them.
    platform::ScopedArc4RandomSource source_;
};

TEST(AdManagerWindow, OpensAtMostOncePer1200Seconds) {
    AdWorld world;
    AdManager* ads = world.ads;
    EXPECT_EQ(world.nexTime(), 0);
    EXPECT_TRUE(ads->isTimeup()); // absent: yes, and the window opens now
    EXPECT_DOUBLE_EQ(world.nexTime(), kStart + world.now());
    const double opened = world.nexTime();
    // 1199 s after the window opened: still inside it, so no.
    world.waitFor(1199);
    EXPECT_FALSE(ads->isTimeup());
    world.runFor(1);
    EXPECT_FALSE(ads->isTimeup()); // exactly 1200 s: not above
    EXPECT_DOUBLE_EQ(world.nexTime(), opened);
    world.runFor(1);
    // 1201 s, above 1200: yes, and the window reopens at this moment.
    EXPECT_TRUE(ads->isTimeup());
    EXPECT_DOUBLE_EQ(world.nexTime(), kStart + world.now());

    // A stored time in the future (the clock was set back) or not above 0.
    for (double stored : {kStart + world.now() + 50, -5.0}) {
        platform::UserDefaults::standardUserDefaults().setDouble(stored, "NexTime");
        // Both a future time and a value not above 0 count as time up and are replaced by now.
        EXPECT_TRUE(ads->isTimeup()) << stored;
        EXPECT_DOUBLE_EQ(world.nexTime(), kStart + world.now());
    }
}

TEST(AdManagerWindow, ShowsOneAdAfterAPanelAndNoneUntilTheNextWindowAndPanel) {
    AdWorld world;
    // Like 49 in the choice cases below, 10 falls on the ad network's side.
    ScriptedDraws draws({10}); // the ad network
    world.loadBoth(true);
    ASSERT_TRUE(world.ads->isFullScreenAdAvailable());
    world.ads->showFullScreenAd();
    ASSERT_NE(world.modal(), nullptr);
    // While the ad is on screen, the manager will not show another.
    EXPECT_FALSE(world.ads->canShowFullScreenAd());
    world.tap(world.button("X"));
    EXPECT_EQ(world.modal(), nullptr);
    EXPECT_FALSE(world.ads->admob()->isFullScreenAdAvailable()) << "a dismissed ad is gone until a new load";

    // Back at the menu without a new panel: nothing.
    world.loadBoth(false);
    EXPECT_FALSE(world.ads->isFullScreenAdAvailable());
    world.ads->showFullScreenAd();
    EXPECT_EQ(world.modal(), nullptr);
    // A new panel within the window: ready, but the window says no.
    world.loadBoth(true);
    world.waitFor(600);
    world.ads->showFullScreenAd();
    EXPECT_EQ(world.modal(), nullptr);
    // The refused show still leaves the armed ad ready to show.
    EXPECT_TRUE(world.ads->canShowFullScreenAd());
    // The first show renewed the window, so 600 + 601 = 1201 s have now passed since, just above
    // 1200, and the same call shows the ad.
    world.waitFor(601);
    world.ads->showFullScreenAd();
    EXPECT_NE(world.modal(), nullptr);
}

struct ChoiceCase {
    const char* name;
    bool networkReady;
    bool mediationReady;
    std::deque<std::uint32_t> draws;
    const char* shown; // provider text on the placeholder, or nullptr
    // How many arc4random calls showFullScreenAd made.
    int drawsUsed;
};

class ProviderChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ProviderChoice, DrawsUntilThePickedProviderIsReady) {
    const ChoiceCase& c = GetParam();
    AdWorld world;
    // Set before loadBoth, so the providers' loads answer with these fills.
    platform::AdNetworkService::shared().script().fillFullScreen = c.networkReady;
    platform::MediationService::shared().script().fill = c.mediationReady;
    world.loadBoth(true);
    // Made after the loads, so only the draws of the show itself are scripted and counted.
    ScriptedDraws draws(c.draws);
    world.ads->showFullScreenAd();
    EXPECT_EQ(draws.draws, c.drawsUsed);
    if (c.shown) {
        ASSERT_NE(world.modal(), nullptr);
        EXPECT_NE(world.button("X"), nullptr);
        bool named = false;
        CCArray* children = world.modal()->children();
        // The placeholder names its provider in one of its labels; any label with that text
        // passes.
        for (unsigned long i = 0; children && i < children->count(); ++i)
            if (auto* label = dynamic_cast<CCLabelTTF*>(children->objectAtIndex(i)))
                named = named || label->string() == c.shown;
        EXPECT_TRUE(named) << c.shown;
        EXPECT_FALSE(world.ads->canShowFullScreenAd());
    } else {
        EXPECT_EQ(world.modal(), nullptr);
        EXPECT_TRUE(world.ads->canShowFullScreenAd());
    }
    // NexTime is renewed even when no provider was ready and nothing showed.
    EXPECT_DOUBLE_EQ(world.nexTime(), kStart + world.now()); // renewed either way
}

// Draws below 50 pick the network and 50 or above pick mediation; a pick whose provider is not
// ready draws again, up to 30 draws, after which nothing shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderChoice,
    ::testing::Values(
        ChoiceCase{"network_first", true, true, {49}, "Ad network", 1},
        ChoiceCase{"mediation_first", true, true, {50}, "Mediation network", 1},
        ChoiceCase{"network_drawn_but_only_mediation_ready", false, true, {0, 150}, "Mediation network", 2},
        ChoiceCase{"thirty_draws_of_an_empty_provider", false, true, {42}, nullptr, 30},
        ChoiceCase{"nothing_ready", false, false, {99}, nullptr, 30}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(AdManager, NoFullScreenAdOverAnotherModalScreen) {
    AdWorld world;
    world.loadBoth(true);
    // An alert stands in for another modal screen.
    world.ads->showVideoNotAvailable(); // an alert is up
    CCNode* alert = world.modal();
    ASSERT_NE(alert, nullptr);
    world.ads->showFullScreenAd();
    world.ads->playVideo();
    world.ads->admob()->showFullScreenAd();
    // Each of the manager's and adapters' show calls is tried; none covers the alert.
    world.ads->ironSource()->showFullScreenAd();
    EXPECT_EQ(world.modal(), alert);
    EXPECT_EQ(world.nexTime(), 0) << "the window was spent on an ad that could not show";
    EXPECT_TRUE(world.ads->canShowFullScreenAd());
    // The refused calls leave both loaded ads in place.
    EXPECT_TRUE(world.ads->admob()->isFullScreenAdAvailable());
    EXPECT_TRUE(world.ads->ironSource()->isFullScreenAdAvailable());
    world.tap(world.button("OK"));
    // Once the alert is dismissed, the same call shows the ad.
    world.ads->showFullScreenAd();
    EXPECT_NE(world.modal(), nullptr);
}

TEST(AdManager, CallsBeforeTheConsentFlowEndsDoNothingAndAreNotReplayed) {
    // A plain ServiceWorld, not settled: the consent flow is still running.
    ServiceWorld world;
    AdManager* ads = AdManager::sharedAdManager();
    ads->showBannerAd();
    ads->loadFullScreenAd();
    EXPECT_EQ(ads->admob(), nullptr);
    world.settle();
    ASSERT_NE(ads->admob(), nullptr);
    // The banner asked for before consent is not shown once it ends.
    EXPECT_EQ(ads->admob()->banner(), nullptr);
    EXPECT_EQ(platform::AdNetworkService::shared().fullScreenLoadCount(), 0);
    EXPECT_FALSE(ads->isFullScreenAdAvailable());
    EXPECT_EQ(platform::AdNetworkService::shared().startCount(), 1);
    // Mediation is started once, with interstitial as its only format.
    EXPECT_EQ(platform::MediationService::shared().formats(), std::vector<std::string>{"interstitial"});
}

TEST(AdManager, VideoTrailerPrefersMediationAndOtherwiseSaysNoVideoInTheLanguage) {
    AdWorld world;
    world.loadBoth(false); // loaded, not armed: the trailer ignores both
    world.ads->playVideo();
    ASSERT_NE(world.button("X"), nullptr);
    // Mediation's ad was the one played and is now spent; the network's is untouched.
    EXPECT_FALSE(world.ads->ironSource()->isFullScreenAdAvailable());
    EXPECT_TRUE(world.ads->admob()->isFullScreenAdAvailable());
    world.tap(world.button("X"));

    platform::AdNetworkService::shared().script().fillFullScreen = false;
    platform::MediationService::shared().script().fill = false;
    world.ads->playVideo(); // the network's ad is still held
    world.tap(world.button("X"));
    // Language 2: the alert's button and message below are in that language's strings.
    GameControl::sharedGameControl()->setLanguage(2);
    world.ads->playVideo();
    ASSERT_NE(world.modal(), nullptr);
    EXPECT_NE(world.button("确定"), nullptr);
    bool message = false;
    CCArray* children = world.modal()->children();
    for (unsigned long i = 0; children && i < children->count(); ++i)
        if (auto* label = dynamic_cast<CCLabelTTF*>(children->objectAtIndex(i)))
            message = message || label->string() == "目前没有视频可看";
    EXPECT_TRUE(message);
    // The trailer never touches the advertising window.
    EXPECT_EQ(world.nexTime(), 0);
}

TEST(AdAdapters, OneBannerAtTheBottomOfTheSafeAreaAsWideAsIt) {
    AdWorld world("tablet");
    AdmobAdapter* admob = world.ads->admob();
    world.ads->showBannerAd();
    CCNode* first = admob->banner();
    ASSERT_NE(first, nullptr);
    world.ads->showBannerAd();
    // A second show keeps the same banner rather than adding one.
    EXPECT_EQ(admob->banner(), first);
    world.ads->removeBannerAd();
    EXPECT_EQ(admob->banner(), nullptr);
    world.ads->showBannerAd();
    ASSERT_NE(admob->banner(), nullptr);
    const CGRect safe = ModalPresenter::shared().safeArea();
    // Placed at the safe area's origin, as wide as it, 90 high.
    EXPECT_EQ(admob->banner()->position().x, safe.origin.x);
    EXPECT_EQ(admob->banner()->position().y, safe.origin.y);
    EXPECT_EQ(admob->banner()->contentSize().width, safe.size.width);
    EXPECT_EQ(admob->banner()->contentSize().height, 90);

    admob->configBannerSize(CGSizeMake(5000, 40)); // narrowed to the safe area
    EXPECT_EQ(admob->loadBannerSize().width, safe.size.width);
    EXPECT_EQ(admob->loadBannerSize().height, 40);
}

TEST(AdAdapters, MediationLoadsBeforeStartAreReplayedOnceItHasStarted) {
    ServiceWorld world;
    IronSourceAdapter* mediation = IronSourceAdapter::sharedAdapter();
    mediation->loadFullScreenAd();
    // A load before the adapter is configured and started counts as failed.
    EXPECT_TRUE(mediation->isFailToLoadFullscreenAd());
    mediation->configAppID("key", "unit", "");
    EXPECT_FALSE(mediation->isFullScreenAdAvailable());
    // Settling finishes the start, which replays the remembered load.
    world.settle();
    EXPECT_TRUE(mediation->isSDKInitialized());
    EXPECT_TRUE(mediation->isFullScreenAdAvailable());

    // A start that fails leaves every later load remembered only.
    IronSourceAdapter::purgeSharedAdapter();
    platform::MediationService::shared().script().initFails = true;
    IronSourceAdapter* failed = IronSourceAdapter::sharedAdapter();
    failed->configAppID("key", "unit", "");
    world.settle();
    failed->loadFullScreenAd();
    world.settle();
    EXPECT_FALSE(failed->isSDKInitialized());
    EXPECT_FALSE(failed->isFullScreenAdAvailable());
}

TEST(AdAdapters, RewardWithNothingLoadedSaysNoReward) {
    ServiceWorld world;
    struct Rewards : AdmobAdapterDegelate {
        void getReward() override { ++got; }
        void incompleteReward() override { ++incomplete; }
        void noReward() override { ++none; }
        int got = 0, incomplete = 0, none = 0;
    } rewards;
    AdmobAdapter* admob = AdmobAdapter::sharedAdapter();
    admob->setDelegate(&rewards);
    admob->playRewardVideo();
    // Nothing loaded: the delegate hears noReward at once.
    EXPECT_EQ(rewards.none, 1);
    admob->loadRewardAd();
    world.settle();
    admob->playRewardVideo();
    // Closing a rewarded ad here counts as a full watch: one reward, and the ad is spent.
    world.tap(world.button("X"));
    EXPECT_EQ(rewards.got, 1);
    EXPECT_FALSE(admob->isRewardAdAvailable());
    // Cleared because rewards is local to this test while the shared adapter outlives it.
    admob->setDelegate(nullptr);
}

} // namespace
