/*
 * Builds the ad placeholders from the service screens' helpers: a coloured strip with a centred
 * label for the banner, and a window-sized panel with a title, the provider's name and a close
 * button for full-screen ads. Texts are read once, when the view is made.
 */
#include "app/services/AdPlaceholders.h"

#include "app/services/ModalPresenter.h"
#include "app/services/ServiceScreens.h"

namespace adplaceholders {

using namespace servicescreens;

namespace {
constexpr LanguageTexts kAdvertisement = {"Advertisement", "廣告", "广告"};
constexpr LanguageTexts kAdNetwork = {"Ad network", "廣告網路", "广告网络"};
constexpr LanguageTexts kMediation = {"Mediation network", "廣告中介網路", "广告中介网络"};
} // namespace

std::string advertisementText() {
    return inGameLanguage(kAdvertisement);
}

std::string providerName(Provider provider) {
    // Any provider other than Mediation shows the ad network's name.
    return inGameLanguage(provider == Provider::Mediation ? kMediation : kAdNetwork);
}

float closeButtonSide() {
    return 44 * scale();
}

RefPtr<CCLayer> banner(CGSize size) {
    auto strip = panel(kBannerColor, size);
    // Text height is 36% of the strip: a 50-point banner gets 18-point text.
    auto text = label(advertisementText(), static_cast<float>(size.height * 0.36), {60, 40, 0});
    text->setPosition(CGPointMake(size.width / 2, size.height / 2));
    strip->addChild(text.get());
    return strip;
}

RefPtr<CCLayer> fullScreen(Provider provider, std::function<void()> closed) {
    const CGSize win = windowSize();
    const float s = scale();
    auto screen = panel(kFullScreenColor, win);
    CCLayer* layer = screen.get();
    auto title = label(advertisementText(), 28 * s);
    title->setPosition(CGPointMake(win.width / 2, win.height * 0.55));
    screen->addChild(title.get());
    auto from = label(providerName(provider), 14 * s, {170, 180, 210});
    from->setPosition(CGPointMake(win.width / 2, win.height * 0.55 - 40 * s));
    screen->addChild(from.get());
    const float side = closeButtonSide();
    // The layer is captured raw and retained inside the handler, so it outlives dismissModal while
    // closed() still runs.
    auto close = textButton("X", 20 * s, CGSizeMake(side, side), kCloseColor, [layer, closed](CCObject*) {
        RefPtr<CCLayer> keep = RefPtr<CCLayer>::retain(layer);
        ModalPresenter::shared().dismissModal(layer);
        if (closed) closed();
    });
    // Inset 8 points times scale from the top right: with scale 1 and a 1024-wide window, the
    // button's centre is at x = 994.
    close->setPosition(CGPointMake(win.width - side / 2 - 8 * s, win.height - side / 2 - 8 * s));
    markCancelButton(close.get());
    screen->addChild(close.get());
    return screen;
}

} // namespace adplaceholders
