// The consent service's answers, the tracking prompt's thread, and the
// scripted arc4random seam.
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/Random.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/AdServices.h"
#include "platform/services/Consent.h"
#include "tests/platform/services/ServiceTestSupport.h"

namespace {

// The captured locals are read only after waitForAnswers, which the test relies on to return once
// the callback has run on its other thread; reading them earlier would race with that thread.
TEST(TrackingAuthorization, AnswersOnAnotherThreadOnce) {
    platform::TrackingAuthorization tracking;
    tracking.setAnswer(platform::TrackingAuthorization::Authorized);
    std::thread::id answeredOn;
    platform::TrackingAuthorization::Status status = platform::TrackingAuthorization::NotDetermined;
    tracking.requestTrackingAuthorization([&](auto s) {
        answeredOn = std::this_thread::get_id();
        status = s;
    });
    tracking.waitForAnswers();
    EXPECT_NE(answeredOn, std::this_thread::get_id());
    EXPECT_EQ(status, platform::TrackingAuthorization::Authorized);
    EXPECT_EQ(tracking.trackingAuthorizationStatus(), platform::TrackingAuthorization::Authorized);
    EXPECT_EQ(tracking.requestCount(), 1);
}

TEST(ConsentService, NotRequiredUnlessScriptedAndFormAnswersWriteTheVendorString) {
    startest::TempFolder dir;
    // Points the shared defaults store into the temporary folder so the vendor string lands there;
    // the path is set back at the end, so later tests do not write into a folder that is gone.
    platform::UserDefaults::setStandardUserDefaultsPath(dir.path / "defaults");
    startest::MainLoop main;
    platform::ConsentService consent;
    // Starts true so that a callback that never ran fails the check; the answer comes only when
    // the main loop is drained.
    bool failed = true;
    consent.requestConsentInfoUpdate({}, [&](const platform::OptionalError& e) { failed = bool(e); });
    main.drain();
    EXPECT_FALSE(failed);
    EXPECT_EQ(consent.formStatus(), platform::kFormUnavailable);
    EXPECT_EQ(consent.consentStatus(), platform::kConsentNotRequired);

    // The script is set before the second update, and that update is what brings the scripted form
    // and consent statuses into effect.
    consent.script().formStatus = platform::kFormAvailable;
    consent.script().consentStatus = platform::kConsentRequired;
    consent.requestConsentInfoUpdate({}, [](auto&) {});
    bool loaded = false;
    consent.loadForm([&](bool l, auto&) { loaded = l; });
    main.drain();
    EXPECT_TRUE(loaded);
    // Dismiss leaves consent required; only Refuse moves it to obtained and writes the vendor
    // string checked below.
    consent.answerForm(platform::ConsentService::FormAnswer::Dismiss);
    EXPECT_EQ(consent.consentStatus(), platform::kConsentRequired);
    consent.answerForm(platform::ConsentService::FormAnswer::Refuse);
    EXPECT_EQ(consent.consentStatus(), platform::kConsentObtained);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey("IABTCF_VendorConsents"), "0");
    platform::UserDefaults::setStandardUserDefaultsPath({});
}

TEST(Arc4Random, ScriptedSourcesNestAndTheSystemSourceVaries) {
    {
        // Scripted sources stack: the inner one wins while it lives, and leaving its scope brings
        // back the outer one.
        platform::ScopedArc4RandomSource outer([] { return 7u; });
        EXPECT_EQ(platform::arc4random(), 7u);
        {
            platform::ScopedArc4RandomSource inner([] { return 9u; });
            EXPECT_EQ(platform::arc4random(), 9u);
        }
        EXPECT_EQ(platform::arc4random(), 7u);
    }
    // Up to eight more draws are compared with the first; the check fails only if every one of
    // them repeats it.
    bool differs = false;
    const std::uint32_t first = platform::arc4random();
    for (int i = 0; i < 8 && !differs; ++i)
        differs = platform::arc4random() != first;
    EXPECT_TRUE(differs);
}

TEST(MediationService, ReadinessArrivesOnTheMainLoop) {
    startest::MainLoop main;
    platform::MediationService mediation;
    auto ad = mediation.makeAdObject("unit");
    // Readiness is not set inside loadAd; it arrives only when the main loop is drained.
    ad->loadAd();
    EXPECT_FALSE(ad->isAdReady());
    main.drain();
    EXPECT_TRUE(ad->isAdReady());
    // With fill turned off, a later ad's load still completes on the loop but leaves it not ready.
    mediation.script().fill = false;
    auto empty = mediation.makeAdObject("unit");
    empty->loadAd();
    main.drain();
    EXPECT_FALSE(empty->isAdReady());
}

} // namespace
