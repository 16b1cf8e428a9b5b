#pragma once
// The advertising services of this platform: an ad network (banners and
// full-screen ads) and a mediation network (full-screen ads). There is no
// advertiser here, so every ad they fill is a placeholder that the game draws
// itself; what they decide is only whether and when an ad is ready, which a
// test can script. Answers arrive on the main loop (deliverOnMain).
//
// Unit identifiers and keys are handed in from the application's
// configuration; the services keep them only to tell requests apart and
// never log them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/ServiceSupport.h"

namespace platform {

class AdNetworkService {
public:
    struct Script {
        bool fillFullScreen = true;
        bool fillReward = true;
        bool fillBanner = true;
    };
    // A filled full-screen or rewarded ad: placeholder content only.
    struct Ad {
        std::string unit;
        int serial = 0;
    };
    using LoadCompletion = std::function<void(std::shared_ptr<Ad>, const OptionalError&)>;

    static AdNetworkService& shared();
    static void resetShared();

    Script& script() { return script_; }

    void start() { ++startCount_; }
    int startCount() const { return startCount_; }

    void loadFullScreenAd(const std::string& unit, LoadCompletion completion);
    void loadRewardAd(const std::string& unit, LoadCompletion completion);
    int fullScreenLoadCount() const { return fullScreenLoads_; }
    // Whether a banner request for `unit` fills (placeholder content).
    bool loadBanner(const std::string& unit);

private:
    void load(const std::string& unit, bool fill, LoadCompletion completion);

    Script script_;
    int startCount_ = 0;
    int fullScreenLoads_ = 0;
    int serial_ = 0;
};

class MediationService {
public:
    struct Script {
        bool initFails = false;
        bool fill = true;
    };
    // One interstitial or rewarded ad object of the mediation network; its
    // readiness is the network's.
    class AdObject {
    public:
        explicit AdObject(std::string unit, bool fills) : unit_(std::move(unit)), fills_(fills) {}
        // Readiness comes on the main loop, as the network's callback would.
        void loadAd();
        bool isAdReady() const { return ready_; }
        // The ad has been shown and closed: it is no longer ready.
        void consume() { ready_ = false; }
        const std::string& unit() const { return unit_; }

    private:
        std::string unit_;
        bool fills_;
        bool ready_ = false;
        std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    };

    static MediationService& shared();
    static void resetShared();

    Script& script() { return script_; }

    // Starts the network for the application `appKey` with the ad formats
    // asked for; `completion(error)` on the main loop.
    void initialize(const std::string& appKey, const std::vector<std::string>& formats,
                    std::function<void(const OptionalError&)> completion);
    int initCount() const { return initCount_; }
    const std::vector<std::string>& formats() const { return formats_; }
    std::shared_ptr<AdObject> makeAdObject(const std::string& unit) {
        return std::make_shared<AdObject>(unit, script_.fill);
    }
    void setConsent(bool personalised) { consent_ = personalised; }
    bool consent() const { return consent_; }

private:
    Script script_;
    int initCount_ = 0;
    std::vector<std::string> formats_;
    bool consent_ = false;
};

} // namespace platform
