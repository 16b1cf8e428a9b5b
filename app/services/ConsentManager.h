#pragma once
// Before any advertising network starts, the consent flow settles whether the
// user is under a consent regime (isUserEU) and whether personalised ads are
// allowed (isPersonalizedAd), keeps both in memory and in the user-defaults
// store ("isUserEU" 1/0; "isPersonalizedAd" stored inverted, 0 = allowed),
// then asks for tracking authorisation once per run; only that answer, moved
// to the main run loop, starts the ad networks through the delegate.
//
// The flow's steps and their order are those of the consent service's
// answers (platform/services/Consent.h): update → form status → form (when
// one must be shown) → flags saved or, after a failure before start-up,
// loaded → tracking prompt → ConfirmInitialization → SetupAdNetwork. After
// start-up a renewed flow (changePrivacy) only saves new flags, and tells the
// delegate ChangePrivacy when consent was obtained.
//
// Main thread only.

#include <functional>
#include <memory>

#include "engine/nodes/CCLayer.h"

// Told by the consent flow (spelled as the game has always spelled it).
class ConsentManagerDegelate {
public:
    virtual void SetupAdNetwork() = 0;
    virtual void ChangePrivacy() = 0;

protected:
    ~ConsentManagerDegelate() = default;
};

class ConsentManager : public std::enable_shared_from_this<ConsentManager> {
public:
    static ConsentManager* sharedManager();
    static void purgeSharedManager();

    void requestAdPrivacy();
    void changePrivacy();

    void ReceivedConsentInformation();
    void FailToReceiveConsentInformation();
    void LoadFrom();
    void NotRequiredToGetConsent();
    void ObtainedConsentState();
    void finishedSetup();
    void netowrkError();
    void ConfirmInitialization();
    void LoadSavedValue();
    void SaveCurrentVaule();

    void ConsentDebugIsEU(bool on) { DebugGeographyIsEU(on); }
    void ConsentDebugIsUS(bool on) { DebugGeographyIsUS(on); }
    void DebugGeographyIsEU(bool on);
    void DebugGeographyIsUS(bool on);

    ConsentManagerDegelate* delegate() const { return delegate_; }
    void setDelegate(ConsentManagerDegelate* delegate) { delegate_ = delegate; }
    bool isUserEU() const { return isUserEU_; }
    bool isPersonalizedAd() const { return isPersonalizedAd_; }
    bool isInitialized() const { return isInitialized_; }

private:
    void formDismissed();

    ConsentManagerDegelate* delegate_ = nullptr; // weak
    bool isTesting_ = false;
    bool isTestingEULocation_ = false;
    bool isTestingUSLocation_ = false;
    bool isUserEU_ = false;
    bool isPersonalizedAd_ = false;
    bool isInitialized_ = false;
};

// The tracking prompt, once per run.
class ATTManager : public std::enable_shared_from_this<ATTManager> {
public:
    // The first call creates the instance, which asks for authorisation.
    static ATTManager* sharedManager();
    static void purgeSharedManager();

    void initial();
    void loadAd();
    static bool allowTracking();
};

// The options screen's privacy button: a user under a consent regime can run
// the consent flow again. Empty for any other user.
class PrivacyButton : public CCLayer {
public:
    CC_CONSTRUCTOR(PrivacyButton, node)
    bool init() override;
};

// The consent form drawn by the program; `answered` gets the service's form
// answer after the form has dismissed itself.
RefPtr<CCLayer> consentFormScreen(std::function<void(int answer)> answered);
