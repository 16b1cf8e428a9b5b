// The main menu's options, theme and language screens, and the keyboard's
// way back through the menu.
#include "engine/labels/CCLabelTTF.h"
#include "engine/nodes/CCSprite.h"
#include "game/model/CheckerPlayerType.h"
#include "game/screens/BoardViews.h"
#include "game/screens/Button.h"
#include "game/screens/GameControl.h"
#include "game/screens/MainMenu.h"
#include "game/screens/MenuServices.h"

#include "game/screens/ScreenStyle.h"

namespace {

using screens::kDimOpacity;
using screens::kReturn;

constexpr const char* kThemeSetting[] = {"Theme Setting", "主題設定", "主题设定"};
constexpr const char* kLanguage[] = {"Language", "語言設定", "语言设定"};
constexpr const char* kSelectTheme[] = {"Select Theme", "選擇主題", "选择主题"};
// The same three names in every language.
constexpr const char* kLanguageNames[] = {"English", "繁體中文", "简体中文"};

} // namespace

void MainMenu::createOptionLayer() {
    CCLayer* layer = newScreen(Screen::Options);
    const double s = scale_;
    addButton(layer, text(kThemeSetting), 50 * s, [this, layer] {
        createBoardSelectLayer();
        leave(layer);
    });
    // The language screen takes the whole background, this screen with it.
    addButton(layer, text(kLanguage), 0, [this] { languageSelect(); });
    addButton(layer, text(kReturn), -50 * s, [this, layer] {
        createMainLayer();
        leave(layer);
    });
    if (auto privacy = MenuServices::shared().makePrivacyButton()) {
        privacy->setPosition(CGPointMake(50, 50));
        layer->addChild(privacy.get());
    }
}

void MainMenu::createBoardSelectLayer() {
    CCLayer* background = backgroundLayer_;
    CCLayer* layer = newScreen(Screen::Theme);
    const bool tablet = control_->device() == GameControl::Device::Tablet;
    if (auto dim = CCSprite::spriteWithFile(tablet ? "blackColor-iPad.png" : "blackColor.png")) {
        dim->setOpacity(kDimOpacity);
        dim->setPosition(centerPoint_);
        layer->addChild(dim.get());
    }
    // 200 points above the centre on every device.
    auto title = CCLabelTTF::labelWithString(text(kSelectTheme), "Helvetica", 15.0 * scale_);
    title->setPosition(CGPointMake(centerPoint_.x, centerPoint_.y + 200));
    layer->addChild(title.get());
    const double step = tablet ? 250 : 110;
    for (int theme = 0; theme < 3; ++theme) {
        auto button = Button::node();
        button->onClickFileImage(getBoardName(theme), "", [this, background, theme](CCObject*) {
            initPlayer_->setBoardType(theme);
            createBackgroundLayer();
            // The old background goes, and the theme screen with it.
            if (screenLayer_ && screenLayer_->parent() == background) screenLayer_ = nullptr;
            background->removeFromParentAndCleanup(true);
        });
        button->setPosition(CGPointMake(centerPoint_.x - step + step * theme, centerPoint_.y + 30));
        layer->addChild(button.get());
    }
}

void MainMenu::languageSelect() {
    if (backgroundLayer_) {
        removeChild(backgroundLayer_, true);
        backgroundLayer_ = nullptr;
    }
    auto language = CCLayer::node();
    CCLayer* layer = language.get();
    addChild(layer);
    screen_ = Screen::Language;
    screenLayer_ = layer;
    if (auto image = screens::backgroundSprite(backgroundName())) {
        image->setPosition(centerPoint_);
        layer->addChild(image.get());
    }
    const double s = scale_;
    for (int choice = 0; choice < 3; ++choice) {
        addButton(layer, kLanguageNames[choice], (50 - 50 * choice) * s, [this, layer, choice] {
            control_->setLanguage(choice);
            createBackgroundLayer();
            leave(layer);
        });
    }
}

bool MainMenu::goBack() {
    CCLayer* layer = screenLayer_;
    switch (screen_) {
    case Screen::Play:
    case Screen::Options:
        createMainLayer();
        break;
    case Screen::CaptureCount:
    case Screen::FreeCount:
        createPlayLayer();
        break;
    case Screen::Theme:
        // No Return button here: back leaves the theme as it was.
        createOptionLayer();
        break;
    case Screen::Language: {
        // The language screen of a first start has nothing behind it; from
        // the options, back rebuilds the background (which comes with the
        // main screen) and shows the options on it.
        if (control_->isFirstStart()) return false;
        createBackgroundLayer();
        CCLayer* main = screenLayer_;
        createOptionLayer();
        leave(main);
        break;
    }
    default:
        return false;
    }
    leave(layer);
    return true;
}
