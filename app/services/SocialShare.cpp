/*
 * Offers the game for sharing on four services through the program's own sheets, and opens the
 * social page. SocialButton shows a share button only when the system is at least 6.0 and some
 * service is available. A tap lists the available services in an action sheet; the choice is
 * stored, and after a scheduled 0.2 second delay SocialShare::sendMessageUsing() presents the
 * compose sheet. A sent post is recorded with the platform's share services, and the delegate
 * hears messageSent() or messageCancel().
 */
#include "app/services/SocialShare.h"

#include "app/services/ModalPresenter.h"
#include "app/services/ShareSheets.h"
#include "engine/core/CCScheduler.h"
#include "engine/director/CCDirector.h"
#include "engine/menus/CCMenu.h"
#include "engine/nodes/CCSprite.h"
#include "game/screens/Button.h"
#include "game/screens/GameControl.h"
#include "platform/core/DeviceProfile.h"
#include "platform/core/Resources.h"
#include "platform/services/ServiceConfig.h"
#include "platform/services/Sharing.h"

namespace {

std::unique_ptr<SocialShare> gSharedSocialShare;

// The services' names as the list and the compose sheet show them, by
// language (English, traditional and simplified Chinese).
constexpr const char* kServiceNames[4][3] = {{"Facebook", "Facebook", "Facebook"},
                                             {"Twitter", "Twitter", "Twitter"},
                                             {"Tencent weibo", "騰訊微博", "腾讯微博"},
                                             {"Sina weibo", "新浪微博", "新浪微博"}};

int languageIndex() {
    const int language = GameControl::sharedGameControl()->language();
    return language == 1 || language == 2 ? language : 0;
}

// Reads dot-separated decimal numbers up to the first other character. "7.0.1" gives {7, 0, 1},
// "7." gives {7, 0}, and an empty or non-numeric string gives {}. Each part is capped at 1000000
// so a long run of digits cannot overflow.
std::vector<long> versionNumbers(const std::string& version) {
    std::vector<long> out;
    long n = 0;
    bool any = false;
    for (char c : version) {
        if (c >= '0' && c <= '9') {
            n = n * 10 + (c - '0');
            any = true;
            if (n > 1000000) n = 1000000;
        } else if (c == '.') {
            out.push_back(n);
            n = 0;
            any = false;
        } else {
            break;
        }
    }
    if (any || !out.empty()) out.push_back(n);
    return out;
}

} // namespace

// Pads the shorter list with zeros and compares lexicographically. "6.1.3" against "7.0" compares
// {6, 1, 3} with {7, 0, 0} and is false at the first part. "7" against "7.0" compares equal and is
// true.
bool systemVersionAtLeast(const std::string& version, const std::string& minimum) {
    std::vector<long> a = versionNumbers(version), b = versionNumbers(minimum);
    const std::size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    return a >= b;
}

SocialShare* SocialShare::shared() {
    if (!gSharedSocialShare) gSharedSocialShare = std::make_unique<SocialShare>();
    return gSharedSocialShare.get();
}

void SocialShare::purgeShared() {
    gSharedSocialShare.reset();
}

SocialShare::SocialShare()
    : isOSVer70_(systemVersionAtLeast(platform::currentDevice().systemVersion, "7.0")) {}

// Index 2 also needs system 7.0. The index is cast directly to the platform's service type, so
// that type's order must match kServiceNames.
bool SocialShare::isAvailable(int index) const {
    if (index < 0 || index > 3) return false;
    if (index == 2 && !isOSVer70_) return false;
    return platform::ShareServices::shared().isAvailableForServiceType(
        static_cast<platform::ShareService>(index));
}

bool SocialShare::isAvailable() const {
    for (int i = 0; i < 4; ++i)
        if (isAvailable(i)) return true;
    return false;
}

std::string SocialShare::messageText(int language) {
    switch (language) {
    case 1:
        return "建議你下載來玩，實在太過癮了。\n";
    case 2:
        return "建议你下载来玩，实在太过瘾了。\n";
    default:
        return "Suggest you to play!\n";
    }
}

std::string SocialShare::storeLink(int language) {
    const platform::ServiceConfig& config = platform::ServiceConfig::shared();
    switch (language) {
    case 1:
        return config.value(platform::servicekeys::kStorePageTW);
    case 2:
        return config.value(platform::servicekeys::kStorePageCN);
    default:
        return config.value(platform::servicekeys::kStorePageUS);
    }
}

void SocialShare::sendMessageUsing(int index) {
    if (index < 0 || index > 3) return;
    const int language = languageIndex();
    sharesheets::ComposeContent content;
    content.service = index;
    content.text = messageText(language);
    content.link = storeLink(language);
    content.imageFile = "ChineseCheckerBoard.jpg";
    static const char* const kPost[3] = {"Post", "發佈", "发布"};
    static const char* const kCancel[3] = {"Cancel", "取消", "取消"};
    content.serviceName = kServiceNames[index][language];
    content.post = kPost[language];
    content.cancel = kCancel[language];
    // The callback holds its own copy of the content and reads delegate_ when the sheet finishes.
    // The image goes into the post only when the bundle finds the file.
    auto sheet = sharesheets::composeSheet(content, [this, content](bool sent, const std::string& text) {
        if (sent) {
            platform::SharePost post;
            post.service = static_cast<platform::ShareService>(content.service);
            post.text = text;
            post.link = content.link;
            if (auto path = platform::ResourceBundle::mainBundle().pathForResource(content.imageFile))
                post.image = platform::decodeImageFile(*path);
            platform::ShareServices::shared().record(post);
            if (delegate_) delegate_->messageSent();
        } else if (delegate_) {
            delegate_->messageCancel();
        }
    });
    // When another modal screen is up, presentModal() refuses: nothing is shown and neither
    // delegate method is called.
    ModalPresenter::shared().presentModal(sheet.get());
}

bool SocialButton::init() {
    if (!CCLayer::init()) return false;
    // Below 6.0, or when no service is available, init still succeeds but leaves an empty layer.
    // Below 6.0 share_ stays null, so isReady() is false.
    if (!systemVersionAtLeast(platform::currentDevice().systemVersion, "6.0")) return true;
    share_ = SocialShare::shared();
    if (!isReady()) return true;
    control_ = GameControl::sharedGameControl();
    auto button = Button::node();
    if (control_->device() == GameControl::Device::Tablet) button->setFontSize(button->fontSize() * 2);
    const int language = control_->language();
    button->onClickImage("button.png", language == 1 || language == 2 ? "分享" : "Share",
                         [this](CCObject*) { showSendMessageWindow(); });
    button->setPosition(CGPointMake(0, 0));
    addChild(button.get());
    return true;
}

bool SocialButton::isReady() const {
    return share_ && share_->isAvailable();
}

void SocialButton::showSendMessageWindow() {
    static const char* const kTitles[3] = {"Share this game", "分享此遊戲", "分享此游戏"};
    static const char* const kCancel[3] = {"No, Thanks", "不用了，謝謝", "不用了，谢谢"};
    const int language = languageIndex();
    std::vector<std::string> labels;
    // buttonID_ maps each list row to its service. With only Twitter and Sina weibo available it
    // becomes {1, 3, -1, -1}, and the rows read "Share to Twitter" and "Share to Sina weibo".
    buttonID_.fill(-1);
    for (int index = 0; index < 4; ++index) {
        if (!share_->isAvailable(index)) continue;
        buttonID_[labels.size()] = index;
        const std::string name = kServiceNames[index][language];
        labels.push_back(language == 0 ? "Share to " + name : name + " 分享");
    }
    // The sheet's callback holds a reference that keeps the button alive for as long as the
    // callback exists.
    RefPtr<SocialButton> self = RefPtr<SocialButton>::retain(this);
    auto sheet = sharesheets::actionSheet(kTitles[language], kCancel[language], labels, [self](int index) {
        self->actionSheetClickedButtonAtIndex(index);
    });
    ModalPresenter::shared().presentModal(sheet.get());
}

void SocialButton::actionSheetClickedButtonAtIndex(int index) {
    // Rejects cancel (0) and rows without a service. In the example above, row 2 reads
    // buttonID_[1], which is service 3. The service is kept in channel_ because the scheduled call
    // receives only the elapsed time.
    if (index < 1 || index > 4 || buttonID_[index - 1] < 0) return;
    channel_ = buttonID_[index - 1];
    // On the engine's scheduler: it waits while the director is paused and
    // is dropped if the button leaves the scene first.
    scheduleOnce(&SocialButton::sendLater, 0.2);
}

void SocialButton::sendLater(double) {
    sendShareMessageUsingChannel();
}

void SocialButton::sendShareMessageUsingChannel() {
    if (share_) share_->sendMessageUsing(channel_);
}

bool FacebookButton::init() {
    if (!CCLayer::init()) return false;
    auto normal = CCSprite::spriteWithFile("facebook.png");
    auto selected = CCSprite::spriteWithFile("facebook.png");
    // Without either image the layer stays empty, but init still succeeds.
    if (!normal || !selected) return true;
    selected->setColor({150, 150, 150});
    auto item = CCMenuItemSprite::itemWithNormalSprite(normal.get(), selected.get(), [this](CCObject*) {
        // The answer may come after this button has gone: it holds the
        // function, not the button.
        if (!openPage(couldNotOpen_) && couldNotOpen_) couldNotOpen_();
    });
    auto menu = CCMenu::menuWithItems({item.get()});
    menu->setPosition(CGPointMake(0, 0));
    addChild(menu.get());
    return true;
}

bool FacebookButton::openPage(std::function<void()> failedLater) {
    const platform::ServiceConfig& config = platform::ServiceConfig::shared();
    platform::LinkOpener& opener = platform::LinkOpener::shared();
    const std::string app = config.value(platform::servicekeys::kSocialPageApp);
    // Tries the app's address first when it can be opened, otherwise the web address. Either way
    // failedLater goes with the request, and a false return is the immediate failure that the tap
    // handler answers.
    if (platform::LinkOpener::canOpenURL(app)) return opener.openURL(app, std::move(failedLater));
    return opener.openURL(config.value(platform::servicekeys::kSocialPageWeb), std::move(failedLater));
}
