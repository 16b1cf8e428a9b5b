#pragma once
// Recommending the game: the share services offered, the share button of the
// playing scenes' panels with its list of services, the compose sheet of one
// service, and the main screen's button to the maker's social-network page.
//
// The sheets are drawn by the program and presented through the
// ModalPresenter; what the player sends is recorded by the platform's share
// services (platform/services/Sharing.h) with the board picture. The store
// links and the social-network addresses come from the service
// configuration.
//
// Main thread only.

#include <array>
#include <functional>
#include <string>

#include "engine/nodes/CCLayer.h"

class GameControl;

// Told how a compose sheet ended. Not retained.
class SocialShareDelegate {
public:
    virtual void messageSent() = 0;
    virtual void messageCancel() = 0;

protected:
    ~SocialShareDelegate() = default;
};

class SocialShare {
public:
    static SocialShare* shared();
    static void purgeShared();

    SocialShare();

    // 0 Facebook, 1 Twitter, 2 Tencent Weibo (system 7.0 or later only),
    // 3 Sina Weibo; any other index: false.
    bool isAvailable(int index) const;
    // Whether any of them is.
    bool isAvailable() const;
    // Opens the compose sheet of service `index` (nothing above 3 or below 0).
    void sendMessageUsing(int index);

    SocialShareDelegate* delegate() const { return delegate_; }
    void setDelegate(SocialShareDelegate* delegate) { delegate_ = delegate; }
    bool isOSVer70() const { return isOSVer70_; }

    // The texts of a share in `language`.
    static std::string messageText(int language);
    static std::string storeLink(int language);

private:
    SocialShareDelegate* delegate_ = nullptr;
    bool isOSVer70_ = false;
};

// The panels' "Share" button: an empty layer when no service is offered.
class SocialButton : public CCLayer {
public:
    CC_CONSTRUCTOR(SocialButton, node)
    bool init() override;

    bool isReady() const;
    void showSendMessageWindow();
    // The list's answer: 0 is the cancel button, 1 to 4 the listed services.
    void actionSheetClickedButtonAtIndex(int index);
    void sendShareMessageUsingChannel();

    int channel() const { return channel_; }
    // The service index of each listed button, in order; -1 past the end.
    const std::array<int, 4>& buttonID() const { return buttonID_; }

private:
    void sendLater(double);

    GameControl* control_ = nullptr;
    SocialShare* share_ = nullptr;
    std::array<int, 4> buttonID_{-1, -1, -1, -1};
    int channel_ = 0;
};

// The main screen's button to the maker's social-network page.
class FacebookButton : public CCLayer {
public:
    CC_CONSTRUCTOR(FacebookButton, node)
    bool init() override;
    // Opens the page in its own application when that can be opened, else
    // on the web; false when neither opened. `failedLater` runs on the main
    // loop when the application that took it fails afterwards.
    static bool openPage(std::function<void()> failedLater = {});
    // Called after a tap whose page could not be opened (the player is told).
    void setCouldNotOpen(std::function<void()> couldNotOpen) { couldNotOpen_ = std::move(couldNotOpen); }

private:
    std::function<void()> couldNotOpen_;
};

// Whether the dotted version `version` is at least `minimum`, number by number.
bool systemVersionAtLeast(const std::string& version, const std::string& minimum);
