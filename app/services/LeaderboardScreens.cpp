#include "app/services/LeaderboardScreens.h"

#include "app/services/ModalPresenter.h"
#include "app/services/ServiceScreens.h"
#include "platform/services/Leaderboards.h"
#include "platform/services/ServiceConfig.h"

namespace leaderboardscreens {

using namespace servicescreens;

namespace {
constexpr ccColor4B kBackdrop{12, 22, 44, 235};
constexpr ccColor4B kButtonFace{40, 110, 200, 255};
constexpr ccColor4B kRowFace{255, 255, 255, 24};
constexpr int kRowsShown = 5;
} // namespace

RefPtr<CCLayer> signInScreen(std::function<void(bool)> done) {
    const CGSize win = windowSize();
    const float s = scale();
    auto screen = panel(kBackdrop, win);
    CCLayer* layer = screen.get();
    auto title = label("Sign In", 26 * s);
    title->setPosition(CGPointMake(win.width / 2, win.height * 0.7));
    screen->addChild(title.get());
    auto text = paragraph("Sign in to keep your scores on the leaderboards.", 15 * s,
                          CGSizeMake(win.width * 0.8, 60 * s));
    text->setPosition(CGPointMake(win.width / 2, win.height * 0.58));
    screen->addChild(text.get());
    auto finish = [layer, done](bool signedIn) {
        RefPtr<CCLayer> keep = RefPtr<CCLayer>::retain(layer);
        ModalPresenter::shared().dismissModal(layer);
        if (done) done(signedIn);
    };
    auto signIn = textButton("Sign In", 18 * s, CGSizeMake(160 * s, 40 * s), kButtonFace,
                             [finish](CCObject*) { finish(true); });
    signIn->setPosition(CGPointMake(win.width / 2, win.height * 0.42));
    screen->addChild(signIn.get());
    auto cancel = textButton("Cancel", 18 * s, CGSizeMake(160 * s, 40 * s), {90, 90, 100, 255},
                             [finish](CCObject*) { finish(false); });
    cancel->setPosition(CGPointMake(win.width / 2, win.height * 0.42 - 56 * s));
    markCancelButton(cancel.get());
    screen->addChild(cancel.get());
    return screen;
}

RefPtr<CCLayer> leaderboardScreen(std::function<void(CCNode*)> done) {
    const CGSize win = windowSize();
    const float s = scale();
    auto screen = panel(kBackdrop, win);
    CCLayer* layer = screen.get();
    auto title = label("Leaderboards", 24 * s);
    title->setPosition(CGPointMake(win.width / 2, win.height - 64 * s));
    screen->addChild(title.get());
    auto doneButton =
        textButton("Done", 16 * s, CGSizeMake(80 * s, 32 * s), kButtonFace, [layer, done](CCObject*) {
            RefPtr<CCLayer> keep = RefPtr<CCLayer>::retain(layer);
            if (done) done(layer);
        });
    doneButton->setPosition(CGPointMake(win.width - 50 * s, win.height - 24 * s));
    markCancelButton(doneButton.get());
    screen->addChild(doneButton.get());

    const platform::ServiceConfig& config = platform::ServiceConfig::shared();
    const struct {
        const char* heading;
        std::string_view key;
    } boards[] = {{"Total Score", platform::servicekeys::kTotalScoreBoard},
                  {"Highest Score", platform::servicekeys::kHighestScoreBoard}};
    double y = win.height - 116 * s;
    const double rowHeight = 30 * s;
    for (const auto& b : boards) {
        auto heading = label(b.heading, 18 * s, {255, 220, 90});
        heading->setPosition(CGPointMake(win.width / 2, y));
        screen->addChild(heading.get());
        y -= rowHeight;
        const auto scores = platform::LeaderboardService::shared().scores(config.value(b.key));
        if (scores.empty()) {
            auto none = label("No scores yet", 14 * s, {180, 180, 190});
            none->setPosition(CGPointMake(win.width / 2, y));
            screen->addChild(none.get());
            y -= rowHeight;
        }
        for (std::size_t i = 0; i < scores.size() && i < kRowsShown; ++i) {
            auto row = panel(kRowFace, CGSizeMake(win.width * 0.8, rowHeight - 4 * s));
            row->setPosition(CGPointMake(win.width * 0.1, y - (rowHeight - 4 * s) / 2));
            screen->addChild(row.get());
            const std::string name =
                std::to_string(i + 1) + ".  " +
                (scores[i].first == platform::LeaderboardService::shared().localPlayer().playerID
                     ? platform::LeaderboardService::shared().localPlayer().alias
                     : scores[i].first);
            auto who = label(name, 15 * s);
            who->setAnchorPoint(CGPointMake(0, 0.5));
            who->setPosition(CGPointMake(win.width * 0.14, y));
            screen->addChild(who.get());
            auto value = label(std::to_string(scores[i].second), 15 * s);
            value->setAnchorPoint(CGPointMake(1, 0.5));
            value->setPosition(CGPointMake(win.width * 0.86, y));
            screen->addChild(value.get());
            y -= rowHeight;
        }
        y -= rowHeight;
    }
    return screen;
}

} // namespace leaderboardscreens
