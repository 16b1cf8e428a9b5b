#pragma once
// The application's side of what the screens ask for: the main menu to go
// back to, the alert the menu shows (AlertView, the game's one alert look,
// presented like the services' screens), and the platform services
// (app/services): the leaderboards through GameCenterHelper, advertising
// through AdManager, links through platform::LinkOpener, and the social and
// privacy buttons. The store's review prompt has no service: the menu's
// default (none) stays.
//
// Main thread only.

#include <string>

#include "app/services/ServiceBridge.h"
#include "game/screens/MenuServices.h"

class ShellServices : public ServiceBridge, public MenuServices {
public:
    struct Config {
        bool advertising = false; // the advertising setting of the application
    };
    explicit ShellServices(Config config) : config_(config) {}

    // ScreenServices
    RefPtr<CCScene> mainMenuScene() override;

    // MenuServices
    void authenticateLocalPlayer() override;
    bool isLocalplayerAvailable() override;
    void showLeaderBoard() override;
    bool advertisingConfigured() override { return config_.advertising; }
    void startAdvertising() override;
    bool isFullScreenAdAvailable() override;
    void showFullScreenAd() override;
    void playVideo() override;
    bool openURL(const std::string& url, std::function<void()> failedLater) override;
    void presentAlert(const std::string& message, const std::string& ok) override;
    RefPtr<CCNode> makeFacebookButton(std::function<void()> couldNotOpen) override;
    RefPtr<CCNode> makePrivacyButton() override;

private:
    Config config_;
};
