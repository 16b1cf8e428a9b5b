#pragma once
// What the main menu asks of the application around it: the leaderboard
// service, advertising, links to other applications, the store's review
// prompt, the one alert the menu shows, and the buttons of the sharing and
// consent services. The application shell installs its own; until it does
// (and in tests that run the menu alone) nothing happens, the player counts
// as not signed in and advertising is off.
//
//     class ShellMenuServices : public MenuServices { ... };
//     MenuServices::setShared(&shellMenuServices);   // kept, not owned
//
// Main thread only.

#include <functional>
#include <string>

#include "engine/core/CCObject.h"
#include "engine/nodes/CCNode.h"

class MenuServices {
public:
    virtual ~MenuServices() = default;

    // The installed services, or the do-nothing defaults.
    static MenuServices& shared();
    // Not owned; nullptr restores the defaults.
    static void setShared(MenuServices* services);

    // ---- leaderboards ----
    virtual void authenticateLocalPlayer() {}
    virtual bool isLocalplayerAvailable() { return false; }
    virtual void showLeaderBoard() {}

    // ---- advertising ----
    // The advertising setting of the application's configuration.
    virtual bool advertisingConfigured() { return false; }
    // The advertising manager's first use (which starts the consent flow).
    virtual void startAdvertising() {}
    virtual bool isFullScreenAdAvailable() { return false; }
    virtual void showFullScreenAd() {}
    // "Video Trailer": a full-screen ad on demand.
    virtual void playVideo() {}

    // ---- other applications ----
    // Opens a link in another application; the menu's links are fixed texts.
    // False when it could not be opened; when the application that took it
    // fails later, `failedLater` runs on the main loop. Either way the menu
    // tells the player.
    virtual bool openURL(const std::string& /*url*/, std::function<void()> /*failedLater*/) { return false; }
    // Whether the platform has an in-app review prompt.
    virtual bool canRequestReview() { return false; }
    virtual void requestReview() {}

    // ---- the shell's own screens ----
    // An alert with an empty title, `message` and one default action labelled
    // `ok` that only closes it, presented over the running scene; while
    // another of the shell's screens is up (leaderboards, a share sheet), as
    // soon as that one has gone.
    virtual void presentAlert(const std::string& /*message*/, const std::string& /*ok*/) {}
    // The social-network button of the main screen, which calls
    // `couldNotOpen` when its page cannot be opened, and the privacy-options
    // button of the options screen; nullptr when there is none.
    virtual RefPtr<CCNode> makeFacebookButton(std::function<void()> /*couldNotOpen*/) { return nullptr; }
    virtual RefPtr<CCNode> makePrivacyButton() { return nullptr; }
};

// The addresses the menu opens (a configuration of the application).
namespace menulinks {
inline constexpr const char* kMoreGames = "https://apps.example.org/developer/stonebrake";
inline constexpr const char* kWriteReview = "https://apps.example.org/app/star-capture/write-review";
} // namespace menulinks
