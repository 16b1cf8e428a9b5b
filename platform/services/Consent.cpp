/*
 * Scripted consent and tracking services, each created on first use in a file-local pointer and
 * dropped by resetShared. ConsentService records each update request, then either fails or copies
 * the scripted statuses, and hands the outcome to deliverOnMain. loadForm succeeds only once an
 * update has made the form available. TrackingAuthorization starts one thread per request; the
 * thread waits on the gate, stores the answer under the mutex, then calls the completion. The
 * destructor joins those threads, so resetShared waits for answers still under way.
 */
#include "platform/services/Consent.h"

#include "platform/core/UserDefaults.h"

namespace platform {

namespace {
std::unique_ptr<ConsentService> gConsent;
std::unique_ptr<TrackingAuthorization> gTracking;
constexpr const char* kConsentDomain = "Consent";
} // namespace

ConsentService& ConsentService::shared() {
    if (!gConsent) gConsent = std::make_unique<ConsentService>();
    return *gConsent;
}

void ConsentService::resetShared() {
    gConsent.reset();
}

void ConsentService::requestConsentInfoUpdate(const ConsentRequestParameters& parameters,
                                              std::function<void(const OptionalError&)> completion) {
    lastParameters_ = parameters;
    ++updateCount_;
    OptionalError failed;
    // A failed update leaves both statuses as they were.
    if (script_.updateFails) {
        failed = ServiceError{kConsentDomain, 1, "the consent information could not be updated"};
    } else {
        formStatus_ = script_.formStatus;
        // Consent given in an earlier form stays until reset().
        if (consentStatus_ != kConsentObtained) consentStatus_ = script_.consentStatus;
    }
    // The statuses are already set when this queues, so the completion reads the updated values.
    deliverOnMain([completion = std::move(completion), failed] { completion(failed); });
}

void ConsentService::reset() {
    consentStatus_ = kConsentUnknown;
    formStatus_ = kFormUnknown;
}

void ConsentService::loadForm(std::function<void(bool, const OptionalError&)> completion) {
    OptionalError failed;
    // With the default script (form status 2), every load fails; a test must script form status 1
    // and run an update first.
    if (script_.formLoadFails || formStatus_ != kFormAvailable)
        failed = ServiceError{kConsentDomain, 2, "the consent form could not be loaded"};
    deliverOnMain([completion = std::move(completion), failed] { completion(!failed, failed); });
}

void ConsentService::answerForm(FormAnswer answer) {
    // Dismiss changes neither the status nor the user-defaults store.
    if (answer == FormAnswer::Dismiss) return;
    consentStatus_ = kConsentObtained;
    UserDefaults::standardUserDefaults().setString(
        answer == FormAnswer::Consent ? script_.vendorConsentsOnConsent : std::string("0"),
        "IABTCF_VendorConsents");
}

TrackingAuthorization& TrackingAuthorization::shared() {
    if (!gTracking) gTracking = std::make_unique<TrackingAuthorization>();
    return *gTracking;
}

void TrackingAuthorization::resetShared() {
    gTracking.reset();
}

TrackingAuthorization::~TrackingAuthorization() {
    waitForAnswers();
}

TrackingAuthorization::Status TrackingAuthorization::trackingAuthorizationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void TrackingAuthorization::requestTrackingAuthorization(std::function<void(Status)> completion) {
    ++requestCount_;
    // The answer and gate are copied now, so a later setAnswer or setAnswerGate leaves requests
    // already made unchanged.
    const Status answer = answer_;
    // The thread captures this, which is why the destructor joins it before the members go.
    threads_.emplace_back([this, answer, gate = gate_, completion = std::move(completion)] {
        if (gate) gate();
        {
            std::lock_guard lock(mutex_);
            status_ = answer;
        }
        if (completion) completion(answer);
    });
}

void TrackingAuthorization::waitForAnswers() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

} // namespace platform
