/*
 * Holds the local player's leaderboard state and sends scores to the two configured boards. report
 * adds a score into held_ by the board's rule, and if the board is not in sending_, send takes the
 * held amount, loads the player's current score and reports the two combined. After a successful
 * report, send runs again if more points were held meanwhile; on a failed load or report, the
 * amount goes back into held_. sendHeld retries the held boards when the player is already signed
 * in or the authentication changes, and the instance observes that change from its creation until
 * it is destroyed.
 */
#include "app/services/GameCenterHelper.h"

#include <algorithm>

#include "app/services/LeaderboardScreens.h"
#include "app/services/ModalPresenter.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/ServiceConfig.h"

namespace {

std::shared_ptr<GameCenterHelper> gSharedGameCenter;

std::string board(std::string_view key) {
    return platform::ServiceConfig::shared().value(key);
}

// `a` and `b` together by the board's rule.
std::int64_t combined(platform::ScoreRule rule, std::int64_t a, std::int64_t b) {
    // For example, held 300 and a new 120 give 300 on the highest board and 420 on a summed one.
    return rule == platform::ScoreRule::Highest ? std::max(a, b) : a + b;
}

} // namespace

GameCenterHelper* GameCenterHelper::sharedGameCenterHelper() {
    if (!gSharedGameCenter) {
        gSharedGameCenter = std::make_shared<GameCenterHelper>();
        // Registered once, at creation; the observer's callback captures a raw this, which the
        // destructor removes.
        gSharedGameCenter->registerForLocalPlayerAuthChange();
    }
    return gSharedGameCenter.get();
}

void GameCenterHelper::purgeSharedGameCenterHelper() {
    gSharedGameCenter.reset();
}

GameCenterHelper::GameCenterHelper() = default;

GameCenterHelper::~GameCenterHelper() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void GameCenterHelper::registerForLocalPlayerAuthChange() {
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kLocalPlayerAuthenticationDidChange, nullptr,
        [this](const platform::Notification&) { onLocalPlayerAuthenticationChanged(); });
}

void GameCenterHelper::onLocalPlayerAuthenticationChanged() {
    localPlayer_ = platform::LeaderboardService::shared().localPlayer();
    sendHeld();
}

bool GameCenterHelper::isLocalplayerAvailable() const {
    return localPlayer_ && localPlayer_->isAuthenticated;
}

void GameCenterHelper::authenticateLocalPlayer() {
    platform::LeaderboardService& service = platform::LeaderboardService::shared();
    localPlayer_ = service.localPlayer();
    // When the player is already signed in, held scores go out now. Otherwise the handler records
    // errors and shows the sign-in screen when the service asks for it.
    if (localPlayer_->isAuthenticated) {
        sendHeld();
        return;
    }
    std::weak_ptr<GameCenterHelper> self = weak_from_this();
    service.setAuthenticateHandler([self](bool signInScreen, const platform::OptionalError& error) {
        auto helper = self.lock();
        if (!helper) return;
        if (error) {
            helper->setLastError(error);
            return;
        }
        if (!signInScreen) return;
        auto screen = leaderboardscreens::signInScreen(
            [](bool signedIn) { platform::LeaderboardService::shared().finishSignIn(signedIn); });
        ModalPresenter::shared().presentModal(screen.get());
    });
}

void GameCenterHelper::completedGame(int score) {
    report(board(platform::servicekeys::kTotalScoreBoard), score);
}

void GameCenterHelper::updateHighest(int score) {
    report(board(platform::servicekeys::kHighestScoreBoard), score);
}

std::int64_t GameCenterHelper::heldScore(const std::string& name) const {
    const auto it = held_.find(name);
    // Uses find rather than operator[], so asking about an unknown board adds no entry and returns
    // 0.
    return it == held_.end() ? 0 : it->second;
}

platform::ScoreRule GameCenterHelper::ruleOf(const std::string& name) {
    // Any board other than the configured highest one sums.
    return name == board(platform::servicekeys::kHighestScoreBoard) ? platform::ScoreRule::Highest
                                                                    : platform::ScoreRule::Sum;
}

void GameCenterHelper::report(const std::string& name, std::int64_t score) {
    // A score reported while signed out is neither held nor sent.
    if (!isLocalplayerAvailable()) return;
    if (name == platform::ServiceConfig::kMissing) return; // no board configured: nowhere to send it
    held_[name] = combined(ruleOf(name), held_[name], score);
    // While a send is in flight for this board, new points wait in held_ until its report
    // finishes.
    if (!sending_.count(name)) send(name);
}

void GameCenterHelper::sendHeld() {
    if (!isLocalplayerAvailable()) return;
    for (const auto& [name, score] : held_)
        if (score != 0 && !sending_.count(name)) send(name);
}

void GameCenterHelper::send(const std::string& name) {
    const std::int64_t amount = held_[name];
    const platform::ScoreRule rule = ruleOf(name);
    // The amount is cleared before the request, so points reported meanwhile collect apart and go
    // out in a later send.
    held_[name] = 0;
    sending_.insert(name);
    std::weak_ptr<GameCenterHelper> self = weak_from_this();
    // Records the answer's error, which clears lastError on success. On failure it puts the amount
    // back by the board's rule, frees the board, and returns null to stop the chain.
    auto keep = [self, name, amount, rule](const platform::OptionalError& error) {
        auto helper = self.lock();
        if (!helper) return std::shared_ptr<GameCenterHelper>{};
        helper->setLastError(error);
        if (error) {
            helper->held_[name] = combined(rule, helper->held_[name], amount);
            helper->sending_.erase(name);
            return std::shared_ptr<GameCenterHelper>{};
        }
        return helper;
    };
    platform::LeaderboardService::shared().loadLocalPlayerScore(
        name, [name, amount, rule, keep](std::optional<std::int64_t> current,
                                         const platform::OptionalError& error) {
            auto helper = keep(error);
            if (!helper) return;
            platform::LeaderboardService::shared().reportScore(
                name, current ? combined(rule, *current, amount) : amount,
                [name, keep](const platform::OptionalError& reported) {
                    auto owner = keep(reported);
                    if (!owner) return;
                    owner->sending_.erase(name);
                    // Points held while this send was in flight go out next.
                    if (owner->held_[name] != 0) owner->send(name);
                },
                rule);
        });
}

void GameCenterHelper::showLeaderBoard() {
    // Only a signed-in player sees the screen; its Done button dismisses it through
    // gameCenterViewControllerDidFinish.
    if (!isLocalplayerAvailable()) return;
    std::weak_ptr<GameCenterHelper> self = weak_from_this();
    auto screen = leaderboardscreens::leaderboardScreen([self](CCNode* shown) {
        if (auto helper = self.lock()) helper->gameCenterViewControllerDidFinish(shown);
    });
    ModalPresenter::shared().presentModal(screen.get());
}

void GameCenterHelper::gameCenterViewControllerDidFinish(CCNode* screen) {
    ModalPresenter::shared().dismissModal(screen);
}
