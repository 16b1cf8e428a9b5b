#include "app/services/AlertView.h"

#include "app/services/ModalPresenter.h"
#include "app/services/ServiceScreens.h"
#include "platform/core/RunLoop.h"

#include <memory>

namespace {
// The owner of the main loop's timers of waiting alerts.
constexpr char kWaitingAlerts = 0;
} // namespace

RefPtr<AlertView> AlertView::alert(const std::string& message, const std::string& actionTitle,
                                   std::function<void()> action) {
    return makeInit<AlertView>(&AlertView::initWithMessage, message, actionTitle, std::move(action));
}

bool AlertView::present(const std::string& message, const std::string& actionTitle,
                        std::function<void()> action) {
    auto view = alert(message, actionTitle, std::move(action));
    return view && ModalPresenter::shared().presentModal(view.get());
}

void AlertView::presentWhenFree(const std::string& message, const std::string& actionTitle,
                                std::function<void()> action) {
    if (present(message, actionTitle, action)) return;
    platform::RunLoop* loop = platform::RunLoop::mainRunLoop();
    if (!loop) return;
    // The texts wait, not a screen: it is made when it can be shown, over
    // whatever scene then runs. Several waiting come one after another.
    auto id = std::make_shared<platform::TimerId>(0);
    *id = loop->scheduleTimer(&kWaitingAlerts, kWaitRetry, true,
                              [loop, id, message, actionTitle, action = std::move(action)] {
                                  if (present(message, actionTitle, action)) loop->cancel(*id);
                              });
}

std::size_t AlertView::waitingCount() {
    platform::RunLoop* loop = platform::RunLoop::mainRunLoop();
    return loop ? loop->pendingCount(&kWaitingAlerts) : 0;
}

bool AlertView::initWithMessage(const std::string& message, const std::string& actionTitle,
                                std::function<void()> action) {
    const CGSize win = servicescreens::windowSize();
    if (!CCLayerColor::initWithColor(kDimColor, static_cast<GLfloat>(win.width),
                                     static_cast<GLfloat>(win.height)))
        return false;
    setPosition(CGPointMake(0, 0));
    message_ = message;
    actionTitle_ = actionTitle;
    action_ = std::move(action);
    // Not CCNode::scale(): the services' scale of the window.
    const float s = servicescreens::scale();
    const CGPoint centre = CGPointMake(win.width / 2, win.height / 2);

    // Opaque: a see-through card let the menu's buttons show through the text.
    const CGSize box = CGSizeMake(270 * s, 120 * s);
    cardRect_ = CGRectMake(centre.x - box.width / 2, centre.y - box.height / 2, box.width, box.height);
    auto card = servicescreens::panel(kCardColor, box);
    card->setPosition(cardRect_.origin);
    addChild(card.get());

    // A message too long for one line wraps inside the card.
    auto text = CCLabelTTF::labelWithString(message, servicescreens::kFont, 16 * s,
                                            CGSizeMake(box.width - 24 * s, 52 * s), kCCTextAlignmentCenter,
                                            kCCVerticalTextAlignmentCenter);
    text->setColor(kTextColor);
    text->setPosition(CGPointMake(centre.x, centre.y + 20 * s));
    messageLabel_ = text.get();
    addChild(text.get());

    auto button = servicescreens::textButton(actionTitle, 17 * s, CGSizeMake(box.width - 20 * s, 36 * s),
                                             kButtonColor, [this](CCObject*) { close(); });
    button->setPosition(CGPointMake(centre.x, centre.y - 30 * s));
    servicescreens::markCancelButton(button.get());
    actionButton_ = dynamic_cast<CCMenuItem*>(button->children()->objectAtIndex(0));
    addChild(button.get());
    return true;
}

void AlertView::close() {
    // Dismissing drops the presenter's hold on this alert.
    const RefPtr<AlertView> self = RefPtr<AlertView>::retain(this);
    std::function<void()> action = std::move(action_);
    action_ = nullptr;
    ModalPresenter::shared().dismissModal(this);
    if (action) action();
}
