/*
 * Builds a modal alert over the running scene: a dimmed full-window layer, a centred card, a
 * wrapped message label and one button, all scaled by 2 on tablets. alert() constructs it through
 * initWithMessage. The button's click goes to cancel, which dismisses the alert and only then runs
 * the stored action.
 */
#include "app/AlertScreen.h"

#include <algorithm>

#include "engine/director/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "platform/core/DeviceProfile.h"

RefPtr<AlertScreen> AlertScreen::alert(const std::string& message, const std::string& actionTitle,
                                       std::function<void()> action) {
    return makeInit<AlertScreen>(&AlertScreen::initWithMessage, message, actionTitle, std::move(action));
}

bool AlertScreen::initWithMessage(const std::string& message, const std::string& actionTitle,
                                  std::function<void()> action) {
    if (!ModalScreen::init()) return false;
    message_ = message;
    action_ = std::move(action);
    const CGSize win = CCDirector::sharedDirector()->winSize();
    const double s = platform::currentDevice().idiom == platform::UserInterfaceIdiom::Pad ? 2 : 1;
    const CGPoint centre = CGPointMake(win.width / 2, win.height / 2);

    // The scene shows through, dimmed.
    addChild(CCLayerColor::layerWithColor({0, 0, 0, 150}).get());
    // The card is sized with the layout scale s. For example, a phone window 320 points wide gives
    // s = 1, so the card is min(320 - 40, 280) = 280 wide and 130 high.
    const double width = std::min(win.width - 40 * s, 280.0 * s);
    const double height = 130 * s;
    auto card = CCLayerColor::layerWithColor({34, 38, 48, 240}, static_cast<GLfloat>(width),
                                             static_cast<GLfloat>(height));
    card->setPosition(CGPointMake(centre.x - width / 2, centre.y - height / 2));
    addChild(card.get());

    auto label = CCLabelTTF::labelWithString(message, CGSizeMake(width - 24 * s, 64 * s),
                                             kCCTextAlignmentCenter, "Helvetica", 17 * s);
    label->setPosition(CGPointMake(centre.x, centre.y + 22 * s));
    messageLabel_ = label.get();
    addChild(label.get());

    auto button = Button::node();
    button->setFontSize(static_cast<int>(18 * s));
    button->onClickImage("button.png", actionTitle, [this](CCObject*) { cancel(); });
    button->setPosition(CGPointMake(centre.x, centre.y - 36 * s));
    button_ = button.get();
    addChild(button.get());
    return true;
}

void AlertScreen::cancel() {
    // Dismissing removes the alert from its presenter, which may drop the last reference; this one
    // keeps the alert alive until the action has run.
    const RefPtr<AlertScreen> self = RefPtr<AlertScreen>::retain(this);
    // The action is taken out before dismissal, so a repeated cancel finds it empty.
    std::function<void()> action = std::move(action_);
    action_ = nullptr;
    dismiss();
    if (action) action();
}
