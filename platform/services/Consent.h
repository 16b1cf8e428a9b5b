#pragma once
// The consent-form and tracking-authorisation services of this platform.
//
// ConsentService answers as a consent-form service does: a request to update
// the consent information, the form status and consent status it then
// reports, loading the form and the form's answer. No regulation applies to a
// desktop program by default, so the update reports form status 2 ("not
// required") unless a test scripts the form. The form itself is drawn by the
// game (it only needs the service's answer); its choice is handed back with
// answerForm(), which writes "IABTCF_VendorConsents" into the user-defaults
// store as the real service would ("0" for no personalised ads).
//
// TrackingAuthorization answers the tracking prompt on a thread of its own,
// as the real prompt may: whoever asks must move the answer to the main loop
// before acting on it. This platform never tracks, so the answer is
// "denied" (2) unless scripted.
//
// Every consent answer arrives on the main loop (deliverOnMain).

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/ServiceSupport.h"

namespace platform {

// Values as the consent-form service numbers them.
enum ConsentStatusValue {
    kConsentUnknown = 0,
    kConsentRequired = 1,
    kConsentNotRequired = 2,
    kConsentObtained = 3
};
enum FormStatusValue { kFormUnknown = 0, kFormAvailable = 1, kFormUnavailable = 2 };
enum DebugGeographyValue {
    kGeographyDisabled = 0,
    kGeographyEEA = 1,
    kGeographyRegulatedUSState = 3,
    kGeographyOther = 4
};

struct ConsentRequestParameters {
    bool tagForUnderAgeOfConsent = false;
    // Debug settings; empty devices and geography 0 when off.
    std::vector<std::string> testDeviceIdentifiers;
    int geography = kGeographyDisabled;
};

class ConsentService {
public:
    // What the form's player chooses.
    enum class FormAnswer { Consent, Refuse, Dismiss };
    struct Script {
        bool updateFails = false;
        int formStatus = kFormUnavailable;
        int consentStatus = kConsentNotRequired; // reported after an update
        bool formLoadFails = false;
        // What "IABTCF_VendorConsents" becomes when the player consents.
        std::string vendorConsentsOnConsent = "1";
    };

    static ConsentService& shared();
    static void resetShared();

    Script& script() { return script_; }

    void requestConsentInfoUpdate(const ConsentRequestParameters& parameters,
                                  std::function<void(const OptionalError&)> completion);
    int formStatus() const { return formStatus_; }
    int consentStatus() const { return consentStatus_; }
    // Forgets the stored consent: the next update reports the script again.
    void reset();
    const ConsentRequestParameters& lastParameters() const { return lastParameters_; }
    int updateCount() const { return updateCount_; }

    // Loads the form: `completion(loaded, error)`.
    void loadForm(std::function<void(bool loaded, const OptionalError&)> completion);
    // The drawn form's answer. Consent and Refuse settle the consent
    // (status 3) and write the vendor-consent string; Dismiss leaves the
    // status as it was.
    void answerForm(FormAnswer answer);

private:
    Script script_;
    int formStatus_ = kFormUnknown;
    int consentStatus_ = kConsentUnknown;
    ConsentRequestParameters lastParameters_;
    int updateCount_ = 0;
};

class TrackingAuthorization {
public:
    enum Status { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

    static TrackingAuthorization& shared();
    // Waits for answers under way, then starts afresh (tests).
    static void resetShared();

    ~TrackingAuthorization();

    // The answer the prompt gives (scripted); Denied unless set.
    void setAnswer(Status status) { answer_ = status; }
    // Runs on the answering thread before each answer, which waits for it to
    // return (tests hold an answer back this way); empty answers at once.
    void setAnswerGate(std::function<void()> gate) { gate_ = std::move(gate); }
    Status trackingAuthorizationStatus() const;
    // Asks; `completion(status)` runs on another thread, once.
    void requestTrackingAuthorization(std::function<void(Status)> completion);
    int requestCount() const { return requestCount_; }
    // Waits until every answer has been given (tests).
    void waitForAnswers();

private:
    Status answer_ = Denied;
    std::function<void()> gate_;
    mutable std::mutex mutex_;
    Status status_ = NotDetermined;
    int requestCount_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace platform
