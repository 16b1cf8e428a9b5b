#pragma once
// The application's alert: an empty title, one message and one default
// action (the button, or the keyboard's Escape or Enter), drawn by the
// program over the running scene and presented from the navigation
// controller. The message wraps inside the card and is drawn with the
// interface fonts, so Chinese text is legible.
//
//     nav->presentViewController(AlertScreen::alert("請首先登入遊戲中心", "確定").get(), true);

#include <functional>
#include <string>

#include "app/NavigationController.h"
#include "engine/labels/CCLabelTTF.h"
#include "game/screens/Button.h"

class AlertScreen : public ModalScreen {
public:
    // `action` (may be empty) runs after the alert has been dismissed.
    static RefPtr<AlertScreen> alert(const std::string& message, const std::string& actionTitle,
                                     std::function<void()> action = {});
    bool initWithMessage(const std::string& message, const std::string& actionTitle,
                         std::function<void()> action);

    // The default action: dismisses, then runs the action.
    void cancel() override;

    const std::string& message() const noexcept { return message_; }
    CCLabelTTF* messageLabel() const noexcept { return messageLabel_; }
    Button* actionButton() const noexcept { return button_; }

private:
    std::string message_;
    std::function<void()> action_;
    CCLabelTTF* messageLabel_ = nullptr; // a child
    Button* button_ = nullptr;           // a child
};
