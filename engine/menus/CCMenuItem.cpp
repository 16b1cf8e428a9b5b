/*
 * Builds the family of menu items that a menu drives through selected(), unselected() and
 * activate(). The base item keeps a callback, enabled and selected flags, and an active area that
 * follows its content size. The label item wraps one label child, zooms it while pressed and greys
 * it while disabled; the atlas-font and font items build that label, the font item from
 * process-wide defaults. The sprite item shows one of up to three image children according to its
 * state, and the image item loads those images from files. The toggle shows one sub-item at a time
 * as its child and steps to the next one before running its callback.
 */
#include "engine/menus/CCMenuItem.h"

#include <utility>

#include "engine/actions/CCActionInterval.h"
#include "engine/labels/CCLabelAtlas.h"
#include "engine/labels/CCLabelProtocol.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCSpriteFrame.h"

namespace {

// The press zoom's length: the single-precision 0.1 the zoom was tuned with.
constexpr double kZoomDuration = static_cast<double>(0.1f);

CCRGBAProtocol* rgba(CCNode* node) {
    // Gives null when the node has no colour, or is null.
    return dynamic_cast<CCRGBAProtocol*>(node);
}

void cascadeToChildren(CCNodeRGBA* node) {
    // Colour and opacity set on the item reach its children.
    node->setCascadeColorEnabled(true);
    node->setCascadeOpacityEnabled(true);
}

} // namespace

// ---- CCMenuItem -----------------------------------------------------------------------

CCMenuItemBlock CCMenuItem::blockWithSelector(CCObject* target, SEL_CallFuncO selector) {
    // Without a target or a selector, the result is a callback that does nothing, not an empty
    // one.
    if (!target || !selector) return [](CCObject*) {};
    // The callback holds its target, so it never calls into a freed object;
    // the item's cleanup lets it go.
    return [held = retainRef(target), selector](CCObject* sender) { selector(held.get(), sender); };
}

RefPtr<CCMenuItem> CCMenuItem::itemWithBlock(CCMenuItemBlock block) {
    return makeInit<CCMenuItem>(&CCMenuItem::initWithBlock, std::move(block));
}

bool CCMenuItem::init() {
    return initWithBlock(nullptr);
}

bool CCMenuItem::initWithBlock(CCMenuItemBlock block) {
    if (!CCNodeRGBA::init()) return false;
    // A null callback is allowed; activate() then does nothing.
    block_ = std::move(block);
    setAnchorPoint(ccp(0.5, 0.5));
    isEnabled_ = true;
    isSelected_ = false;
    // By default, cleanup() releases the callback.
    releaseBlockAtCleanup_ = true;
    return true;
}

void CCMenuItem::setContentSize(CGSize size) {
    CCNodeRGBA::setContentSize(size);
    // The active area is the content rectangle from the item's own origin: a 100 by 40 size gives
    // (0, 0, 100, 40), which the menu tests touches against.
    activeArea_ = CGRectMake(0, 0, size.width, size.height);
}

void CCMenuItem::cleanup() {
    // Moved out first: dropping the callback may release objects whose
    // destructors reach this item.
    if (releaseBlockAtCleanup_) {
        CCMenuItemBlock dropped = std::move(block_);
        // The explicit reset leaves block_ empty, whatever the move left behind.
        block_ = nullptr;
    }
    CCNodeRGBA::cleanup();
}

void CCMenuItem::selected() {
    isSelected_ = true;
}

void CCMenuItem::unselected() {
    isSelected_ = false;
}

void CCMenuItem::activate() {
    // A disabled item, or one with no callback, ignores activation.
    if (!isEnabled_ || !block_) return;
    // The callback may replace or drop itself and this item; both live for the call.
    RefPtr<CCMenuItem> self = retainRef(this);
    CCMenuItemBlock block = block_;
    // The item passes itself as the sender.
    block(this);
}

void CCMenuItem::setIsEnabled(bool enabled) {
    // Only the flag changes here; subclasses add the visual change.
    isEnabled_ = enabled;
}

void CCMenuItem::setBlock(CCMenuItemBlock block) {
    block_ = std::move(block);
}

// ---- CCMenuItemLabel ------------------------------------------------------------------

RefPtr<CCMenuItemLabel> CCMenuItemLabel::itemWithLabel(CCNode* label) {
    return itemWithLabel(label, nullptr);
}

RefPtr<CCMenuItemLabel> CCMenuItemLabel::itemWithLabel(CCNode* label, CCMenuItemBlock block) {
    // The cast picks the initWithLabel overload that takes a node and a callback.
    return makeInit<CCMenuItemLabel>(
        static_cast<bool (CCMenuItemLabel::*)(CCNode*, CCMenuItemBlock)>(&CCMenuItemLabel::initWithLabel),
        label, std::move(block));
}

bool CCMenuItemLabel::initWithLabel(CCNode* label, CCMenuItemBlock block) {
    if (!initWithBlock(std::move(block))) return false;
    originalScale_ = 1;
    // Until the first disable, re-enabling restores white.
    colorBackup_ = ccWHITE;
    // The grey that the label shows while disabled.
    setDisabledColor(ccc3(126, 126, 126));
    setLabel(label);
    cascadeToChildren(this);
    return true;
}

void CCMenuItemLabel::setLabel(CCNode* label) {
    // Passing the same label again changes nothing, so it is not removed and added again.
    if (label == label_) return;
    RefPtr<CCNode> keep = retainRef(label); // may be a child of the old label
    // The old label is removed with cleanup.
    if (label_) removeChild(label_, true);
    label_ = label;
    // A null label leaves the item with no label and with its previous content size.
    if (!label) return;
    // Anchored at its corner, the label fills the item's content rectangle from the origin.
    label->setAnchorPoint(ccp(0, 0));
    addChild(label);
    // The item, and so its active area, takes the label's size.
    setContentSize(label->contentSize());
}

void CCMenuItemLabel::setString(std::string_view text) {
    // Labels that do not hold text are left alone.
    auto* text_label = dynamic_cast<CCLabelProtocol*>(label_);
    if (!text_label) return;
    text_label->setString(text);
    // New text can change the label's size, and the item follows it.
    setContentSize(label_->contentSize());
}

ccColor3B CCMenuItemLabel::labelColor() const {
    CCRGBAProtocol* colour = rgba(label_);
    // White is returned for a label that has no colour.
    return colour ? colour->color() : ccWHITE;
}

void CCMenuItemLabel::setLabelColor(ccColor3B color) {
    if (CCRGBAProtocol* colour = rgba(label_)) colour->setColor(color);
}

void CCMenuItemLabel::selected() {
    // A disabled item does not zoom.
    if (!isEnabled()) return;
    CCMenuItem::selected();
    // A zoom still running from unselected() is stopped and the recorded scale is kept, since
    // scale() would now read a value part-way through that zoom. Otherwise the current scale
    // becomes the one to return to.
    if (CCAction* zoom = getActionByTag(CCMenuItemZoomActionTag))
        stopAction(zoom);
    else
        originalScale_ = scale();
    // The label grows to 1.2 times its resting scale over the zoom length, for example from 1 to
    // 1.2.
    auto zoomIn = CCScaleTo::actionWithDuration(kZoomDuration, originalScale_ * 1.2f);
    zoomIn->setTag(CCMenuItemZoomActionTag);
    runAction(zoomIn.get());
}

void CCMenuItemLabel::unselected() {
    if (!isEnabled()) return;
    CCMenuItem::unselected();
    // A zoom-in that is still running is stopped before the item shrinks back.
    stopActionByTag(CCMenuItemZoomActionTag);
    auto zoomOut = CCScaleTo::actionWithDuration(kZoomDuration, originalScale_);
    zoomOut->setTag(CCMenuItemZoomActionTag);
    runAction(zoomOut.get());
}

void CCMenuItemLabel::activate() {
    if (!isEnabled()) return;
    // Every action is stopped, not only the zoom, and the scale snaps back before the callback
    // runs.
    stopAllActions();
    setScale(originalScale_);
    CCMenuItem::activate();
}

void CCMenuItemLabel::setIsEnabled(bool enabled) {
    // Only a real change swaps colours, so disabling twice never overwrites the saved colour with
    // the grey.
    if (enabled != isEnabled()) {
        if (enabled) {
            setLabelColor(colorBackup_);
        } else {
            // The label's current colour is saved, to be restored on enable.
            colorBackup_ = labelColor();
            setLabelColor(disabledColor_);
        }
    }
    CCMenuItem::setIsEnabled(enabled);
}

// ---- CCMenuItemAtlasFont --------------------------------------------------------------

using AtlasBlockInit = bool (CCMenuItemAtlasFont::*)(std::string_view, std::string_view, unsigned long,
                                                     unsigned long, unsigned char, CCMenuItemBlock);

RefPtr<CCMenuItemAtlasFont> CCMenuItemAtlasFont::itemWithString(std::string_view text,
                                                                std::string_view charMapFile,
                                                                unsigned long itemWidth,
                                                                unsigned long itemHeight,
                                                                unsigned char startCharMap) {
    return itemWithString(text, charMapFile, itemWidth, itemHeight, startCharMap, CCMenuItemBlock());
}

RefPtr<CCMenuItemAtlasFont>
CCMenuItemAtlasFont::itemWithString(std::string_view text, std::string_view charMapFile,
                                    unsigned long itemWidth, unsigned long itemHeight,
                                    unsigned char startCharMap, CCMenuItemBlock block) {
    return makeInit<CCMenuItemAtlasFont>(static_cast<AtlasBlockInit>(&CCMenuItemAtlasFont::initWithString),
                                         text, charMapFile, itemWidth, itemHeight, startCharMap,
                                         std::move(block));
}

bool CCMenuItemAtlasFont::initWithString(std::string_view text, std::string_view charMapFile,
                                         unsigned long itemWidth, unsigned long itemHeight,
                                         unsigned char startCharMap, CCMenuItemBlock block) {
    auto label = CCLabelAtlas::labelWithString(text, charMapFile, itemWidth, itemHeight, startCharMap);
    // If the atlas label cannot be made, the item is not initialised.
    if (!label) return false;
    return initWithLabel(label.get(), std::move(block));
}

// ---- CCMenuItemFont -------------------------------------------------------------------

namespace {

// Defaults for new font items: 32 points in "Marker Felt".
struct FontDefaults {
    unsigned long size = 32;
    std::string name = "Marker Felt";
};

FontDefaults& fontDefaults() {
    // One shared copy, made on first use and changed only through the static setters.
    static FontDefaults defaults;
    return defaults;
}

} // namespace

void CCMenuItemFont::setFontSize(unsigned long size) {
    fontDefaults().size = size;
}
unsigned long CCMenuItemFont::fontSize() {
    return fontDefaults().size;
}
void CCMenuItemFont::setFontName(std::string_view name) {
    fontDefaults().name = std::string(name);
}
std::string CCMenuItemFont::fontName() {
    return fontDefaults().name;
}

using FontBlockInit = bool (CCMenuItemFont::*)(std::string_view, CCMenuItemBlock);

RefPtr<CCMenuItemFont> CCMenuItemFont::itemWithString(std::string_view text) {
    return itemWithString(text, CCMenuItemBlock());
}

RefPtr<CCMenuItemFont> CCMenuItemFont::itemWithString(std::string_view text, CCMenuItemBlock block) {
    return makeInit<CCMenuItemFont>(static_cast<FontBlockInit>(&CCMenuItemFont::initWithString), text,
                                    std::move(block));
}

bool CCMenuItemFont::initWithString(std::string_view text, CCMenuItemBlock block) {
    // The item keeps its own copies, so later changes to the defaults leave it unchanged.
    itemFontName_ = fontDefaults().name;
    itemFontSize_ = fontDefaults().size;
    auto label = CCLabelTTF::labelWithString(text, itemFontName_, static_cast<double>(itemFontSize_));
    if (!label) return false;
    return initWithLabel(label.get(), std::move(block));
}

void CCMenuItemFont::setItemFontSize(unsigned long size) {
    itemFontSize_ = size;
    // The label is rebuilt with the same text at the new size.
    recreateLabel();
}

void CCMenuItemFont::setItemFontName(std::string_view name) {
    itemFontName_ = std::string(name);
    recreateLabel();
}

void CCMenuItemFont::recreateLabel() {
    auto* current = dynamic_cast<CCLabelProtocol*>(label());
    // A label that does not hold text, or whose text is unset, gives the empty string.
    const std::string text = current ? current->string().value_or("") : "";
    auto label = CCLabelTTF::labelWithString(text, itemFontName_, static_cast<double>(itemFontSize_));
    // If the new label cannot be made, the old one stays.
    if (label) setLabel(label.get());
}

// ---- CCMenuItemSprite -----------------------------------------------------------------

using SpriteBlockInit = bool (CCMenuItemSprite::*)(CCNode*, CCNode*, CCNode*, CCMenuItemBlock);

RefPtr<CCMenuItemSprite> CCMenuItemSprite::itemWithNormalSprite(CCNode* normal, CCNode* selected) {
    // No disabled image is set.
    return itemWithNormalSprite(normal, selected, nullptr, CCMenuItemBlock());
}

RefPtr<CCMenuItemSprite> CCMenuItemSprite::itemWithNormalSprite(CCNode* normal, CCNode* selected,
                                                                CCMenuItemBlock block) {
    return itemWithNormalSprite(normal, selected, nullptr, std::move(block));
}

RefPtr<CCMenuItemSprite> CCMenuItemSprite::itemWithNormalSprite(CCNode* normal, CCNode* selected,
                                                                CCNode* disabled, CCMenuItemBlock block) {
    return makeInit<CCMenuItemSprite>(static_cast<SpriteBlockInit>(&CCMenuItemSprite::initWithNormalSprite),
                                      normal, selected, disabled, std::move(block));
}

bool CCMenuItemSprite::initWithNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                            CCMenuItemBlock block) {
    if (!initWithBlock(std::move(block))) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    // The item takes the normal image's size; with no normal image, its size is left as it was.
    if (normalImage_) setContentSize(normalImage_->contentSize());
    cascadeToChildren(this);
    return true;
}

bool CCMenuItemSprite::replaceImage(CCNode*& slot, CCNode* image) {
    // Returns whether the slot changed. Passing the same image again does nothing and returns
    // false, so callers skip the visibility update.
    if (image == slot) return false;
    // Holds the new image across the removal of the old one.
    RefPtr<CCNode> keep = retainRef(image);
    if (image) image->setAnchorPoint(ccp(0, 0));
    // The old image is removed with cleanup.
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) addChild(image);
    return true;
}

void CCMenuItemSprite::setNormalImage(CCNode* image) {
    if (!replaceImage(normalImage_, image)) return;
    // The item, and its active area, take the new normal image's size; a null image leaves the
    // size as it was.
    if (image) setContentSize(image->contentSize());
    updateImagesVisibility();
}

void CCMenuItemSprite::setSelectedImage(CCNode* image) {
    if (replaceImage(selectedImage_, image)) updateImagesVisibility();
}

void CCMenuItemSprite::setDisabledImage(CCNode* image) {
    if (replaceImage(disabledImage_, image)) updateImagesVisibility();
}

void CCMenuItemSprite::selected() {
    CCMenuItem::selected();
    // Without a selected image, the normal image stays on show while the item is pressed.
    if (normalImage_) normalImage_->setVisible(!selectedImage_);
    if (selectedImage_) selectedImage_->setVisible(true);
    if (disabledImage_) disabledImage_->setVisible(false);
}

void CCMenuItemSprite::unselected() {
    CCMenuItem::unselected();
    // The disabled image is hidden here whatever the enabled state; only updateImagesVisibility
    // shows it.
    if (normalImage_) normalImage_->setVisible(true);
    if (selectedImage_) selectedImage_->setVisible(false);
    if (disabledImage_) disabledImage_->setVisible(false);
}

void CCMenuItemSprite::setIsEnabled(bool enabled) {
    // An unchanged state does nothing.
    if (enabled == isEnabled()) return;
    CCMenuItem::setIsEnabled(enabled);
    updateImagesVisibility();
}

void CCMenuItemSprite::updateImagesVisibility() {
    const bool enabled = isEnabled();
    // Disabled with a disabled image, only that image shows; disabled without one, the normal
    // image shows; enabled, the normal image shows. The selected image is hidden in every case.
    const bool onlyDisabled = !enabled && disabledImage_;
    if (normalImage_) normalImage_->setVisible(!onlyDisabled);
    if (selectedImage_) selectedImage_->setVisible(false);
    if (disabledImage_) disabledImage_->setVisible(onlyDisabled);
}

// ---- CCMenuItemImage ------------------------------------------------------------------

using ImageBlockInit = bool (CCMenuItemImage::*)(std::string_view, std::string_view, std::string_view,
                                                 CCMenuItemBlock);

RefPtr<CCMenuItemImage> CCMenuItemImage::itemWithNormalImage(std::string_view normal,
                                                             std::string_view selected) {
    return itemWithNormalImage(normal, selected, {}, CCMenuItemBlock());
}

RefPtr<CCMenuItemImage> CCMenuItemImage::itemWithNormalImage(std::string_view normal,
                                                             std::string_view selected,
                                                             std::string_view disabled) {
    return itemWithNormalImage(normal, selected, disabled, CCMenuItemBlock());
}

RefPtr<CCMenuItemImage> CCMenuItemImage::itemWithNormalImage(std::string_view normal,
                                                             std::string_view selected,
                                                             CCMenuItemBlock block) {
    return itemWithNormalImage(normal, selected, {}, std::move(block));
}

RefPtr<CCMenuItemImage> CCMenuItemImage::itemWithNormalImage(std::string_view normal,
                                                             std::string_view selected,
                                                             std::string_view disabled,
                                                             CCMenuItemBlock block) {
    return makeInit<CCMenuItemImage>(static_cast<ImageBlockInit>(&CCMenuItemImage::initWithNormalImage),
                                     normal, selected, disabled, std::move(block));
}

bool CCMenuItemImage::initWithNormalImage(std::string_view normal, std::string_view selected,
                                          std::string_view disabled, CCMenuItemBlock block) {
    auto normalSprite = CCSprite::spriteWithFile(normal);
    if (!normalSprite) return false;
    // An empty name gives no sprite for that state. Only the normal file is required, and failing
    // to load it fails the init.
    RefPtr<CCSprite> selectedSprite = selected.empty() ? nullptr : CCSprite::spriteWithFile(selected);
    RefPtr<CCSprite> disabledSprite = disabled.empty() ? nullptr : CCSprite::spriteWithFile(disabled);
    return initWithNormalSprite(normalSprite.get(), selectedSprite.get(), disabledSprite.get(),
                                std::move(block));
}

void CCMenuItemImage::setNormalSpriteFrame(CCSpriteFrame* frame) {
    // Each frame becomes a new sprite, which replaces the image for that state.
    setNormalImage(CCSprite::spriteWithSpriteFrame(frame).get());
}

void CCMenuItemImage::setSelectedSpriteFrame(CCSpriteFrame* frame) {
    setSelectedImage(CCSprite::spriteWithSpriteFrame(frame).get());
}

void CCMenuItemImage::setDisabledSpriteFrame(CCSpriteFrame* frame) {
    setDisabledImage(CCSprite::spriteWithSpriteFrame(frame).get());
}

// ---- CCMenuItemToggle -----------------------------------------------------------------

RefPtr<CCArray> CCMenuItemToggle::itemArray(std::initializer_list<CCMenuItem*> items) {
    auto array = CCArray::arrayWithCapacity(items.size());
    // Null entries are skipped.
    for (CCMenuItem* item : items)
        if (item) array->addObject(item);
    return array;
}
RefPtr<CCMenuItemToggle> CCMenuItemToggle::itemWithItems(CCArray* items) {
    return itemWithItems(items, CCMenuItemBlock());
}

RefPtr<CCMenuItemToggle> CCMenuItemToggle::itemWithItems(CCArray* items, CCMenuItemBlock block) {
    return makeInit<CCMenuItemToggle>(&CCMenuItemToggle::initWithItems, items, std::move(block));
}

bool CCMenuItemToggle::initWithItems(CCArray* items, CCMenuItemBlock block) {
    if (!initWithBlock(std::move(block))) return false;
    // A null array gives a toggle with no sub-items.
    subItems_ = items ? CCArray::arrayWithArray(items) : CCArray::array();
    currentItem_ = nullptr;
    // So that showing the first sub-item is always a change.
    selectedIndex_ = UINT64_MAX;
    // With no sub-items this changes nothing, and the toggle shows no child.
    setSelectedIndex(0);
    cascadeToChildren(this);
    return true;
}

void CCMenuItemToggle::setSelectedIndex(std::uint64_t index) {
    // The same index, a missing array, or an index past the end is ignored.
    if (index == selectedIndex_ || !subItems_ || index >= subItems_->count()) return;
    selectedIndex_ = index;
    // The old sub-item is removed without cleanup, so it keeps its callback and actions for when
    // it is shown again.
    if (currentItem_) removeChild(currentItem_, false);
    auto* item = static_cast<CCMenuItem*>(subItems_->objectAtIndex(index));
    addChild(item, 0);
    currentItem_ = item;
    const CGSize size = item->contentSize();
    setContentSize(size);
    // The toggle takes the sub-item's size and centres it: an 80 by 30 sub-item sits at (40, 15).
    item->setPosition(ccp(size.width / 2, size.height / 2));
}

CCMenuItem* CCMenuItemToggle::selectedItem() const {
    // Gives null before any index is set, or when the index is past the end.
    if (!subItems_ || selectedIndex_ >= subItems_->count()) return nullptr;
    return static_cast<CCMenuItem*>(subItems_->objectAtIndex(selectedIndex_));
}

void CCMenuItemToggle::setSubItems(CCArray* items) {
    // Only the array is replaced; the shown child and the index stay as they are until the next
    // setSelectedIndex.
    subItems_ = retainRef(items);
}

void CCMenuItemToggle::selected() {
    CCMenuItem::selected();
    // The press is passed on to the shown sub-item.
    if (CCMenuItem* item = selectedItem()) item->selected();
}

void CCMenuItemToggle::unselected() {
    CCMenuItem::unselected();
    if (CCMenuItem* item = selectedItem()) item->unselected();
}

void CCMenuItemToggle::activate() {
    if (!isEnabled() || !subItems_ || subItems_->count() == 0) return;
    // Steps to the next sub-item, wrapping around: with 3 sub-items, index 2 goes to 0. The
    // callback runs after the step, so it reads the new index.
    setSelectedIndex((selectedIndex_ + 1) % subItems_->count());
    CCMenuItem::activate();
}

void CCMenuItemToggle::setIsEnabled(bool enabled) {
    // Nothing happens unless the state changes.
    if (enabled == isEnabled()) return;
    CCMenuItem::setIsEnabled(enabled);
    if (!subItems_) return;
    // Every sub-item follows the toggle's enabled state, not only the shown one.
    for (std::uint64_t i = 0; i < subItems_->count(); ++i)
        static_cast<CCMenuItem*>(subItems_->objectAtIndex(i))->setIsEnabled(enabled);
}
