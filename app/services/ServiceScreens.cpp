/*
 * Builds the common pieces of the service screens from engine nodes, and lets the back key reach a
 * screen's cancel button. markCancelButton() tags a menu with a private tag. pressCancelButton()
 * then searches depth-first under the screen for the first menu carrying that tag and activates
 * its first item. Sizes come from the director's window, and scale() doubles them on tablets.
 */
#include "app/services/ServiceScreens.h"

#include "engine/director/CCDirector.h"
#include "game/screens/GameControl.h"

namespace servicescreens {

CGSize windowSize() {
    return CCDirector::sharedDirector()->winSize();
}

// The shorter side decides, so orientation does not matter: a 768 by 1024 window gives 2, and a
// 320 by 480 one gives 1.
float scale() {
    const CGSize size = windowSize();
    return std::min(size.width, size.height) >= 768 ? 2.0f : 1.0f;
}

// Any language other than 1 or 2, say 3, falls back to slot 0, English.
const char* inGameLanguage(const LanguageTexts& texts) {
    const int language = GameControl::sharedGameControl()->language();
    return texts[language == 1 || language == 2 ? language : 0];
}

RefPtr<CCLayerColor> panel(ccColor4B color, CGSize size) {
    auto layer = CCLayerColor::layerWithColor(color, static_cast<GLfloat>(size.width),
                                              static_cast<GLfloat>(size.height));
    layer->setPosition(CGPointMake(0, 0));
    return layer;
}

RefPtr<CCLabelTTF> label(std::string_view text, float fontSize, ccColor3B color) {
    auto out = CCLabelTTF::labelWithString(text, kFont, fontSize);
    out->setColor(color);
    return out;
}

RefPtr<CCLabelTTF> paragraph(std::string_view text, float fontSize, CGSize box, ccColor3B color) {
    auto out = CCLabelTTF::labelWithString(text, box, kCCTextAlignmentCenter, kFont, fontSize);
    out->setColor(color);
    return out;
}

// The box sits at z -1 behind the caption. The item, anchored at its centre, stays at the menu's
// origin, so placing the menu places the box's centre.
RefPtr<CCMenu> textButton(std::string_view text, float fontSize, CGSize size, ccColor4B face,
                          CCMenuItemBlock block) {
    auto item = CCMenuItem::itemWithBlock(std::move(block));
    item->setContentSize(size);
    item->setAnchorPoint(CGPointMake(0.5, 0.5));
    auto box = panel(face, size);
    item->addChild(box.get(), -1);
    auto caption = label(text, fontSize);
    caption->setPosition(CGPointMake(size.width / 2, size.height / 2));
    item->addChild(caption.get());
    auto menu = CCMenu::menuWithItems({item.get()});
    menu->setPosition(CGPointMake(0, 0));
    item->setPosition(CGPointMake(0, 0));
    return menu;
}

namespace {
// A tag no screen gives its own children.
constexpr long kCancelButtonTag = 0x5ca7ce1;

// Checks each child's tag before descending into it, so the shallowest marked menu in child order
// wins. A tagged node that is not a menu is searched through like any other.
CCMenu* findCancelButton(CCNode* node) {
    if (!node || !node->children()) return nullptr;
    CCArray* children = node->children();
    for (unsigned long i = 0; i < children->count(); ++i) {
        auto* child = static_cast<CCNode*>(children->objectAtIndex(i));
        if (child->tag() == kCancelButtonTag)
            if (auto* menu = dynamic_cast<CCMenu*>(child)) return menu;
        if (CCMenu* found = findCancelButton(child)) return found;
    }
    return nullptr;
}
} // namespace

void markCancelButton(CCMenu* button) {
    if (button) button->setTag(kCancelButtonTag);
}

// Only the menu's first item is pressed, and a disabled menu or item counts as no button.
bool pressCancelButton(CCNode* screen) {
    CCMenu* menu = findCancelButton(screen);
    if (!menu || !menu->isEnabled() || !menu->children() || menu->children()->count() == 0) return false;
    auto* item = dynamic_cast<CCMenuItem*>(menu->children()->objectAtIndex(0));
    if (!item || !item->isEnabled()) return false;
    // The item's block may dismiss the screen and with it the menu.
    RefPtr<CCMenuItem> keep = RefPtr<CCMenuItem>::retain(item);
    item->activate();
    return true;
}

} // namespace servicescreens
