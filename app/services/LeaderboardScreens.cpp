#include "app/services/LeaderboardScreens.h"

#include "app/services/ModalPresenter.h"
#include "app/services/ServiceScreens.h"
#include "game/screens/GameControl.h"
#include "platform/services/Leaderboards.h"
#include "platform/services/ServiceConfig.h"

namespace leaderboardscreens {

using namespace servicescreens;

namespace {
// Opaque: the screen covers the menu it is opened from.
constexpr ccColor4B kBackdrop{12, 22, 44, 255};
constexpr ccColor4B kButtonFace{40, 110, 200, 255};
constexpr ccColor4B kRowFace{255, 255, 255, 24};
constexpr int kRowsShown = 5;

// English, traditional Chinese, simplified Chinese: the texts follow the
// game's language like every other text the player sees.
using Texts = const char* const[3];
constexpr Texts kSignInTitle = {"Sign In", "登入", "登入"};
constexpr Texts kSignInText = {"Sign in to keep your scores on the leaderboards.",
                               "登入後，分數會保留在排行榜上。", "登入后，分数会保留在排行榜上。"};
constexpr Texts kCancel = {"Cancel", "取消", "取消"};
constexpr Texts kTitle = {"Leaderboards", "排行榜", "排行榜"};
constexpr Texts kDone = {"Done", "完成", "完成"};
constexpr Texts kTotalScore = {"Total Score", "總分", "总分"};
constexpr Texts kHighestScore = {"Highest Score", "最高分", "最高分"};
constexpr Texts kNoScores = {"No scores yet", "尚無分數", "尚无分数"};
// The local player's name when the desktop account gives none: the word the
// playing screens use for a human seat.
constexpr Texts kPlayer = {"Player", "玩家", "玩家"};

const char* text(const Texts& texts) {
    const int language = GameControl::sharedGameControl()->language();
    return texts[language == 1 || language == 2 ? language : 0];
}
} // namespace

RefPtr<CCLayer> signInScreen(std::function<void(bool)> done) {
    const CGSize win = windowSize();
    const float s = scale();
    auto screen = panel(kBackdrop, win);
    CCLayer* layer = screen.get();
    auto title = label(text(kSignInTitle), 26 * s);
    title->setPosition(CGPointMake(win.width / 2, win.height * 0.7));
    screen->addChild(title.get());
    auto explanation = paragraph(text(kSignInText), 15 * s, CGSizeMake(win.width * 0.8, 60 * s));
    explanation->setPosition(CGPointMake(win.width / 2, win.height * 0.58));
    screen->addChild(explanation.get());
    auto finish = [layer, done](bool signedIn) {
        RefPtr<CCLayer> keep = RefPtr<CCLayer>::retain(layer);
        ModalPresenter::shared().dismissModal(layer);
        if (done) done(signedIn);
    };
    auto signIn = textButton(text(kSignInTitle), 18 * s, CGSizeMake(160 * s, 40 * s), kButtonFace,
                             [finish](CCObject*) { finish(true); });
    signIn->setPosition(CGPointMake(win.width / 2, win.height * 0.42));
    screen->addChild(signIn.get());
    auto cancel = textButton(text(kCancel), 18 * s, CGSizeMake(160 * s, 40 * s), {90, 90, 100, 255},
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
    auto title = label(text(kTitle), 24 * s);
    title->setPosition(CGPointMake(win.width / 2, win.height - 64 * s));
    screen->addChild(title.get());
    auto doneButton =
        textButton(text(kDone), 16 * s, CGSizeMake(80 * s, 32 * s), kButtonFace, [layer, done](CCObject*) {
            RefPtr<CCLayer> keep = RefPtr<CCLayer>::retain(layer);
            if (done) done(layer);
        });
    doneButton->setPosition(CGPointMake(win.width - 50 * s, win.height - 24 * s));
    markCancelButton(doneButton.get());
    screen->addChild(doneButton.get());

    // Read at each opening: the scores of an earlier run, or those another
    // running copy saved since, show without a game of this run reported
    // first. A store that cannot be read is said in the service log once and
    // shows the scores last read (none at first).
    platform::LeaderboardService& service = platform::LeaderboardService::shared();
    service.readScores();
    const platform::ServiceConfig& config = platform::ServiceConfig::shared();
    const struct {
        const char* heading;
        std::string_view key;
    } boards[] = {{text(kTotalScore), platform::servicekeys::kTotalScoreBoard},
                  {text(kHighestScore), platform::servicekeys::kHighestScoreBoard}};
    double y = win.height - 116 * s;
    const double rowHeight = 30 * s;
    for (const auto& b : boards) {
        auto heading = label(b.heading, 18 * s, {255, 220, 90});
        heading->setPosition(CGPointMake(win.width / 2, y));
        screen->addChild(heading.get());
        y -= rowHeight;
        const auto scores = service.scores(config.value(b.key));
        if (scores.empty()) {
            auto none = label(text(kNoScores), 14 * s, {180, 180, 190});
            none->setPosition(CGPointMake(win.width / 2, y));
            screen->addChild(none.get());
            y -= rowHeight;
        }
        for (std::size_t i = 0; i < scores.size() && i < kRowsShown; ++i) {
            auto row = panel(kRowFace, CGSizeMake(win.width * 0.8, rowHeight - 4 * s));
            row->setPosition(CGPointMake(win.width * 0.1, y - (rowHeight - 4 * s) / 2));
            screen->addChild(row.get());
            const platform::LeaderboardService::LocalPlayer& local = service.localPlayer();
            const std::string name =
                std::to_string(i + 1) + ".  " +
                (scores[i].first == local.playerID ? local.aliasOr(text(kPlayer)) : scores[i].first);
            // A desktop account's full name can be long: it ends in an
            // ellipsis short of the score column rather than running into it.
            auto who = CCLabelTTF::labelWithString(
                name, kFont, 15 * s, CGSizeMake(win.width * 0.56, rowHeight), kCCTextAlignmentLeft,
                kCCVerticalTextAlignmentCenter, kCCLineBreakModeTailTruncation);
            who->setColor({255, 255, 255});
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
