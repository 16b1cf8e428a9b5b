#pragma once
// The game's one link to the leaderboard service: signs the local player in,
// reports each one-player Capture Mode game to the two leaderboards (the
// running sum of the player's game scores on the total board, the best of
// them on the highest board) and shows the leaderboard screen. Failures are
// never shown; the last one is kept in lastError().
//
// A report to the total board adds the game's score to the player's current
// value there; one to the highest board sends the larger of the two, and the
// service keeps the larger of that and what it holds (a larger value, as the
// old running sums left there, stays). A report whose load or save fails
// keeps its score: it is held (summed on the total board, the best of them
// on the highest) and goes with the next report on that board, or is sent
// on the next sign-in request (the main menu asks for one each time it
// opens). Reports to one board are sent one after the other, so two games
// ending close together both count.
//
// The leaderboard identifiers come from the service configuration.
//
// Main thread only; the service's answers arrive on the main loop.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/nodes/CCNode.h"
#include "platform/services/Leaderboards.h"

class GameCenterHelper : public std::enable_shared_from_this<GameCenterHelper> {
public:
    static GameCenterHelper* sharedGameCenterHelper();
    // Drops the shared instance (tests; end of the run).
    static void purgeSharedGameCenterHelper();

    GameCenterHelper();
    ~GameCenterHelper();
    GameCenterHelper(const GameCenterHelper&) = delete;
    GameCenterHelper& operator=(const GameCenterHelper&) = delete;

    void registerForLocalPlayerAuthChange();
    void onLocalPlayerAuthenticationChanged();
    void authenticateLocalPlayer();
    bool isLocalplayerAvailable() const;

    // Reports a one-player game's score to the total-score board, and to the
    // highest-score board.
    void completedGame(int score);
    void updateHighest(int score);

    void showLeaderBoard();
    void gameCenterViewControllerDidFinish(CCNode* screen);

    const platform::OptionalError& lastError() const { return lastError_; }
    void setLastError(const platform::OptionalError& error) { lastError_ = error; }

    // Points held for `board` after a failed load or report.
    std::int64_t heldScore(const std::string& board) const;

private:
    // How `board`'s reports go together: the highest board's keep the best.
    static platform::ScoreRule ruleOf(const std::string& board);
    void report(const std::string& board, std::int64_t score);
    void send(const std::string& board);
    void sendHeld();

    platform::OptionalError lastError_;
    std::optional<platform::LeaderboardService::LocalPlayer> localPlayer_;
    std::map<std::string, std::int64_t> held_;
    std::set<std::string> sending_;
};
