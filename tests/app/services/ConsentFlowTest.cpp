// The consent flow from the consent service's answers to the start of the
// ad networks: the state table, the flags stored, the tracking prompt once
// per run, and a renewed flow after start-up.
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "tests/app/services/ServiceFixture.h"

namespace {

using platform::ConsentService;
using startest::ServiceWorld;

// Counts how often the consent manager calls back, so each test can check that the ad networks
// start exactly once and that a renewed flow reports itself through ChangePrivacy rather than
// SetupAdNetwork.
struct CountingDelegate : ConsentManagerDegelate {
    void SetupAdNetwork() override { ++setups; }
    void ChangePrivacy() override { ++changes; }
    int setups = 0;
    int changes = 0;
};

// One row of the state table: what the scripted consent service answers, what was stored before
// the run, which form button is pressed, and the two flags the flow must end with.
struct FlowCase {
    const char* name;
    bool updateFails;
    int formStatus;
    int consentStatus;
    bool formLoadFails;
    const char* formButton;    // pressed on the drawn form, or nullptr
    const char* vendorsBefore; // "IABTCF_VendorConsents" before the flow, or nullptr
    // At -1 neither stored flag is written, so storedPersonalBefore only counts when this is 0 or
    // more.
    int storedEUBefore;        // -1: nothing stored before
    int storedPersonalBefore;
    bool userEU;
    bool personalised;
};

class ConsentFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(ConsentFlow, EndsWithTheFlagsStoredAndTheNetworksStartedOnce) {
    const FlowCase& c = GetParam();
    ServiceWorld world;
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Earlier answers are written before requestAdPrivacy so that the flow can fall back on them,
    // as the update_fails_earlier_flags row needs.
    if (c.vendorsBefore) defaults.setString(c.vendorsBefore, "IABTCF_VendorConsents");
    if (c.storedEUBefore >= 0) {
        defaults.setInteger(c.storedEUBefore, "isUserEU");
        defaults.setInteger(c.storedPersonalBefore, "isPersonalizedAd");
    }
    // The script is set before the request so every answer of this run follows the row.
    ConsentService::Script& script = ConsentService::shared().script();
    script.updateFails = c.updateFails;
    script.formStatus = c.formStatus;
    script.consentStatus = c.consentStatus;
    script.formLoadFails = c.formLoadFails;

    CountingDelegate delegate;
    ConsentManager* consent = ConsentManager::sharedManager();
    consent->setDelegate(&delegate);
    consent->requestAdPrivacy();
    world.settle();
    // Only rows that name a button expect a form; until it is answered the networks must not have
    // started.
    if (c.formButton) {
        ASSERT_NE(world.modal(), nullptr) << "no consent form";
        EXPECT_EQ(delegate.setups, 0) << "the networks started before the form was answered";
        world.tap(world.button(c.formButton));
        world.settle();
    }
    EXPECT_EQ(world.modal(), nullptr);
    EXPECT_EQ(consent->isUserEU(), c.userEU);
    EXPECT_EQ(consent->isPersonalizedAd(), c.personalised);
    EXPECT_TRUE(consent->isInitialized());
    EXPECT_EQ(delegate.setups, 1);
    EXPECT_EQ(platform::TrackingAuthorization::shared().requestCount(), 1);
    // The two keys are stored differently: isUserEU holds 1 for an EU user, while isPersonalizedAd
    // holds 0 when ads are personalised and 1 when not, so form_refuse leaves 1 there.
    EXPECT_EQ(defaults.integerForKey("isUserEU"), c.userEU ? 1 : 0);
    EXPECT_EQ(defaults.integerForKey("isPersonalizedAd"), c.personalised ? 0 : 1);
    // Every row also checks what was sent with the update: no under-age tag and geography
    // disabled.
    EXPECT_FALSE(ConsentService::shared().lastParameters().tagForUnderAgeOfConsent);
    EXPECT_EQ(ConsentService::shared().lastParameters().geography, platform::kGeographyDisabled);
    // The delegate lives on this test's stack, so the shared manager must drop it before the test
    // returns.
    consent->setDelegate(nullptr);
}

using namespace platform;
// In update_fails_earlier_flags the stored 1 and 1 come back as userEU true and personalised
// false, matching the inverted second key; the obtained rows turn on the stored vendor string
// alone: "0" gives no personalised ads, "01" gives them. The row's name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsentFlow,
    ::testing::Values(
        FlowCase{"not_required_by_default", false, kFormUnavailable, kConsentNotRequired, false, nullptr,
                 nullptr, -1, 0, false, true},
        FlowCase{"update_fails_nothing_stored", true, 0, 0, false, nullptr, nullptr, -1, 0, false, true},
        FlowCase{"update_fails_earlier_flags", true, 0, 0, false, nullptr, nullptr, 1, 1, true, false},
        FlowCase{"form_status_unknown", false, kFormUnknown, 0, false, nullptr, nullptr, 1, 0, true, true},
        FlowCase{"form_load_fails", false, kFormAvailable, kConsentRequired, true, nullptr, nullptr, -1, 0,
                 false, true},
        FlowCase{"consent_status_unknown", false, kFormAvailable, kConsentUnknown, false, nullptr, nullptr,
                 -1, 0, true, false},
        FlowCase{"form_consent", false, kFormAvailable, kConsentRequired, false, "Consent", nullptr, -1, 0,
                 true, true},
        FlowCase{"form_refuse", false, kFormAvailable, kConsentRequired, false, "Do not consent", nullptr, -1,
                 0, true, false},
        FlowCase{"form_closed", false, kFormAvailable, kConsentRequired, false, "Close", nullptr, -1, 0, true,
                 false},
        FlowCase{"status_not_required", false, kFormAvailable, kConsentNotRequired, false, nullptr, nullptr,
                 -1, 0, false, true},
        FlowCase{"obtained_vendor_zero", false, kFormAvailable, kConsentObtained, false, nullptr, "0", -1, 0,
                 true, false},
        FlowCase{"obtained_vendor_other", false, kFormAvailable, kConsentObtained, false, nullptr, "01", -1,
                 0, true, true}),
    [](const auto& instance) { return std::string(instance.param.name); });

// The first flow is refused, then renewed twice: once answered with consent, once with a failing
// update.
TEST(ConsentFlow, RenewedFlowSavesFlagsButNeverStartsOrPromptsAgain) {
    ServiceWorld world;
    CountingDelegate delegate;
    ConsentService::Script& script = ConsentService::shared().script();
    script.formStatus = kFormAvailable;
    script.consentStatus = kConsentRequired;
    ConsentManager* consent = ConsentManager::sharedManager();
    consent->setDelegate(&delegate);
    consent->requestAdPrivacy();
    world.settle();
    world.tap(world.button("Do not consent"));
    world.settle();
    ASSERT_TRUE(consent->isInitialized());
    EXPECT_FALSE(consent->isPersonalizedAd());

    // The privacy button is there for this user and runs the flow again.
    auto privacy = PrivacyButton::node();
    // The privacy button has children only for a user the flow put under a consent regime, here
    // the EU user who refused.
    ASSERT_NE(privacy->children(), nullptr);
    consent->changePrivacy();
    world.settle();
    world.tap(world.button("Consent"));
    world.settle();
    EXPECT_TRUE(consent->isPersonalizedAd());
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().integerForKey("isPersonalizedAd"), 0);
    // The renewed flow calls ChangePrivacy once, and SetupAdNetwork is not called again.
    EXPECT_EQ(delegate.changes, 1);

    // A failing renewed flow changes nothing.
    script.updateFails = true;
    // With the update failing, the consent given before stays, and the network start and tracking
    // prompt counts stay at 1.
    consent->changePrivacy();
    world.settle();
    EXPECT_TRUE(consent->isPersonalizedAd());
    EXPECT_EQ(delegate.setups, 1);
    EXPECT_EQ(platform::TrackingAuthorization::shared().requestCount(), 1);
    consent->setDelegate(nullptr);
}

TEST(ConsentFlow, TheTrackingAnswerActsOnlyOnTheMainLoop) {
    ServiceWorld world;
    CountingDelegate delegate;
    ConsentManager* consent = ConsentManager::sharedManager();
    consent->setDelegate(&delegate);
    // The prompt's answer is held until the loop has finished its passes, so
    // that it cannot arrive while the loop still runs.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The gate runs on the answer's own thread and blocks it until release is set, at most a
    // minute, so the answer cannot land while the loop is still running.
    platform::TrackingAuthorization::shared().setAnswerGate([released] {
        if (released.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
            ADD_FAILURE() << "the tracking answer was not released within a minute";
    });
    consent->requestAdPrivacy();
    // One frame of 1/30 s is enough for the consent answer to arrive and the prompt to be asked.
    world.runFor(1.0 / 30); // the consent answer: the prompt is asked
    release.set_value();
    ASSERT_EQ(platform::TrackingAuthorization::shared().requestCount(), 1);
    // Once the answer thread is done, nothing has started yet, because its work waits for the main
    // loop; the single runOnce below is what starts the networks.
    platform::TrackingAuthorization::shared().waitForAnswers();
    // Answered on its own thread; nothing has started yet.
    EXPECT_EQ(delegate.setups, 0);
    EXPECT_FALSE(consent->isInitialized());
    world.engine.loop.runOnce();
    EXPECT_EQ(delegate.setups, 1);
    EXPECT_FALSE(ATTManager::allowTracking());
    consent->setDelegate(nullptr);
}

// Outside a consent regime the button may have no child array at all or an empty one; both pass.
TEST(PrivacyButton, EmptyForUsersOutsideAConsentRegime) {
    ServiceWorld world;
    ConsentManager::sharedManager()->requestAdPrivacy();
    world.settle();
    auto privacy = PrivacyButton::node();
    EXPECT_TRUE(!privacy->children() || privacy->children()->count() == 0);
}

} // namespace
