/*
 * Draws the two share sheets as window-sized dimmed layers, with buttons laid out in points times
 * scale(), for the caller to hand to ModalPresenter. Every button's block goes through
 * dismissThen(). That holds the layer alive, dismisses it from the shared presenter, and only then
 * calls the caller's callback, so the callback runs after the sheet is gone. Each sheet marks its
 * cancel button for the back key.
 */
#include "app/services/ShareSheets.h"

#include <algorithm>

#include "app/services/ModalPresenter.h"
#include "app/services/ServiceScreens.h"
#include "engine/nodes/CCSprite.h"

namespace sharesheets {

using namespace servicescreens;

namespace {
constexpr ccColor4B kDim{0, 0, 0, 120};
constexpr ccColor4B kSheet{236, 236, 240, 255};
constexpr ccColor4B kPost{40, 110, 200, 255};
constexpr ccColor4B kCancel{120, 120, 130, 255};
constexpr const char* kServiceTitles[4] = {"Facebook", "Twitter", "Tencent Weibo", "Sina Weibo"};

// Dismisses `layer` (kept alive for the call), then runs `then`.
template <class F> void dismissThen(CCLayer* layer, F&& then) {
    // The retain keeps the layer alive across dismissModal() even if that call dropped its other
    // references, until the callback has run.
    RefPtr<CCLayer> keep = RefPtr<CCLayer>::retain(layer);
    ModalPresenter::shared().dismissModal(layer);
    then();
}
} // namespace

RefPtr<CCLayer> actionSheet(const std::string& title, const std::string& cancel,
                            const std::vector<std::string>& labels, std::function<void(int)> clicked) {
    const CGSize win = windowSize();
    const float s = scale();
    const double rowH = 44 * s, gap = 8 * s;
    // Adds two rows beyond the labels, for the heading and the cancel button, plus two gaps. With
    // scale 1 and two labels that is 44 × 4 + 16 = 192 points.
    const double sheetH = rowH * static_cast<double>(labels.size() + 2) + gap * 2;
    auto screen = panel(kDim, win);
    CCLayer* layer = screen.get();
    auto sheet = panel(kSheet, CGSizeMake(win.width, sheetH));
    screen->addChild(sheet.get());
    auto heading = label(title, 14 * s, {90, 90, 100});
    heading->setPosition(CGPointMake(win.width / 2, sheetH - rowH / 2));
    screen->addChild(heading.get());
    // The lambda captures by reference and is only called within this function. Each button block
    // copies layer, clicked and index for itself.
    auto add = [&](const std::string& text, int index, double y, ccColor4B face) {
        auto button = textButton(text, 17 * s, CGSizeMake(win.width - 16 * s, rowH - 4 * s), face,
                                 [layer, clicked, index](CCObject*) {
                                     dismissThen(layer, [&] {
                                         if (clicked) clicked(index);
                                     });
                                 });
        button->setPosition(CGPointMake(win.width / 2, y));
        if (index == 0) markCancelButton(button.get());
        screen->addChild(button.get());
    };
    // Rows run down from just below the heading. With sheetH 192, the labels sit at 126 and 82,
    // and the cancel button sits at 22 + 8 = 30, one gap above the bottom.
    double y = sheetH - rowH * 1.5;
    for (std::size_t i = 0; i < labels.size(); ++i, y -= rowH)
        add(labels[i], static_cast<int>(i + 1), y, kPost);
    add(cancel, 0, rowH / 2 + gap, kCancel);
    return screen;
}

RefPtr<CCLayer> composeSheet(const ComposeContent& content,
                             std::function<void(bool, const std::string&)> finished) {
    const CGSize win = windowSize();
    const float s = scale();
    auto screen = panel(kDim, win);
    CCLayer* layer = screen.get();
    // The card takes 90% of the width and 70% of the height, capped at 420 points times the scale.
    // A 320 by 480 window at scale 1 gives a 288 by 336 card with origin (16, 72).
    const CGSize card = CGSizeMake(win.width * 0.9, std::min(win.height * 0.7, 420.0 * s));
    const CGPoint origin = CGPointMake((win.width - card.width) / 2, (win.height - card.height) / 2);
    auto sheet = panel(kSheet, card);
    sheet->setPosition(origin);
    screen->addChild(sheet.get());
    const double top = origin.y + card.height;
    // The clamp guards only the default heading's lookup: a service outside 0 to 3 gets the
    // nearest title.
    const int service = std::clamp(content.service, 0, 3);
    auto heading =
        label(content.serviceName.empty() ? std::string(kServiceTitles[service]) : content.serviceName,
              18 * s, {30, 30, 40});
    heading->setPosition(CGPointMake(win.width / 2, top - 24 * s));
    screen->addChild(heading.get());
    auto text = paragraph(content.text, 15 * s, CGSizeMake(card.width - 24 * s, 60 * s), {20, 20, 30});
    text->setPosition(CGPointMake(win.width / 2, top - 80 * s));
    screen->addChild(text.get());
    // A missing image leaves the sheet without a picture. Otherwise the picture's longer side is
    // scaled to the smaller of half the card's width and 40% of its height, which is 134.4 points
    // on the card above. A zero-sized texture is left unscaled, avoiding a division by zero.
    if (auto picture = CCSprite::spriteWithFile(content.imageFile)) {
        const CGSize size = picture->contentSize();
        const double side = std::min(card.width * 0.5, card.height * 0.4);
        if (size.width > 0 && size.height > 0)
            picture->setScale(static_cast<float>(side / std::max(size.width, size.height)));
        picture->setPosition(CGPointMake(win.width / 2, top - 120 * s - side / 2));
        screen->addChild(picture.get());
    }
    // Addresses have no spaces to wrap at: break them anywhere.
    auto link =
        CCLabelTTF::labelWithString(content.link, CGSizeMake(card.width - 24 * s, 30 * s),
                                    kCCTextAlignmentCenter, kCCLineBreakModeCharacterWrap, kFont, 11 * s);
    link->setColor({40, 90, 180});
    link->setPosition(CGPointMake(win.width / 2, origin.y + 70 * s));
    screen->addChild(link.get());
    // Copied so the post button's block reports the text the sheet was built with.
    const std::string sentText = content.text;
    auto post = textButton(content.post, 16 * s, CGSizeMake(100 * s, 36 * s), kPost,
                           [layer, finished, sentText](CCObject*) {
                               dismissThen(layer, [&] {
                                   if (finished) finished(true, sentText);
                               });
                           });
    post->setPosition(CGPointMake(win.width / 2 + 60 * s, origin.y + 30 * s));
    screen->addChild(post.get());
    auto cancel = textButton(content.cancel, 16 * s, CGSizeMake(100 * s, 36 * s), kCancel,
                             [layer, finished](CCObject*) {
                                 dismissThen(layer, [&] {
                                     if (finished) finished(false, {});
                                 });
                             });
    cancel->setPosition(CGPointMake(win.width / 2 - 60 * s, origin.y + 30 * s));
    markCancelButton(cancel.get());
    screen->addChild(cancel.get());
    return screen;
}

} // namespace sharesheets
