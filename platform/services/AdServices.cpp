/*
 * Keeps process-wide AdNetworkService and MediationService instances, created on first use by
 * shared(), whose outcomes follow the flags in script_. Loads and initialisation never call their
 * completion directly: they build the result, either an Ad or a ServiceError, and pass a closure
 * to deliverOnMain. resetShared drops an instance so the next shared() call builds a new one.
 */
#include "platform/services/AdServices.h"

namespace platform {

namespace {
std::unique_ptr<AdNetworkService> gNetwork;
std::unique_ptr<MediationService> gMediation;
constexpr const char* kAdDomain = "Advertising";
} // namespace

AdNetworkService& AdNetworkService::shared() {
    if (!gNetwork) gNetwork = std::make_unique<AdNetworkService>();
    return *gNetwork;
}

void AdNetworkService::resetShared() {
    gNetwork.reset();
}

void AdNetworkService::load(const std::string& unit, bool fill, LoadCompletion completion) {
    std::shared_ptr<Ad> ad;
    OptionalError failed;
    if (fill)
        ad = std::make_shared<Ad>(Ad{unit, ++serial_});
    else
        failed = ServiceError{kAdDomain, 3, "no fill"};
    // The ad and error are captured by value, so the completion sees this call's result whenever
    // the delivery runs.
    deliverOnMain([completion = std::move(completion), ad, failed] { completion(ad, failed); });
}

void AdNetworkService::loadFullScreenAd(const std::string& unit, LoadCompletion completion) {
    // Only full-screen requests are counted; reward loads go through load without touching a
    // counter.
    ++fullScreenLoads_;
    load(unit, script_.fillFullScreen, std::move(completion));
}

void AdNetworkService::loadRewardAd(const std::string& unit, LoadCompletion completion) {
    load(unit, script_.fillReward, std::move(completion));
}

// Banners answer synchronously with the script's flag and do not use deliverOnMain.
bool AdNetworkService::loadBanner(const std::string& /*unit*/) {
    return script_.fillBanner;
}

void MediationService::AdObject::loadAd() {
    // The closure holds only a weak pointer, so once every owner of alive_ is gone the delivery
    // finds it expired and does not touch this object.
    deliverOnMain([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) ready_ = fills_;
    });
}

MediationService& MediationService::shared() {
    if (!gMediation) gMediation = std::make_unique<MediationService>();
    return *gMediation;
}

void MediationService::resetShared() {
    gMediation.reset();
}

void MediationService::initialize(const std::string& /*appKey*/, const std::vector<std::string>& formats,
                                  std::function<void(const OptionalError&)> completion) {
    // Counted and stored before the failure check, so a failing initialisation still updates both.
    ++initCount_;
    formats_ = formats;
    OptionalError failed;
    if (script_.initFails) failed = ServiceError{kAdDomain, 1, "the mediation network did not start"};
    deliverOnMain([completion = std::move(completion), failed] { completion(failed); });
}

} // namespace platform
