/*
 * Builds two kinds of button: a labelled image button made of a one-item menu with a text label
 * centred on it, and a direction arrow made of two stacked sprites. For `Button`, `init` sets the
 * text style, one of the two `onClick…` calls makes a normal and a pressed sprite and hands them
 * to `build`, and `build` reads the style once and keeps raw pointers to the item and label.
 * `setString`, `isEnable` and `isDisable` check those pointers first, so calling them before a
 * build does nothing. `ArrowButton` shows its highlight by swapping the opacity of its two
 * sprites.
 */
#include "game/screens/Button.h"

#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenu.h"
#include "engine/nodes/CCSprite.h"
#include "game/model/CheckerPlayerType.h"
#include "game/screens/BoardViews.h"

namespace {
constexpr ccColor3B kPressedTint{150, 150, 150};
}

// Sets the same style the fields start with. Callers change it between `node()` and the build,
// because `build` reads it only once.
bool Button::init() {
    if (!CCLayer::init()) return false;
    font_ = "Helvetica";
    color_ = {255, 255, 255};
    fontSize_ = 18;
    return true;
}

void Button::onClickImage(const std::string& frameName, std::string_view label, CCMenuItemBlock block) {
    // The frame is loaded twice because the normal and pressed images must be two separate sprite
    // nodes.
    build(screens::frameSprite(frameName), screens::frameSprite(frameName), label, std::move(block));
}

void Button::onClickFileImage(const std::string& fileName, std::string_view label, CCMenuItemBlock block) {
    auto normal = CCSprite::spriteWithFile(fileName);
    auto selected = CCSprite::spriteWithFile(fileName);
    // If either file fails to load, both become empty sprites, so `build` always gets two non-null
    // sprites.
    if (!normal || !selected) {
        normal = CCSprite::node();
        selected = CCSprite::node();
    }
    build(std::move(normal), std::move(selected), label, std::move(block));
}

void Button::build(RefPtr<CCSprite> normal, RefPtr<CCSprite> selected, std::string_view label,
                   CCMenuItemBlock block) {
    // Only the pressed copy is tinted, so the image darkens only while it is held.
    selected->setColor(kPressedTint);
    auto item = CCMenuItemSprite::itemWithNormalSprite(normal.get(), selected.get(), std::move(block));
    // Raw pointers: the menu owns the item and the layer owns the label as children, so they live
    // as long as the button does.
    item_ = item.get();
    auto menu = CCMenu::menuWithItems({item.get()});
    // The menu and the label both sit at the layer's origin, so the button's position is the
    // centre of both.
    menu->setPosition(CGPointZero);
    auto text = CCLabelTTF::labelWithString(label, font_, fontSize_);
    text->setColor(color_);
    text->setPosition(CGPointZero);
    label_ = text.get();
    addChild(menu.get());
    addChild(text.get());
}

void Button::setString(std::string_view text) {
    if (label_) label_->setString(text);
}

void Button::isEnable() {
    if (item_) item_->setIsEnabled(true);
}

void Button::isDisable() {
    if (item_) item_->setIsEnabled(false);
}

bool ArrowButton::init(int number) {
    button_ = CCLayer::node();
    const int theme = CheckerPlayerType::sharedCheckerPlayeType()->board();
    // Theme 1 picks the "b" frames, theme 2 the "c" frames, and any other value the plain ones.
    const char* normal = theme == 1 ? "arrowb.png" : theme == 2 ? "arrowc.png" : "arrow.png";
    const char* highlighted = theme == 1 ? "arrowSb.png" : theme == 2 ? "arrowSc.png" : "arrowS.png";
    normalImage_ = screens::frameSprite(normal);
    selectedImage_ = screens::frameSprite(highlighted);
    // The highlight starts hidden; `selected` and `unselected` only swap the two opacities and
    // never move or re-add the sprites.
    selectedImage_->setOpacity(0);
    number_ = number;
    // The rotation is the arrow number × 60 degrees, so arrow 2 turns 120 degrees.
    normalImage_->setRotation(static_cast<float>(number * 60));
    selectedImage_->setRotation(static_cast<float>(number * 60));
    selectedImage_->setPosition(CGPointZero);
    normalImage_->setPosition(CGPointZero);
    // The highlighted sprite is added first, so it draws beneath the normal one.
    button_->addChild(selectedImage_.get());
    button_->addChild(normalImage_.get());
    pressed_ = false;
    return true;
}

void ArrowButton::selected() {
    normalImage_->setOpacity(0);
    selectedImage_->setOpacity(255);
    pressed_ = true;
}

void ArrowButton::unselected() {
    normalImage_->setOpacity(255);
    selectedImage_->setOpacity(0);
    pressed_ = false;
}
