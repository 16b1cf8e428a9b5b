/*
 * Runs a touch menu and lays out its items. initWithArray sizes the layer to the window, centres
 * it and adds the items as children. The four touch handlers move between idle and tracking,
 * holding the item under the finger in selectedItem_ until the touch ends or is cancelled. Only
 * ccTouchBegan, from idle, starts tracking, and only ccTouchEnded activates an item. The layouts
 * read the children in array order and set only their positions; the grid layouts first check the
 * counts with countsCoverChildren, then measure rows or columns in one pass and place the items in
 * a second.
 */
#include "engine/menus/CCMenu.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/CCTouchDispatcher.h"
#include "engine/core/ccEngineContext.h"
#include "platform/core/Platform.h"

namespace {

// A size as the grid layouts keep it: a whole, non-negative number of points
// (truncated), saturating rather than overflowing.
unsigned long wholePoints(double value) {
    // Zero, negative values and NaN all give 0, since each fails this test; 20.7 gives 20.
    if (!(value > 0)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<unsigned long>(value);
}

// The grid layouts' running sums are signed integers; sums of truncated
// sizes stay within them.
int truncatedSum(int sum, double add) {
    // The sum is made in double and clamped to the int range before the cast, so the cast cannot
    // overflow; -5 plus 25.9 gives 20.
    const double total = static_cast<double>(sum) + add;
    if (!(total > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (total >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(total);
}

// The children are taken to be nodes; this cast checks nothing.
CCNode* itemAt(CCArray* children, std::uint64_t i) {
    return static_cast<CCNode*>(children->objectAtIndex(i));
}

} // namespace

RefPtr<CCMenu> CCMenu::menuWithItems(std::initializer_list<CCMenuItem*> items) {
    auto array = CCArray::arrayWithCapacity(items.size());
    // Null entries are skipped, so {play, nullptr, options} makes a menu with two items.
    for (CCMenuItem* item : items)
        if (item) array->addObject(item);
    return menuWithArray(array.get());
}

RefPtr<CCMenu> CCMenu::menuWithArray(CCArray* items) {
    return makeInit<CCMenu>(&CCMenu::initWithArray, items);
}

bool CCMenu::init() {
    return initWithArray(nullptr);
}

bool CCMenu::initWithArray(CCArray* items) {
    if (!CCLayerRGBA::init()) return false;
    // Touches are claimed one at a time, at the menu priority, so the menu follows its own touch
    // from begin to end.
    setTouchPriority(kCCMenuHandlerPriority);
    setTouchMode(CCTouchModeOneByOne);
    setTouchEnabled(true);
    enabled_ = true;

    const CGSize window = engine::context().winSize;
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(ccp(0.5, 0.5));
    setContentSize(window);
    const platform::Backend* backend = platform::Backend::current();
    const double statusBar = backend ? backend->statusBarHeight() : 0;
    // The menu is centred on the window less the status bar: a 480 by 320 window with a 20-point
    // bar puts it at (240, 150). Without a backend the bar counts as 0.
    setPosition(ccp(window.width * 0.5, (window.height - statusBar) * 0.5));

    // Objects that are not nodes are passed over, but each later item's z is still its index in
    // the array.
    if (items)
        for (std::uint64_t i = 0; i < items->count(); ++i)
            if (auto* item = dynamic_cast<CCNode*>(items->objectAtIndex(i)))
                addChild(item, static_cast<long>(i));

    selectedItem_ = nullptr;
    state_ = CCMenuStateIdle;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void CCMenu::onExit() {
    // Leaving the stage mid-touch drops the item's selected look and returns the menu to idle;
    // ccTouchBegan claims nothing until the state is idle again.
    if (state_ == CCMenuStateTracking) {
        if (selectedItem_) selectedItem_->unselected();
        state_ = CCMenuStateIdle;
        selectedItem_ = nullptr;
    }
    CCLayerRGBA::onExit();
}

void CCMenu::setHandlerPriority(long priority) {
    // Nothing happens when there is no shared dispatcher.
    if (CCTouchDispatcher* touches = CCTouchDispatcher::sharedDispatcher())
        touches->setPriority(priority, this);
}

// ---- touches ----------------------------------------------------------------------------

CCMenuItem* CCMenu::itemForTouch(CCTouch* touch) {
    const auto& convert = engine::context().convertToGL;
    // Without a conversion function, every touch is tested at the origin.
    const CGPoint location = convert ? convert(touch->locationInView()) : CGPointZero;
    CCArray* items = children();
    if (!items) return nullptr;
    for (std::uint64_t i = 0; i < items->count(); ++i) {
        // Only items answer touches; any other child is passed over.
        auto* item = dynamic_cast<CCMenuItem*>(itemAt(items, i));
        if (!item || !item->visible() || !item->isEnabled()) continue;
        // The point is converted into each item's own space before it is tested against the active
        // area; the first hit in child order wins.
        if (CGRectContainsPoint(item->activeArea(), item->convertToNodeSpace(location))) return item;
    }
    return nullptr;
}

bool CCMenu::ccTouchBegan(CCTouch* touch, const CCTouchEvent& /*event*/) {
    // A touch is refused while another is tracked, or when the menu is hidden, disabled or under
    // any hidden ancestor.
    if (state_ != CCMenuStateIdle || !visible() || !enabled_) return false;
    for (CCNode* ancestor = parent(); ancestor; ancestor = ancestor->parent())
        if (!ancestor->visible()) return false;

    selectedItem_ = retainRef(itemForTouch(touch));
    if (!selectedItem_) return false;
    // A local hold keeps the item alive through selected(), even if that call ends up clearing
    // selectedItem_.
    RefPtr<CCMenuItem> item = selectedItem_;
    item->selected();
    state_ = CCMenuStateTracking;
    return true;
}

void CCMenu::ccTouchMoved(CCTouch* touch, const CCTouchEvent& /*event*/) {
    if (state_ != CCMenuStateTracking) return;
    RefPtr<CCMenuItem> current = retainRef(itemForTouch(touch));
    // Staying on the same item, or staying off every item, changes nothing.
    if (current == selectedItem_) return;
    // The new item is recorded before the calls, so unselected() and selected() run with the menu
    // already pointing at it. A finger moved off all items leaves no selection, and lifting it
    // then activates nothing.
    RefPtr<CCMenuItem> previous = std::move(selectedItem_);
    selectedItem_ = current;
    if (previous) previous->unselected();
    if (current) current->selected();
}

void CCMenu::ccTouchEnded(CCTouch* /*touch*/, const CCTouchEvent& /*event*/) {
    if (state_ != CCMenuStateTracking) return;
    // The touch is over before the item runs its callback, which may take
    // the menu off the stage.
    RefPtr<CCMenuItem> item = std::move(selectedItem_);
    state_ = CCMenuStateIdle;
    if (!item) return;
    // The item drops its selected look before its callback runs.
    item->unselected();
    item->activate();
}

void CCMenu::ccTouchCancelled(CCTouch* /*touch*/, const CCTouchEvent& /*event*/) {
    if (state_ != CCMenuStateTracking) return;
    // A cancelled touch only unselects; nothing is activated.
    RefPtr<CCMenuItem> item = std::move(selectedItem_);
    state_ = CCMenuStateIdle;
    if (item) item->unselected();
}

// ---- layouts ----------------------------------------------------------------------------

void CCMenu::alignItemsVerticallyWithPadding(float padding) {
    CCArray* items = children();
    if (!items) return;
    auto scaledHeight = [](CCNode* item) {
        return static_cast<float>(item->contentSize().height) * item->scaleY();
    };
    // Starting at minus the padding leaves n - 1 gaps for n items: heights 40 and 20 with padding
    // 5 give 65.
    float height = -padding;
    for (std::uint64_t i = 0; i < items->count(); ++i)
        height += scaledHeight(itemAt(items, i)) + padding;
    // The top edge sits at half the total. For heights 40 and 20 the centres land at 12.5 and
    // -22.5, top item first.
    float y = height / 2.0f;
    for (std::uint64_t i = 0; i < items->count(); ++i) {
        CCNode* item = itemAt(items, i);
        const float h = scaledHeight(item);
        item->setPosition(ccp(0, y - h / 2.0f));
        y -= h + padding;
    }
}

void CCMenu::alignItemsHorizontallyWithPadding(float padding) {
    CCArray* items = children();
    if (!items) return;
    auto scaledWidth = [](CCNode* item) {
        return static_cast<float>(item->contentSize().width) * item->scaleX();
    };
    float width = -padding;
    for (std::uint64_t i = 0; i < items->count(); ++i)
        width += scaledWidth(itemAt(items, i)) + padding;
    // Widths 30 and 50 with padding 10 give 90, so x starts at -45 and the centres land at -30 and
    // 20, left to right.
    float x = -width / 2.0f;
    for (std::uint64_t i = 0; i < items->count(); ++i) {
        CCNode* item = itemAt(items, i);
        const float w = scaledWidth(item);
        item->setPosition(ccp(x + w / 2.0f, 0));
        x += w + padding;
    }
}

bool CCMenu::countsCoverChildren(const std::vector<unsigned long>& counts) const {
    const std::uint64_t children = this->children() ? this->children()->count() : 0;
    std::uint64_t covered = 0;
    for (unsigned long count : counts) {
        // Testing against what is left keeps covered at most the child count, so the subtraction
        // cannot wrap. With 5 children, {2, 3} passes while {2, 2} and {2, 0, 3} fail.
        if (count == 0 || count > children - covered) return false;
        covered += count;
    }
    return covered == children;
}

void CCMenu::alignItemsInColumnsWithArray(const std::vector<unsigned long>& counts) {
    if (!countsCoverChildren(counts)) return;
    CCArray* items = children();
    if (!items) return;

    // Starting at -5 cancels the gap after the last row: rows 40 and 30 high give 75.
    int height = -5;
    unsigned long rowHeight = 0;
    std::uint64_t row = 0, occupied = 0;
    for (std::uint64_t i = 0; i < items->count(); ++i) {
        rowHeight = std::max(rowHeight, wholePoints(itemAt(items, i)->contentSize().height));
        // counts[row] stays in range because countsCoverChildren proved that the counts end
        // exactly at the last child.
        if (++occupied >= counts[row]) {
            height = truncatedSum(height, static_cast<double>(rowHeight) + 5);
            occupied = 0;
            rowHeight = 0;
            ++row;
        }
    }

    const CGSize window = engine::context().winSize;
    // Integer halving: 75 gives 37, the top edge of the first row.
    float y = static_cast<float>(height / 2), x = 0, w = 0;
    row = 0;
    occupied = 0;
    rowHeight = 0;
    for (std::uint64_t i = 0; i < items->count(); ++i) {
        if (occupied == 0) {
            // Each row splits the window width into count + 1 equal steps: 3 items in a 480-wide
            // window sit at 120, 240 and 360, which become -120, 0 and 120 after the shift by half
            // the window.
            w = static_cast<float>(window.width / static_cast<double>(counts[row] + 1));
            x = w;
        }
        CCNode* item = itemAt(items, i);
        const CGSize size = item->contentSize();
        rowHeight = std::max(rowHeight, wholePoints(size.height));
        // Each item hangs from the row's top, so its y is the row top less half its own height.
        item->setPosition(ccp(x - window.width / 2, y - size.height / 2));
        x += w;
        if (++occupied >= counts[row]) {
            // The next row starts below the tallest item of this row, plus the 5-point gap.
            y -= static_cast<float>(rowHeight + 5);
            occupied = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

void CCMenu::alignItemsInRowsWithArray(const std::vector<unsigned long>& counts) {
    if (!countsCoverChildren(counts)) return;
    CCArray* items = children();
    if (!items) return;

    std::vector<unsigned long> columnWidths;
    std::vector<int> columnHeights;
    // Width starts at -10 and each column adds its widest item plus 10, so columns 60 and 40 wide
    // give 110. Each column height starts at -5 and adds each item's height plus 5, so items 40
    // and 20 high give 65.
    int width = -10, columnHeight = -5;
    unsigned long columnWidth = 0;
    std::uint64_t column = 0, occupied = 0;
    for (std::uint64_t i = 0; i < items->count(); ++i) {
        const CGSize size = itemAt(items, i)->contentSize();
        columnWidth = std::max(columnWidth, wholePoints(size.width));
        columnHeight = truncatedSum(columnHeight, size.height + 5);
        if (++occupied >= counts[column]) {
            columnWidths.push_back(columnWidth);
            columnHeights.push_back(columnHeight);
            width = truncatedSum(width, static_cast<double>(columnWidth) + 10);
            occupied = 0;
            columnWidth = 0;
            columnHeight = -5;
            ++column;
        }
    }

    const CGSize window = engine::context().winSize;
    // Integer halving of the width: 110 gives x = -55, and the first column, 60 wide, is placed at
    // -55 + 30 = -25.
    float x = static_cast<float>(-(width / 2)), y = 0;
    column = 0;
    occupied = 0;
    columnWidth = 0;
    for (std::uint64_t i = 0; i < items->count(); ++i) {
        // A column is centred vertically: in a 320-high window, a column 65 high starts at y =
        // 192.5, which puts its first item at 32.5 after the shift by half the window.
        if (occupied == 0) y = static_cast<float>((window.height + columnHeights[column]) * 0.5);
        CCNode* item = itemAt(items, i);
        const CGSize size = item->contentSize();
        columnWidth = std::max(columnWidth, wholePoints(size.width));
        // columnWidths[column] / 2 is integer division, so a column 61 wide puts its items 30 to
        // the right of x.
        item->setPosition(ccp(x + static_cast<float>(columnWidths[column] / 2), y - window.height / 2));
        // In the same example, the item 40 high moves y to 142.5, so the next item sits at -17.5.
        y = static_cast<float>(y - (size.height + 10));
        if (++occupied >= counts[column]) {
            x += static_cast<float>(columnWidth + 5);
            occupied = 0;
            columnWidth = 0;
            ++column;
        }
    }
}
