#pragma once
// The game's buttons.
//
// `Button` is a labelled image button: a layer holding a one-item menu (the
// image, tinted (150, 150, 150) while pressed) and a text label centred on
// it. The position given to the button is the centre of both. Font, colour
// and size are read only when the button is built, so set them between
// `node()` and the build:
//
//     auto ok = Button::node();
//     ok->setFontSize(36);
//     ok->onClickImage("button.png", "OK", [this](CCObject*) { close(); });
//
// The callback runs when a touch that began on the image ends on it; menus
// swallow their touches, so a tap on a button never reaches the scene below.
// The callback may remove the layer the button stands on.
//
// `ArrowButton` is one of the six direction arrows of the small-phone scenes.
// It is not a node and takes no touches: it owns a layer with a normal and a
// highlighted arrow, rotated to its direction, which the scene places and
// hit-tests.

#include <string>
#include <string_view>

#include "engine/core/ccTypes.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCSprite.h"

class Button : public CCLayer {
public:
    CC_CONSTRUCTOR(Button, node)
    // Font "Helvetica", colour white, size 18.
    bool init() override;

    // Builds the button on a frame of the shared sprite-frame cache.
    void onClickImage(const std::string& frameName, std::string_view label, CCMenuItemBlock block);
    // Builds the button on an image file.
    void onClickFileImage(const std::string& fileName, std::string_view label, CCMenuItemBlock block);
    void setString(std::string_view text);
    void isEnable();
    void isDisable();

    const std::string& font() const noexcept { return font_; }
    void setFont(std::string font) { font_ = std::move(font); }
    ccColor3B color() const noexcept { return color_; }
    void setColor(ccColor3B color) noexcept { color_ = color; }
    int fontSize() const noexcept { return fontSize_; }
    void setFontSize(int size) noexcept { fontSize_ = size; }

    CCMenuItemSprite* item() const noexcept { return item_; }
    CCLabelTTF* label() const noexcept { return label_; }

private:
    void build(RefPtr<CCSprite> normal, RefPtr<CCSprite> selected, std::string_view label,
               CCMenuItemBlock block);

    CCMenuItemSprite* item_ = nullptr; // owned by the menu, a child
    CCLabelTTF* label_ = nullptr;      // a child
    std::string font_ = "Helvetica";
    ccColor3B color_{255, 255, 255};
    int fontSize_ = 18;
};

class ArrowButton : public CCObject {
public:
    // Arrow `number` 0 to 5, pointing along `MoveDirection` number × 60
    // degrees (clockwise from east); its frames follow the board theme of
    // the game, read once here.
    static RefPtr<ArrowButton> arrow(int number) { return makeInit<ArrowButton>(&ArrowButton::init, number); }
    bool init(int number);

    // Highlighted.
    void selected();
    void unselected();

    CCLayer* button() const noexcept { return button_.get(); }
    void setButton(CCLayer* layer) { button_ = RefPtr<CCLayer>::retain(layer); }
    bool pressed() const noexcept { return pressed_; }
    int number() const noexcept { return number_; }
    CCSprite* normalImage() const noexcept { return normalImage_.get(); }
    CCSprite* selectedImage() const noexcept { return selectedImage_.get(); }

private:
    RefPtr<CCSprite> normalImage_;
    RefPtr<CCSprite> selectedImage_;
    RefPtr<CCLayer> button_;
    bool pressed_ = false;
    int number_ = 0;
};
