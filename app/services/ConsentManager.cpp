/*
 * Runs the ad-consent flow and the tracking prompt that follows it. requestAdPrivacy asks the
 * consent service for an update, and ReceivedConsentInformation uses the form status to mark the
 * user as unregulated, load the form through LoadFrom, or fail. Each branch ends in finishedSetup
 * or netowrkError, and both create the ATTManager. Its first creation asks for tracking
 * authorisation, and that answer, moved to the main loop, calls ConfirmInitialization, which
 * starts the ad networks once. Both managers live in file-level shared pointers, and each
 * asynchronous callback holds only a weak pointer, so answers that arrive after a purge are
 * dropped.
 */
#include "app/services/ConsentManager.h"

#include "app/services/ModalPresenter.h"
#include "app/services/ServiceScreens.h"
#include "engine/menus/CCMenu.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCSprite.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/Consent.h"
#include "platform/services/ServiceConfig.h"

namespace {

// Being owned by shared_ptrs made with make_shared lets weak_from_this give callbacks weak
// pointers, which expire when the instance is purged.
std::shared_ptr<ConsentManager> gConsent;
std::shared_ptr<ATTManager> gTracking;

platform::UserDefaults& defaults() {
    return platform::UserDefaults::standardUserDefaults();
}

// The configured test devices, comma separated.
std::vector<std::string> testDevices() {
    std::vector<std::string> out;
    const platform::ServiceConfig& config = platform::ServiceConfig::shared();
    if (!config.has(platform::servicekeys::kConsentTestDevices)) return out;
    std::string list = config.value(platform::servicekeys::kConsentTestDevices);
    std::size_t start = 0;
    // Takes one field per pass, skips empty fields, and treats a missing comma as the string's
    // end. For "a,,b" it pushes "a", skips the empty field at 2, pushes "b", and stops once start
    // passes the size; an empty list yields nothing.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) out.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

} // namespace

ConsentManager* ConsentManager::sharedManager() {
    if (!gConsent) gConsent = std::make_shared<ConsentManager>();
    return gConsent.get();
}

void ConsentManager::purgeSharedManager() {
    gConsent.reset();
}

// Either switch puts every later request in test mode; when both are on, EU wins over US in the
// geography choice.
void ConsentManager::DebugGeographyIsEU(bool on) {
    isTesting_ = true;
    isTestingEULocation_ = on;
}

void ConsentManager::DebugGeographyIsUS(bool on) {
    isTesting_ = true;
    isTestingUSLocation_ = on;
}

void ConsentManager::requestAdPrivacy() {
    platform::ConsentRequestParameters parameters;
    parameters.tagForUnderAgeOfConsent = false;
    // Test devices and a forced geography are sent only in test mode; otherwise the parameters
    // keep their defaults.
    if (isTesting_) {
        parameters.testDeviceIdentifiers = testDevices();
        parameters.geography = isTestingEULocation_   ? platform::kGeographyEEA
                               : isTestingUSLocation_ ? platform::kGeographyRegulatedUSState
                                                      : platform::kGeographyOther;
    }
    std::weak_ptr<ConsentManager> self = weak_from_this();
    platform::ConsentService::shared().requestConsentInfoUpdate(
        parameters, [self](const platform::OptionalError& e) {
            auto manager = self.lock();
            if (!manager) return;
            if (e)
                manager->FailToReceiveConsentInformation();
            else
                manager->ReceivedConsentInformation();
        });
}

// The service is reset before the new request, so the renewed flow does not start from the
// service's last answer.
void ConsentManager::changePrivacy() {
    platform::ConsentService::shared().reset();
    requestAdPrivacy();
}

// An unavailable form means no consent is needed, and an available one is loaded; any other status
// counts as a failure.
void ConsentManager::ReceivedConsentInformation() {
    const int status = platform::ConsentService::shared().formStatus();
    if (status == platform::kFormUnavailable)
        NotRequiredToGetConsent();
    else if (status == platform::kFormAvailable)
        LoadFrom();
    else
        FailToReceiveConsentInformation();
}

void ConsentManager::FailToReceiveConsentInformation() {
    netowrkError();
}

void ConsentManager::LoadFrom() {
    std::weak_ptr<ConsentManager> self = weak_from_this();
    platform::ConsentService::shared().loadForm([self](bool loaded, const platform::OptionalError& error) {
        auto manager = self.lock();
        if (!manager) return;
        if (!loaded || error) {
            manager->netowrkError();
            return;
        }
        // The stored consent status picks the outcome; Unknown is handled like a refusal:
        // regulated user, no personalised ads.
        switch (platform::ConsentService::shared().consentStatus()) {
        case platform::kConsentUnknown:
            manager->isUserEU_ = true;
            manager->isPersonalizedAd_ = false;
            manager->finishedSetup();
            break;
        case platform::kConsentRequired: {
            // The callback passes the button's answer to the service, and formDismissed then
            // decides from the status the service reports after it.
            auto form = consentFormScreen([self](int answer) {
                platform::ConsentService::shared().answerForm(
                    static_cast<platform::ConsentService::FormAnswer>(answer));
                if (auto again = self.lock()) again->formDismissed();
            });
            // A form that cannot be shown now (another screen is up) counts
            // as dismissed without consent, so the flow still ends.
            if (!ModalPresenter::shared().presentModal(form.get())) manager->formDismissed();
            break;
        }
        case platform::kConsentNotRequired:
            manager->NotRequiredToGetConsent();
            break;
        case platform::kConsentObtained:
            manager->ObtainedConsentState();
            break;
        default:
            manager->netowrkError();
            break;
        }
    });
}

// Only an obtained consent takes the consent path; any other status after the form leaves the user
// regulated without personalised ads.
void ConsentManager::formDismissed() {
    if (platform::ConsentService::shared().consentStatus() == platform::kConsentObtained) {
        ObtainedConsentState();
        return;
    }
    isUserEU_ = true;
    isPersonalizedAd_ = false;
    finishedSetup();
}

void ConsentManager::NotRequiredToGetConsent() {
    isUserEU_ = false;
    isPersonalizedAd_ = true;
    finishedSetup();
}

void ConsentManager::ObtainedConsentState() {
    isUserEU_ = true;
    // Personalised ads stay allowed unless the stored vendor-consent string is exactly "0"; a
    // missing key also allows them.
    const std::optional<std::string> vendors = defaults().stringForKey("IABTCF_VendorConsents");
    isPersonalizedAd_ = !(vendors && *vendors == "0");
    // In the first flow this finishes setup and leads to the tracking prompt; after start-up it
    // only saves the new flags and tells the delegate.
    if (!isInitialized_) {
        finishedSetup();
        return;
    }
    SaveCurrentVaule();
    if (delegate_) delegate_->ChangePrivacy();
}

void ConsentManager::finishedSetup() {
    SaveCurrentVaule();
    // Only the first call does anything: creating the instance starts the tracking prompt, and
    // later calls return the existing one without asking again.
    ATTManager::sharedManager();
}

void ConsentManager::netowrkError() {
    // After start-up a failure changes nothing, so the in-memory flags stand; before it, the flags
    // saved earlier are loaded and start-up still goes on to the tracking prompt.
    if (isInitialized_) return;
    LoadSavedValue();
    ATTManager::sharedManager();
}

void ConsentManager::ConfirmInitialization() {
    // Start the networks once per run, however often the flow ends.
    if (isInitialized_) return;
    // Setting the flag before the delegate call means a flow that ends during SetupAdNetwork
    // returns early instead of starting the networks again.
    isInitialized_ = true;
    if (delegate_) delegate_->SetupAdNetwork();
}

void ConsentManager::LoadSavedValue() {
    // Mirrors SaveCurrentVaule: isUserEU is true only for 1, and personalised ads are allowed only
    // for 0.
    isUserEU_ = defaults().integerForKey("isUserEU") == 1;
    isPersonalizedAd_ = defaults().integerForKey("isPersonalizedAd") == 0;
}

void ConsentManager::SaveCurrentVaule() {
    defaults().setInteger(isUserEU_ ? 1 : 0, "isUserEU");
    defaults().setInteger(isPersonalizedAd_ ? 0 : 1, "isPersonalizedAd");
}

ATTManager* ATTManager::sharedManager() {
    if (!gTracking) {
        gTracking = std::make_shared<ATTManager>();
        // initial runs only after the shared_ptr owns the instance, because weak_from_this inside
        // it needs that owner.
        gTracking->initial();
    }
    return gTracking.get();
}

void ATTManager::purgeSharedManager() {
    gTracking.reset();
}

void ATTManager::initial() {
    std::weak_ptr<ATTManager> self = weak_from_this();
    platform::TrackingAuthorization::shared().requestTrackingAuthorization(
        [self](platform::TrackingAuthorization::Status) {
            // Any thread: the answer is only acted on from the main loop.
            platform::deliverOnMain([self] {
                // The status is ignored: any answer starts the ad networks, unless the manager was
                // purged first.
                if (auto manager = self.lock()) manager->loadAd();
            });
        });
}

void ATTManager::loadAd() {
    ConsentManager::sharedManager()->ConfirmInitialization();
}

bool ATTManager::allowTracking() {
    return platform::TrackingAuthorization::shared().trackingAuthorizationStatus() ==
           platform::TrackingAuthorization::Authorized;
}

bool PrivacyButton::init() {
    if (!CCLayer::init()) return false;
    // The flag is read once, when the layer is built, so a user outside a consent regime gets an
    // empty layer.
    if (!ConsentManager::sharedManager()->isUserEU()) return true;
    auto normal = CCSprite::spriteWithFile("Privacy.png");
    auto selected = CCSprite::spriteWithFile("Privacy.png");
    // A missing image leaves the layer empty rather than failing init.
    if (!normal || !selected) return true;
    selected->setColor({150, 150, 150});
    auto item = CCMenuItemSprite::itemWithNormalSprite(
        normal.get(), selected.get(), [](CCObject*) { ConsentManager::sharedManager()->changePrivacy(); });
    auto menu = CCMenu::menuWithItems({item.get()});
    menu->setPosition(CGPointMake(0, 0));
    addChild(menu.get());
    return true;
}

RefPtr<CCLayer> consentFormScreen(std::function<void(int)> answered) {
    using namespace servicescreens;
    const CGSize win = windowSize();
    const float s = scale();
    auto screen = panel({250, 250, 252, 255}, win);
    CCLayer* layer = screen.get();
    auto title = label("Your privacy", 24 * s, {20, 20, 30});
    title->setPosition(CGPointMake(win.width / 2, win.height * 0.78));
    screen->addChild(title.get());
    auto text = paragraph("We and our partners use data to show you ads. Personalised ads use your data to "
                          "choose them; you can change your choice later from the options screen.",
                          14 * s, CGSizeMake(win.width * 0.85, 120 * s), {40, 40, 50});
    text->setPosition(CGPointMake(win.width / 2, win.height * 0.6));
    screen->addChild(text.get());
    auto button = [&](const char* caption, int answer, double y, ccColor4B face) {
        auto b = textButton(caption, 17 * s, CGSizeMake(win.width * 0.7, 42 * s), face,
                            [layer, answered, answer](CCObject*) {
                                // The retain keeps the layer alive through dismissModal, which may
                                // drop the presenter's reference, until answered has run.
                                RefPtr<CCLayer> keep = RefPtr<CCLayer>::retain(layer);
                                ModalPresenter::shared().dismissModal(layer);
                                if (answered) answered(answer);
                            });
        b->setPosition(CGPointMake(win.width / 2, y));
        // Only Close is marked as the cancel button.
        if (answer == static_cast<int>(platform::ConsentService::FormAnswer::Dismiss))
            markCancelButton(b.get());
        screen->addChild(b.get());
    };
    using Answer = platform::ConsentService::FormAnswer;
    button("Consent", static_cast<int>(Answer::Consent), win.height * 0.36, {40, 110, 200, 255});
    // The buttons are stacked 54*s apart, starting at 36% of the window height.
    button("Do not consent", static_cast<int>(Answer::Refuse), win.height * 0.36 - 54 * s,
           {110, 110, 120, 255});
    button("Close", static_cast<int>(Answer::Dismiss), win.height * 0.36 - 108 * s, {160, 160, 170, 255});
    return screen;
}
