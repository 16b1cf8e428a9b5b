#pragma once
// The game's one alert: an empty title, a message and one default-style
// button that closes it (the keyboard's Escape or Enter presses it too). Every
// alert the player meets (sign-in, a link that cannot be opened, no video) is
// this screen, presented through ModalPresenter like the services' other
// screens, so all of them look alike: the game dimmed behind an opaque light
// card with dark text and a blue button across it. The card hides what lies
// under it whole; only the dimmed rim shows the screen it was opened from.
//
//     AlertView::present(text(kSignIn), text(kOK));          // nothing after
//     AlertView::present("Saved", "OK", [this] { next(); }); // runs once closed
//     AlertView::presentWhenFree(text(kLinkFailed), text(kOK)); // after any screen up
//
// Main thread only.

#include <functional>
#include <string>

#include "engine/core/ccTypes.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCLayer.h"

class AlertView : public CCLayerColor {
public:
    static constexpr ccColor4B kDimColor{0, 0, 0, 110};
    static constexpr ccColor4B kCardColor{240, 240, 244, 255};
    static constexpr ccColor3B kTextColor{20, 20, 30};
    static constexpr ccColor4B kButtonColor{40, 110, 200, 255};

    // A window-sized alert; `action` (may be empty) runs after it has closed.
    static RefPtr<AlertView> alert(const std::string& message, const std::string& actionTitle,
                                   std::function<void()> action = {});
    // Makes one and presents it; false, and nothing shown, while another
    // modal screen is up (the player is answering that one).
    static bool present(const std::string& message, const std::string& actionTitle,
                        std::function<void()> action = {});
    // Presents one now or, while another modal screen is up (leaderboards, a
    // share sheet), as soon as it has gone: for news that comes on its own,
    // such as a link the desktop failed to open after the player moved on,
    // which must reach the player whatever screen is up. Nothing goes over
    // the screen the player is answering; the alert waits on the main loop
    // (tried every kWaitRetry seconds) and goes with it.
    static void presentWhenFree(const std::string& message, const std::string& actionTitle,
                                std::function<void()> action = {});
    static constexpr double kWaitRetry = 0.1;
    // Alerts waiting for the modal screen up to go.
    static std::size_t waitingCount();

    bool initWithMessage(const std::string& message, const std::string& actionTitle,
                         std::function<void()> action);

    // The button's answer: dismisses, then runs the action.
    void close();

    const std::string& message() const noexcept { return message_; }
    const std::string& actionTitle() const noexcept { return actionTitle_; }
    CCLabelTTF* messageLabel() const noexcept { return messageLabel_; }
    CCMenuItem* actionButton() const noexcept { return actionButton_; }
    // The opaque card, in window points.
    CGRect cardRect() const noexcept { return cardRect_; }

private:
    std::string message_;
    std::string actionTitle_;
    std::function<void()> action_;
    CCLabelTTF* messageLabel_ = nullptr; // a child
    CCMenuItem* actionButton_ = nullptr; // in a child menu
    CGRect cardRect_{};
};
