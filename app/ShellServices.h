#pragma once
// The application's side of what the screens ask for: the main menu to go
// back to, the alert the menu shows, and stand-ins for the services that the
// game calls but this build does not carry (leaderboards, sharing,
// advertising, links to other applications, the store's review prompt).
// A stand-in does nothing visible: the player is never signed in (so the
// leaderboard button shows the sign-in alert), no advertisement is ever
// ready, and links are noted, not opened. Each service replaces its
// stand-in by overriding these calls.
//
// Main thread only.

#include <string>
#include <vector>

#include "game/screens/MenuServices.h"
#include "game/screens/ScreenServices.h"

class MyNavigationController;

class ShellServices : public ScreenServices, public MenuServices {
public:
    struct Config {
        bool advertising = false; // the advertising setting of the application
    };
    ShellServices(MyNavigationController* navController, Config config)
        : navController_(navController), config_(config) {}

    // ScreenServices
    RefPtr<CCScene> mainMenuScene() override;

    // MenuServices
    bool advertisingConfigured() override { return config_.advertising; }
    void openURL(const std::string& url) override { openedURLs_.push_back(url); }
    void presentAlert(const std::string& message, const std::string& ok) override;

    // The links asked for, in order (no other application is started).
    const std::vector<std::string>& openedURLs() const noexcept { return openedURLs_; }

private:
    MyNavigationController* navController_; // the application's: outlives the services
    Config config_;
    std::vector<std::string> openedURLs_;
};
