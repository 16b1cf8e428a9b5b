#pragma once
// A menu: a window-sized layer whose children are menu items. It claims a
// touch that begins on an enabled, visible item (one touch at a time), shows
// the item under the finger as selected and activates the item the finger
// lifts from. Menus register at priority -128 and swallow what they claim, so
// a touch on a button never reaches the layers beneath.
//
//     auto menu = CCMenu::menuWithItems({play.get(), options.get()});
//     menu->alignItemsVertically();
//     layer->addChild(menu.get());
//
// The layouts place the items around the menu's origin: a column, a row, or
// a grid given as counts per row (alignItemsInColumns) or per column
// (alignItemsInRows). Counts that do not cover the items exactly leave the
// items where they are.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/CCArray.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCLayer.h"

// state(): no touch claimed, or a touch claimed and followed.
enum : int {
    CCMenuStateIdle = 0,
    CCMenuStateTracking = 1,
};

constexpr long kCCMenuHandlerPriority = -128;
constexpr float CCMenuDefaultPadding = 5;

class CCMenu : public CCLayerRGBA {
public:
    CC_CONSTRUCTOR(CCMenu, node)
    static RefPtr<CCMenu> menuWithItems(std::initializer_list<CCMenuItem*> items);
    static RefPtr<CCMenu> menuWithArray(CCArray* items);

    bool init() override;
    // Items join as children with z equal to their index.
    virtual bool initWithArray(CCArray* items);

    void onExit() override;
    void setHandlerPriority(long priority);

    bool ccTouchBegan(CCTouch* touch, const CCTouchEvent& event) override;
    void ccTouchMoved(CCTouch* touch, const CCTouchEvent& event) override;
    void ccTouchEnded(CCTouch* touch, const CCTouchEvent& event) override;
    void ccTouchCancelled(CCTouch* touch, const CCTouchEvent& event) override;

    // The first visible, enabled child whose active area holds the touch.
    CCMenuItem* itemForTouch(CCTouch* touch);

    void alignItemsVertically() { alignItemsVerticallyWithPadding(CCMenuDefaultPadding); }
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally() { alignItemsHorizontallyWithPadding(CCMenuDefaultPadding); }
    void alignItemsHorizontallyWithPadding(float padding);
    // Items per row, top row first.
    void alignItemsInColumns(std::initializer_list<unsigned long> counts) {
        alignItemsInColumnsWithArray(std::vector<unsigned long>(counts));
    }
    void alignItemsInColumnsWithArray(const std::vector<unsigned long>& counts);
    // Items per column, left column first.
    void alignItemsInRows(std::initializer_list<unsigned long> counts) {
        alignItemsInRowsWithArray(std::vector<unsigned long>(counts));
    }
    void alignItemsInRowsWithArray(const std::vector<unsigned long>& counts);

    bool isEnabled() const noexcept { return enabled_; }
    // A disabled menu claims no new touches; one being tracked goes on.
    void setEnabled(bool enabled) noexcept { enabled_ = enabled; }
    int state() const noexcept { return state_; }
    CCMenuItem* selectedItem() const noexcept { return selectedItem_.get(); }

private:
    // Whether the counts cover the children exactly, each at least 1.
    bool countsCoverChildren(const std::vector<unsigned long>& counts) const;

    int state_ = CCMenuStateIdle;
    // Held while tracking, so an item removed under the finger is never
    // touched after it is gone.
    RefPtr<CCMenuItem> selectedItem_;
    bool enabled_ = true;
};
