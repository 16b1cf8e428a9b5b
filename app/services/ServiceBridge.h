#pragma once
// The services as the playing scenes ask for them (game/screens/
// ScreenServices.h): a one-player score to both leaderboards, the panels'
// share button, and the advertising manager. The shell installs a subclass
// that adds its own main-menu scene:
//
//     class ShellServices : public ServiceBridge {
//         RefPtr<CCScene> mainMenuScene() override { ... }
//     };
//     ScreenServices::setShared(&shellServices);

#include "game/screens/ScreenServices.h"

class ServiceBridge : public ScreenServices {
public:
    void reportOnePlayerScore(int score) override;
    RefPtr<CCNode> makeShareButton() override;

    void setAdDelegate(AdManagerDelegate* delegate) override;
    void showBannerAd() override;
    void preLoadFullScreenAd() override;
    void loadFullScreenAd() override;
    void showOtherBannerAd() override;
    void removeBannerAd() override;
    void removeOtherBannerAd() override;
};
