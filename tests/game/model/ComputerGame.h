#pragma once
// A whole Capture Mode game between computer seats, at model level, played
// the way the playing scene runs it: a seeded deal, one decision per turn,
// the path consumed from its end, the last-ball rule at the change of turn,
// and the end test.

#include "ModelTestSupport.h"
#include "game/model/AIGameLogic.h"
#include "game/model/Deal.h"
#include "platform/core/Random.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modeltest {

struct GameRecord {
    // The board before each decision.
    std::vector<BoardIndex> decisions;
    // "from>to" for every landing, in order.
    std::vector<std::string> moves;
    std::array<int, 6> scores{};
    int ballsLeft = 0;
    bool lastBallRule = false;
    // Every rule the game must keep, checked as it goes; empty when all held.
    std::vector<std::string> faults;

    std::uint64_t hash() const {
        std::uint64_t h = 14695981039346656037ull; // FNV-1a over the move list
        for (const std::string& move : moves)
            for (char c : move + ";")
                h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return h;
    }
};

inline GameState dealtBoard() {
    GameState state = boardWith();
    for (const DealtBall& ball : dealCaptureModeBalls())
        state.setBroad(ball.key, ball.color);
    return state;
}

inline GameRecord playComputerGame(unsigned seed, int seats = 2, int level = 3) {
    GameRecord record;
    auto fault = [&](std::string what) { record.faults.push_back(std::move(what)); };
    platform::srandom(seed);
    GameState state = dealtBoard();
    int balls = static_cast<int>(state.boardIndex().occupied().count());
    int current = 0;
    auto checkTotals = [&] {
        int scored = 0;
        for (int s : record.scores)
            scored += s;
        if (scored + balls != 60) fault("scores plus balls left is not 60");
        if (static_cast<int>(state.boardIndex().occupied().count()) != balls) fault("ball count is off");
    };
    for (int turn = 0; turn < 200; ++turn) {
        record.decisions.push_back(state.boardIndex());
        std::optional<MovePath> path = AIGameLogic(state.boardIndex()).bestStepWithLevel(level);
        if (!path || path->size() < 2) {
            fault("no move while a capture was left");
            break;
        }
        std::string ball = path->back().index();
        path->pop_back();
        bool captured = false;
        while (!path->empty()) {
            const std::string landing = path->back().index();
            path->pop_back();
            if (state.ballMoveFrom(ball, landing)) {
                ++record.scores[static_cast<size_t>(current)];
                --balls;
                captured = true;
            } else if (!captured && path->empty() && state.ballWalkForm(ball, landing)) {
                // A step ends the turn.
            } else {
                fault("illegal landing " + ball + ">" + landing);
                return record;
            }
            record.moves.push_back(ball + ">" + landing);
            ball = landing;
            checkTotals();
        }
        // Change of turn.
        if (balls == 1) {
            state.boardIndex().occupied().forEach([&](int cell) { state.setBroad(model::cellKey(cell), 0); });
            ++record.scores[static_cast<size_t>(current)];
            balls = 0;
            record.lastBallRule = true;
            checkTotals();
            break;
        }
        if (AIGameLogic(state.boardIndex()).isNoMoreCanBeCapture()) break;
        current = (current + 1) % seats;
    }
    if (!AIGameLogic(state.boardIndex()).isNoMoreCanBeCapture())
        fault("the game stopped with a capture left");
    record.ballsLeft = balls;
    return record;
}

} // namespace modeltest
