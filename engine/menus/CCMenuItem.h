#pragma once
// Menu items: nodes a menu selects while a finger rests on them and activates
// when it lifts. Activation calls the item's callback with the item; selection
// changes only the look.
//
// - CCMenuItem: an invisible touch area (its content size) with a callback.
// - CCMenuItemLabel: a label that zooms while pressed and greys out when
//   disabled; CCMenuItemAtlasFont and CCMenuItemFont make the label.
// - CCMenuItemSprite: normal, selected and disabled images; CCMenuItemImage
//   makes them from image files.
// - CCMenuItemToggle: shows one of its sub-items and moves to the next one on
//   each activation.
//
// Callbacks: a block is a std::function that gets the item; it captures plain
// pointers to nodes. A target and selector become a callback that holds the
// target, as the call actions do, so it can never call into a freed object;
// `cleanup` drops the callback and with it the target (while
// `releaseBlockAtCleanup` is on), which breaks the cycle of a layer whose own
// menu calls back into it.
//
//     auto play = CCMenuItemFont::itemWithString("Play", [this](CCObject*) { startGame(); });
//     auto quit = CCMenuItemImage::itemWithNormalImage("quit.png", "quit-down.png", this,
//                                                       &MainLayer::quit);
//     auto menu = CCMenu::menuWithItems({play.get(), quit.get()});

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/CCArray.h"
#include "engine/core/CCSelector.h"
#include "engine/core/ccTypes.h"
#include "engine/nodes/CCNodeRGBA.h"

class CCSpriteFrame;

using CCMenuItemBlock = std::function<void(CCObject* sender)>;

// The action tag of a label item's press zoom.
constexpr long CCMenuItemZoomActionTag = 0xC0C05002;

class CCMenuItem : public CCNodeRGBA {
public:
    CC_CONSTRUCTOR(CCMenuItem, node)
    static RefPtr<CCMenuItem> itemWithBlock(CCMenuItemBlock block);
    // Every `target, selector` pair below is typed: the target is of the
    // selector's class (`this, &MainLayer::quit`); a mismatch does not compile.
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItem> itemWithTarget(CCMethodClass<M>* target, M selector) {
        return itemWithBlock(blockWithTarget(target, selector));
    }

    // A callback that sends `selector` to `target` with the sender and holds
    // the target while it exists; nothing when the target is null.
    template <CCMethod<void(CCObject*)> M>
    static CCMenuItemBlock blockWithTarget(CCMethodClass<M>* target, M selector) {
        return blockWithSelector(target, SEL_CallFuncO(selector));
    }

    bool init() override;
    virtual bool initWithBlock(CCMenuItemBlock block);
    template <CCMethod<void(CCObject*)> M> bool initWithTarget(CCMethodClass<M>* target, M selector) {
        return initWithBlock(blockWithTarget(target, selector));
    }

    // The node's, then the active area becomes (0, 0, width, height).
    void setContentSize(CGSize size) override;
    // Drops the callback when releaseBlockAtCleanup() is on.
    void cleanup() override;

    virtual void selected();
    virtual void unselected();
    // Calls the callback when enabled.
    virtual void activate();
    virtual void setIsEnabled(bool enabled);
    bool isEnabled() const noexcept { return isEnabled_; }
    bool isSelected() const noexcept { return isSelected_; }

    void setBlock(CCMenuItemBlock block);
    template <CCMethod<void(CCObject*)> M> void setTarget(CCMethodClass<M>* target, M selector) {
        setBlock(blockWithTarget(target, selector));
    }
    bool hasBlock() const noexcept { return static_cast<bool>(block_); }

    bool releaseBlockAtCleanup() const noexcept { return releaseBlockAtCleanup_; }
    void setReleaseBlockAtCleanup(bool release) noexcept { releaseBlockAtCleanup_ = release; }
    CGRect activeArea() const noexcept { return activeArea_; }
    // In force until the next content-size change.
    void setActiveArea(CGRect area) noexcept { activeArea_ = area; }

    // Older names: the area is the active area now.
    CGRect rect() const noexcept { return CGRectZero; }
    void setRect(CGRect) noexcept {}

private:
    // `target` is of the selector's class (the typed forms make sure).
    static CCMenuItemBlock blockWithSelector(CCObject* target, SEL_CallFuncO selector);

    CCMenuItemBlock block_;
    bool isEnabled_ = true;
    bool isSelected_ = false;
    bool releaseBlockAtCleanup_ = true;
    CGRect activeArea_ = CGRectZero;
};

// The label must be a node with a text (CCLabelProtocol) and a colour
// (CCRGBAProtocol).
class CCMenuItemLabel : public CCMenuItem {
public:
    static RefPtr<CCMenuItemLabel> itemWithLabel(CCNode* label);
    static RefPtr<CCMenuItemLabel> itemWithLabel(CCNode* label, CCMenuItemBlock block);
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItemLabel> itemWithLabel(CCNode* label, CCMethodClass<M>* target, M selector) {
        return itemWithLabel(label, blockWithTarget(target, selector));
    }

    virtual bool initWithLabel(CCNode* label, CCMenuItemBlock block);
    template <CCMethod<void(CCObject*)> M>
    bool initWithLabel(CCNode* label, CCMethodClass<M>* target, M selector) {
        return initWithLabel(label, blockWithTarget(target, selector));
    }

    CCNode* label() const noexcept { return label_; }
    void setLabel(CCNode* label);
    // The label's text, then the item takes the label's new size.
    void setString(std::string_view text);

    ccColor3B disabledColor() const noexcept { return disabledColor_; }
    void setDisabledColor(ccColor3B color) noexcept { disabledColor_ = color; }

    void selected() override;
    void unselected() override;
    void activate() override;
    void setIsEnabled(bool enabled) override;

private:
    void setLabelColor(ccColor3B color);
    ccColor3B labelColor() const;

    CCNode* label_ = nullptr; // the only child
    ccColor3B colorBackup_ = ccWHITE;
    ccColor3B disabledColor_ = ccc3(126, 126, 126);
    float originalScale_ = 1;
};

class CCMenuItemAtlasFont : public CCMenuItemLabel {
public:
    static RefPtr<CCMenuItemAtlasFont> itemWithString(std::string_view text, std::string_view charMapFile,
                                                      unsigned long itemWidth, unsigned long itemHeight,
                                                      unsigned char startCharMap);
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItemAtlasFont> itemWithString(std::string_view text, std::string_view charMapFile,
                                                      unsigned long itemWidth, unsigned long itemHeight,
                                                      unsigned char startCharMap, CCMethodClass<M>* target,
                                                      M selector) {
        return itemWithString(text, charMapFile, itemWidth, itemHeight, startCharMap,
                              blockWithTarget(target, selector));
    }
    static RefPtr<CCMenuItemAtlasFont> itemWithString(std::string_view text, std::string_view charMapFile,
                                                      unsigned long itemWidth, unsigned long itemHeight,
                                                      unsigned char startCharMap, CCMenuItemBlock block);
    template <CCMethod<void(CCObject*)> M>
    bool initWithString(std::string_view text, std::string_view charMapFile, unsigned long itemWidth,
                        unsigned long itemHeight, unsigned char startCharMap, CCMethodClass<M>* target,
                        M selector) {
        return initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap,
                              blockWithTarget(target, selector));
    }
    // Refuses when the character-map label refuses.
    virtual bool initWithString(std::string_view text, std::string_view charMapFile, unsigned long itemWidth,
                                unsigned long itemHeight, unsigned char startCharMap, CCMenuItemBlock block);

    // Older names.
    template <class... A> static auto itemFromString(A&&... a) {
        return itemWithString(std::forward<A>(a)...);
    }
    template <class... A> bool initFromString(A&&... a) { return initWithString(std::forward<A>(a)...); }
};

class CCMenuItemFont : public CCMenuItemLabel {
public:
    // Class-wide defaults for later items: 32 points, "Marker Felt".
    static void setFontSize(unsigned long size);
    static unsigned long fontSize();
    static void setFontName(std::string_view name);
    static std::string fontName();

    static RefPtr<CCMenuItemFont> itemWithString(std::string_view text);
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItemFont> itemWithString(std::string_view text, CCMethodClass<M>* target,
                                                 M selector) {
        return itemWithString(text, blockWithTarget(target, selector));
    }
    static RefPtr<CCMenuItemFont> itemWithString(std::string_view text, CCMenuItemBlock block);
    virtual bool initWithString(std::string_view text, CCMenuItemBlock block);
    template <CCMethod<void(CCObject*)> M>
    bool initWithString(std::string_view text, CCMethodClass<M>* target, M selector) {
        return initWithString(text, blockWithTarget(target, selector));
    }

    // The item's own size and name; each remakes the label.
    void setItemFontSize(unsigned long size);
    unsigned long itemFontSize() const noexcept { return itemFontSize_; }
    void setItemFontName(std::string_view name);
    const std::string& itemFontName() const noexcept { return itemFontName_; }

    // Older names.
    template <class... A> static auto itemFromString(A&&... a) {
        return itemWithString(std::forward<A>(a)...);
    }
    template <class... A> bool initFromString(A&&... a) { return initWithString(std::forward<A>(a)...); }

protected:
    void recreateLabel();

private:
    unsigned long itemFontSize_ = 0;
    std::string itemFontName_;
};

// The images are nodes with a colour (CCRGBAProtocol); the item holds them as
// children.
class CCMenuItemSprite : public CCMenuItem {
public:
    static RefPtr<CCMenuItemSprite> itemWithNormalSprite(CCNode* normal, CCNode* selected);
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItemSprite> itemWithNormalSprite(CCNode* normal, CCNode* selected,
                                                         CCMethodClass<M>* target, M selector) {
        return itemWithNormalSprite(normal, selected, nullptr, blockWithTarget(target, selector));
    }
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItemSprite> itemWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                         CCMethodClass<M>* target, M selector) {
        return itemWithNormalSprite(normal, selected, disabled, blockWithTarget(target, selector));
    }
    static RefPtr<CCMenuItemSprite> itemWithNormalSprite(CCNode* normal, CCNode* selected,
                                                         CCMenuItemBlock block);
    static RefPtr<CCMenuItemSprite> itemWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                         CCMenuItemBlock block);
    template <CCMethod<void(CCObject*)> M>
    bool initWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, CCMethodClass<M>* target,
                              M selector) {
        return initWithNormalSprite(normal, selected, disabled, blockWithTarget(target, selector));
    }
    virtual bool initWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                      CCMenuItemBlock block);

    CCNode* normalImage() const noexcept { return normalImage_; }
    CCNode* selectedImage() const noexcept { return selectedImage_; }
    CCNode* disabledImage() const noexcept { return disabledImage_; }
    void setNormalImage(CCNode* image);
    void setSelectedImage(CCNode* image);
    void setDisabledImage(CCNode* image);

    void selected() override;
    void unselected() override;
    void setIsEnabled(bool enabled) override;

    // Older names.
    template <class... A> static auto itemFromNormalSprite(A&&... a) {
        return itemWithNormalSprite(std::forward<A>(a)...);
    }
    template <class... A> bool initFromNormalSprite(A&&... a) {
        return initWithNormalSprite(std::forward<A>(a)...);
    }

protected:
    void updateImagesVisibility();

private:
    // Puts `image` in `slot` as a child; answers whether it changed.
    bool replaceImage(CCNode*& slot, CCNode* image);

    CCNode* normalImage_ = nullptr;
    CCNode* selectedImage_ = nullptr;
    CCNode* disabledImage_ = nullptr;
};

// Images from files; empty names give no selected or disabled image.
class CCMenuItemImage : public CCMenuItemSprite {
public:
    static RefPtr<CCMenuItemImage> itemWithNormalImage(std::string_view normal, std::string_view selected);
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItemImage> itemWithNormalImage(std::string_view normal, std::string_view selected,
                                                       CCMethodClass<M>* target, M selector) {
        return itemWithNormalImage(normal, selected, {}, blockWithTarget(target, selector));
    }
    static RefPtr<CCMenuItemImage> itemWithNormalImage(std::string_view normal, std::string_view selected,
                                                       std::string_view disabled);
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItemImage> itemWithNormalImage(std::string_view normal, std::string_view selected,
                                                       std::string_view disabled, CCMethodClass<M>* target,
                                                       M selector) {
        return itemWithNormalImage(normal, selected, disabled, blockWithTarget(target, selector));
    }
    static RefPtr<CCMenuItemImage> itemWithNormalImage(std::string_view normal, std::string_view selected,
                                                       CCMenuItemBlock block);
    static RefPtr<CCMenuItemImage> itemWithNormalImage(std::string_view normal, std::string_view selected,
                                                       std::string_view disabled, CCMenuItemBlock block);
    template <CCMethod<void(CCObject*)> M>
    bool initWithNormalImage(std::string_view normal, std::string_view selected, std::string_view disabled,
                             CCMethodClass<M>* target, M selector) {
        return initWithNormalImage(normal, selected, disabled, blockWithTarget(target, selector));
    }
    // Refuses when the normal image cannot be loaded.
    virtual bool initWithNormalImage(std::string_view normal, std::string_view selected,
                                     std::string_view disabled, CCMenuItemBlock block);

    void setNormalSpriteFrame(CCSpriteFrame* frame);
    void setSelectedSpriteFrame(CCSpriteFrame* frame);
    void setDisabledSpriteFrame(CCSpriteFrame* frame);

    // Older names (none for the three images without a callback).
    static RefPtr<CCMenuItemImage> itemFromNormalImage(std::string_view normal, std::string_view selected) {
        return itemWithNormalImage(normal, selected);
    }
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItemImage> itemFromNormalImage(std::string_view normal, std::string_view selected,
                                                       CCMethodClass<M>* target, M selector) {
        return itemWithNormalImage(normal, selected, target, selector);
    }
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItemImage> itemFromNormalImage(std::string_view normal, std::string_view selected,
                                                       std::string_view disabled, CCMethodClass<M>* target,
                                                       M selector) {
        return itemWithNormalImage(normal, selected, disabled, target, selector);
    }
    static RefPtr<CCMenuItemImage> itemFromNormalImage(std::string_view normal, std::string_view selected,
                                                       CCMenuItemBlock block) {
        return itemWithNormalImage(normal, selected, std::move(block));
    }
    static RefPtr<CCMenuItemImage> itemFromNormalImage(std::string_view normal, std::string_view selected,
                                                       std::string_view disabled, CCMenuItemBlock block) {
        return itemWithNormalImage(normal, selected, disabled, std::move(block));
    }
    template <class... A> bool initFromNormalImage(A&&... a) {
        return initWithNormalImage(std::forward<A>(a)...);
    }
};

class CCMenuItemToggle : public CCMenuItem {
public:
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCMenuItemToggle> itemWithTarget(CCMethodClass<M>* target, M selector,
                                                   std::initializer_list<CCMenuItem*> items) {
        return itemWithItems(itemArray(items).get(), blockWithTarget(target, selector));
    }
    // No target: a toggle without a callback.
    static RefPtr<CCMenuItemToggle> itemWithTarget(std::nullptr_t, std::nullptr_t,
                                                   std::initializer_list<CCMenuItem*> items) {
        return itemWithItems(itemArray(items).get(), CCMenuItemBlock());
    }
    static RefPtr<CCMenuItemToggle> itemWithItems(CCArray* items);
    static RefPtr<CCMenuItemToggle> itemWithItems(CCArray* items, CCMenuItemBlock block);
    // Shows the first sub-item; an empty or missing array gives a toggle
    // that shows nothing and ignores selection and activation.
    virtual bool initWithItems(CCArray* items, CCMenuItemBlock block);

    std::uint64_t selectedIndex() const noexcept { return selectedIndex_; }
    // Ignored beyond the sub-items.
    void setSelectedIndex(std::uint64_t index);
    // The shown sub-item; nullptr when there is none.
    CCMenuItem* selectedItem() const;
    CCMenuItem* currentItem() const noexcept { return currentItem_; }
    void setCurrentItem(CCMenuItem* item) noexcept { currentItem_ = item; }
    CCArray* subItems() const noexcept { return subItems_.get(); }
    void setSubItems(CCArray* items);

    void selected() override;
    void unselected() override;
    // Moves to the next sub-item before the callback runs.
    void activate() override;
    void setIsEnabled(bool enabled) override;

private:
    static RefPtr<CCArray> itemArray(std::initializer_list<CCMenuItem*> items);

    std::uint64_t selectedIndex_ = UINT64_MAX;
    RefPtr<CCArray> subItems_;
    CCMenuItem* currentItem_ = nullptr; // a child
};
