// Menu items on their own: callbacks and what they hold, the label item's
// press zoom and disabled colour, the sprite item's images, toggles, and the
// menu's layouts by table.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/labels/CCLabelProtocol.h"
#include "engine/menus/CCMenu.h"
#include "engine/menus/CCMenuItem.h"
#include "tests/engine/core/EngineFixture.h"

namespace {

// A label without a texture: its size follows its text (10 points a character, 20 high).
class TextNode : public CCNodeRGBA, public CCLabelProtocol {
public:
    CC_CONSTRUCTOR(TextNode, node)
    std::optional<std::string> string() const override { return text; }
    // The size follows the text at 10 points per character by 20 high, so Play is 40 × 20.
    void setString(std::string_view s) override {
        text = std::string(s);
        setContentSize(CGSizeMake(10.0 * static_cast<double>(s.size()), 20));
    }
    // Empty until setString is called.
    std::optional<std::string> text;
};

// A target that tells when it is gone.
class Receiver : public CCNode {
public:
    explicit Receiver(bool* gone) : gone_(gone) {}
    // Sets the flag the test owns, so the test sees when the last reference goes; the flag must
    // outlive the receiver.
    ~Receiver() override { *gone_ = true; }
    // Records each sender so the test can check what the item passes.
    void pressed(CCObject* sender) { senders.push_back(sender); }
    std::vector<CCObject*> senders;

private:
    bool* gone_;
};

using Rgb = std::vector<int>;
// Turns a colour into a vector so EXPECT_EQ can compare and print it.
Rgb rgb(ccColor3B c) {
    return {c.r, c.g, c.b};
}

// A plain node of the given size, used as an image of a sprite item.
RefPtr<CCNodeRGBA> image(double w, double h) {
    auto node = CCNodeRGBA::node();
    node->setContentSize(CGSizeMake(w, h));
    return node;
}

using MenuItemTest = EngineFixture;

TEST_F(MenuItemTest, TargetIsHeldUntilCleanupSoItNeverDangles) {
    bool gone = false;
    RefPtr<Receiver> target = adoptRef(new Receiver(&gone));
    Receiver* raw = target.get();
    auto item = CCMenuItem::itemWithTarget(raw, &Receiver::pressed);
    target = nullptr; // the item's callback is now the only holder
    ASSERT_FALSE(gone);
    item->activate();
    // The item passes itself as the sender.
    EXPECT_EQ(raw->senders, std::vector<CCObject*>{item.get()});

    item->cleanup(); // lets the callback, and with it the target, go
    EXPECT_TRUE(gone);
    // Cleanup has released the callback.
    EXPECT_FALSE(item->hasBlock());
    item->activate(); // nothing left to call
    item->selected();
    EXPECT_TRUE(item->isSelected()) << "a cleaned-up item still shows selection";

    // Kept through cleanup when asked to; a null target calls nothing.
    int calls = 0;
    auto kept = CCMenuItem::itemWithBlock([&](CCObject*) { ++calls; });
    // Asked to keep its block, the item still calls it after cleanup, which is the one counted
    // call.
    kept->setReleaseBlockAtCleanup(false);
    kept->cleanup();
    kept->activate();
    // A null target replaces the block with one that calls nothing, so calls stays 1.
    kept->setTarget(nullptr, &Receiver::pressed);
    kept->activate();
    EXPECT_EQ(calls, 1);
}

TEST_F(MenuItemTest, DisabledItemIgnoresActivationAndContentSizeResetsTheArea) {
    int calls = 0;
    auto item = CCMenuItem::itemWithBlock([&](CCObject*) { ++calls; });
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isSelected());
    // A menu item's anchor x defaults to 0.5.
    EXPECT_EQ(item->anchorPoint().x, 0.5);
    item->setIsEnabled(false);
    item->activate();
    EXPECT_EQ(calls, 0);

    item->setContentSize(CGSizeMake(30, 40));
    // The active area follows the content size.
    EXPECT_TRUE(CGRectEqualToRect(item->activeArea(), CGRectMake(0, 0, 30, 40)));
    item->setActiveArea(CGRectMake(-10, -10, 50, 60));
    EXPECT_TRUE(CGRectEqualToRect(item->activeArea(), CGRectMake(-10, -10, 50, 60)));
    item->setContentSize(CGSizeMake(20, 20));
    // A new content size resets the area, dropping the custom one set before.
    EXPECT_TRUE(CGRectEqualToRect(item->activeArea(), CGRectMake(0, 0, 20, 20)));
    EXPECT_TRUE(CGRectEqualToRect(item->rect(), CGRectZero));
}

TEST_F(MenuItemTest, LabelItemZoomsFromItsOriginalScaleAndSnapsBackOnActivation) {
    auto text = TextNode::node();
    text->setString("Play");
    float scaleInCallback = 0;
    RefPtr<CCMenuItemLabel> item;
    item = CCMenuItemLabel::itemWithLabel(text.get(), [&](CCObject*) { scaleInCallback = item->scale(); });
    EXPECT_EQ(item->label(), text.get());
    // The item sets the label's anchor x to 0 and takes the label's 40 × 20 size.
    EXPECT_EQ(text->anchorPoint().x, 0);
    EXPECT_TRUE(CGSizeEqualToSize(item->contentSize(), CGSizeMake(40, 20)));

    item->onEnter(); // actions run only on running nodes
    item->selected();
    ASSERT_NE(item->getActionByTag(CCMenuItemZoomActionTag), nullptr);
    // Four frames bring the zoom to 1.2 times the scale.
    frames(4);
    EXPECT_FLOAT_EQ(item->scale(), 1.2f);

    // Pressed again during the way back: 1.2 times the original scale, not
    // the momentary one.
    item->unselected();
    frames(2);
    // Two frames in, the scale lies between the original and the zoomed one.
    EXPECT_LT(item->scale(), 1.2f);
    EXPECT_GT(item->scale(), 1.0f);
    item->selected();
    frames(4);
    EXPECT_FLOAT_EQ(item->scale(), 1.2f);

    item->activate();
    // Activation stops the zoom and restores the original scale before the callback runs, so the
    // callback sees 1.0 and no action is left running.
    EXPECT_FLOAT_EQ(scaleInCallback, 1.0f);
    EXPECT_EQ(item->numberOfRunningActions(), 0u);

    item->setString("Resume");
    // Six characters make 60 × 20, and the item follows the label's new size.
    EXPECT_TRUE(CGSizeEqualToSize(item->contentSize(), CGSizeMake(60, 20)));
    // Balances the onEnter above.
    item->onExit();
}

TEST_F(MenuItemTest, DisabledLabelItemIsGreyAndRestoresItsColour) {
    auto text = TextNode::node();
    text->setString("Quit");
    text->setColor(ccc3(10, 20, 30));
    auto item = CCMenuItemLabel::itemWithLabel(text.get());
    item->setIsEnabled(false);
    // Disabling saves the label's colour and paints it the default grey, 126 in each channel.
    EXPECT_EQ(rgb(text->color()), (Rgb{126, 126, 126}));
    item->setIsEnabled(false); // keeps the first saved colour
    item->selected();          // a disabled label item does not zoom
    EXPECT_EQ(item->getActionByTag(CCMenuItemZoomActionTag), nullptr);
    item->setIsEnabled(true);
    // Re-enabling restores the saved colour, not the grey.
    EXPECT_EQ(rgb(text->color()), (Rgb{10, 20, 30}));

    item->setDisabledColor(ccc3(1, 2, 3));
    item->setIsEnabled(false);
    // A custom disabled colour is used on the next disable.
    EXPECT_EQ(rgb(text->color()), (Rgb{1, 2, 3}));
}

TEST_F(MenuItemTest, SpriteItemShowsTheImageOfItsState) {
    auto normal = image(50, 30), pressed = image(50, 30), off = image(50, 30);
    auto full =
        CCMenuItemSprite::itemWithNormalSprite(normal.get(), pressed.get(), off.get(), CCMenuItemBlock());
    auto plain = CCMenuItemSprite::itemWithNormalSprite(image(20, 10).get(), nullptr);
    // The item takes the size of its normal image and sets each image's anchor x to 0.
    EXPECT_TRUE(CGSizeEqualToSize(full->contentSize(), CGSizeMake(50, 30)));
    EXPECT_EQ(pressed->anchorPoint().x, 0);

    // Encodes each image's state in the order normal, selected, disabled: 1 for shown, 0 for
    // hidden, - for absent.
    auto shown = [](CCMenuItemSprite* item) {
        std::string s;
        for (CCNode* n : {item->normalImage(), item->selectedImage(), item->disabledImage()})
            s += n ? (n->visible() ? "1" : "0") : "-";
        return s;
    };
    EXPECT_EQ(shown(full.get()), "100");
    full->selected();
    EXPECT_EQ(shown(full.get()), "010");
    full->unselected();
    full->setIsEnabled(false);
    // Once disabled, only the disabled image is shown.
    EXPECT_EQ(shown(full.get()), "001");
    full->setIsEnabled(true);
    EXPECT_EQ(shown(full.get()), "100");

    plain->selected();
    EXPECT_EQ(shown(plain.get()), "1--") << "no selected image: the normal one stays";
    plain->unselected();
    plain->setIsEnabled(false);
    EXPECT_EQ(shown(plain.get()), "1--") << "no disabled image: the normal one stays";

    // A new normal image replaces the old child and sets the size.
    auto bigger = image(80, 40);
    full->setNormalImage(bigger.get());
    EXPECT_EQ(normal->parent(), nullptr);
    EXPECT_EQ(bigger->parent(), full.get());
    EXPECT_TRUE(CGSizeEqualToSize(full->contentSize(), CGSizeMake(80, 40)));
}

TEST_F(MenuItemTest, ToggleCyclesBeforeItsCallbackAndFollowsItsSubItem) {
    auto items = CCArray::array();
    for (double w : {10.0, 20.0, 30.0}) {
        auto sub = CCMenuItem::node();
        sub->setContentSize(CGSizeMake(w, 8));
        items->addObject(sub.get());
    }
    std::vector<std::uint64_t> seen;
    RefPtr<CCMenuItemToggle> toggle;
    // The callback reads selectedIndex, so it records the index after the toggle has moved on.
    toggle = CCMenuItemToggle::itemWithItems(items.get(),
                                             [&](CCObject*) { seen.push_back(toggle->selectedIndex()); });
    EXPECT_EQ(toggle->selectedIndex(), 0u);
    for (int i = 0; i < 3; ++i)
        toggle->activate();
    // Starting at 0, three activations advance to 1, then 2, then wrap to 0, each before its call.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 0}));

    toggle->setSelectedIndex(2);
    auto* shown = toggle->selectedItem();
    EXPECT_EQ(toggle->currentItem(), shown);
    // Only the selected sub-item is a child; the one shown before has been removed.
    EXPECT_EQ(shown->parent(), toggle.get());
    EXPECT_EQ(static_cast<CCNode*>(items->objectAtIndex(0))->parent(), nullptr);
    // The toggle takes the shown sub-item's size and centres it: half of 30 × 8 is (15, 4).
    EXPECT_TRUE(CGSizeEqualToSize(toggle->contentSize(), CGSizeMake(30, 8)));
    EXPECT_EQ(shown->position().x, 15);
    EXPECT_EQ(shown->position().y, 4);
    toggle->setSelectedIndex(7); // no such sub-item
    // The selection stays at 2.
    EXPECT_EQ(toggle->selectedIndex(), 2u);

    toggle->selected();
    // Selection is passed on to the shown sub-item.
    EXPECT_TRUE(shown->isSelected());
    toggle->unselected();
    EXPECT_FALSE(shown->isSelected());
    toggle->setIsEnabled(false);
    // Disabling the toggle disables every sub-item, not only the shown one.
    for (std::uint64_t i = 0; i < items->count(); ++i)
        EXPECT_FALSE(static_cast<CCMenuItem*>(items->objectAtIndex(i))->isEnabled());
}

TEST_F(MenuItemTest, ToggleWithoutSubItemsIgnoresEverything) {
    int calls = 0;
    auto empty = CCArray::array();
    auto toggle = CCMenuItemToggle::itemWithItems(empty.get(), [&](CCObject*) { ++calls; });
    ASSERT_TRUE(toggle);
    // With no sub-items there is nothing to select, show or call.
    EXPECT_EQ(toggle->selectedItem(), nullptr);
    EXPECT_EQ(toggle->currentItem(), nullptr);
    toggle->selected();
    toggle->unselected();
    toggle->activate();
    EXPECT_EQ(calls, 0);
    // A toggle is still made with a null target and no callback.
    EXPECT_TRUE(CCMenuItemToggle::itemWithTarget(nullptr, nullptr, {}));
}

// ---- layouts ------------------------------------------------------------------------------

class MenuLayoutTest : public EngineFixture {
protected:
    // The grid layouts spread items over this window size.
    MenuLayoutTest() { engine::context().winSize = CGSizeMake(320, 480); }

    // A menu of items of the given sizes, each first placed at (999, 999).
    RefPtr<CCMenu> menuOf(std::initializer_list<CGSize> sizes) {
        auto menu = CCMenu::node();
        long z = 0;
        for (CGSize size : sizes) {
            auto item = CCMenuItem::node();
            item->setContentSize(size);
            // 999 marks an item that the layout never moved.
            item->setPosition(ccp(999, 999));
            // Rising z values keep the children in the order of the sizes.
            menu->addChild(item.get(), z++);
        }
        return menu;
    }
    static std::vector<CGPoint> positions(CCMenu* menu) {
        std::vector<CGPoint> out;
        for (std::uint64_t i = 0; i < menu->children()->count(); ++i)
            out.push_back(static_cast<CCNode*>(menu->children()->objectAtIndex(i))->position());
        return out;
    }
    static void expectAt(CCMenu* menu, const std::vector<CGPoint>& expected) {
        const std::vector<CGPoint> got = positions(menu);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The layouts compute in floating point, so positions match within 1e-4.
            EXPECT_NEAR(got[i].x, expected[i].x, 1e-4) << "item " << i;
            EXPECT_NEAR(got[i].y, expected[i].y, 1e-4) << "item " << i;
        }
    }
};

TEST_F(MenuLayoutTest, ColumnAndRowUseScaledSizesAndPadding) {
    auto column = menuOf({{30, 40}, {30, 60}});
    column->alignItemsVertically();
    // Heights 40 and 60 plus the default 5-point padding make 105, so the column starts at 52.5.
    // The first centre is 52.5 - 20 = 32.5 and the second 52.5 - 45 - 30 = -22.5.
    expectAt(column.get(), {{0, 32.5}, {0, -22.5}});

    static_cast<CCNode*>(column->children()->objectAtIndex(0))->setScaleY(2);
    // The scale counts: the first item is 80 high and the total 140, so the centres are 70 - 40 =
    // 30 and 70 - 80 - 30 = -40.
    column->alignItemsVerticallyWithPadding(0); // 80 + 60
    expectAt(column.get(), {{0, 30}, {0, -40}});

    auto row = menuOf({{40, 10}, {60, 10}});
    row->alignItemsHorizontally();
    // Widths 40 and 60 plus 5 make 105, so the centres are -52.5 + 20 = -32.5 and -52.5 + 45 + 30
    // = 22.5.
    expectAt(row.get(), {{-32.5, 0}, {22.5, 0}});
}

TEST_F(MenuLayoutTest, GridsSpreadRowsOverTheWindowAndStackColumns) {
    auto rows = menuOf({{20, 30}, {20, 30}, {20, 30}});
    // Each row's items split the 320-point width into equal parts: thirds for the row of two and
    // halves for the row of one, which puts its item at 0.
    rows->alignItemsInColumns({2, 1});
    // Rows 30 high with 5 padding total 65, which counts here as a top of 32: the first row sits
    // at 32 - 15 = 17 and the second at 32 - 35 - 15 = -18.
    expectAt(rows.get(), {{-160 + 320.0f / 3, 17}, {-160 + 2 * (320.0f / 3), 17}, {0, -18}});

    // Columns of 2 and 1 items of 40 x 30 in a 480-point-high window:
    // widths 40 + 40 (total -10 + 50 + 50), heights 65 and 30.
    auto columns = menuOf({{40, 30}, {40, 30}, {40, 30}});
    columns->alignItemsInRows({2, 1});
    expectAt(columns.get(), {{-25, 32.5}, {-25, -7.5}, {20, 15}});

    // Heights that truncate: 25.5 counts as 25 in the row height.
    auto uneven = menuOf({{10, 25.5}, {10, 10}});
    uneven->alignItemsInColumns({1, 1});
    // total -5 + 30 + 15 = 40, y = 20; rows at 20 - 12.75 and (20 - 30) - 5.
    expectAt(uneven.get(), {{0, 7.25}, {0, -15}});
}

TEST_F(MenuLayoutTest, CountsThatDoNotCoverTheItemsLeaveThemInPlace) {
    auto menu = menuOf({{20, 30}, {20, 30}, {20, 30}});
    // Empty counts, sums other than three, rows or columns of 0, and more rows than items.
    const std::vector<std::vector<unsigned long>> bad = {{}, {2}, {4}, {0, 3}, {3, 0}, {1, 1, 1, 1}, {2, 2}};
    for (const auto& counts : bad) {
        menu->alignItemsInColumnsWithArray(counts);
        menu->alignItemsInRowsWithArray(counts);
        // Neither layout moves any item for these counts.
        expectAt(menu.get(), {{999, 999}, {999, 999}, {999, 999}});
    }
    auto none = CCMenu::node();
    none->alignItemsVertically();
    none->alignItemsInColumns({});
    // Laying out an empty menu does nothing and creates no child list.
    EXPECT_EQ(none->children(), nullptr);
}

} // namespace
