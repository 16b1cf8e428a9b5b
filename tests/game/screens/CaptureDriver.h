#pragma once
// Plays the human seats of a Capture Mode scene by scripted input, the way a
// person would: touches on the holes (tablet and other phones) or the cursor,
// its arrows, drags and the select button (small phone), and the next-player
// button after captures. The moves are chosen by the computer player on a
// copy of the board, so whole games run to their end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "engine/menus/CCMenu.h"
#include "game/model/AIGameLogic.h"
#include "game/screens/CheckersSceneiPhone.h"
#include "tests/game/screens/CaptureGameFixture.h"

namespace startest {

class CaptureDriver {
public:
    explicit CaptureDriver(CaptureGame& game) : game_(game) {}

    // Whether a human turn waits for its first touch.
    bool humanTurnWaiting() const {
        CaptureScene* scene = game_.layer();
        return scene && !scene->isGameOver() && !scene->isPause() && scene->isTouchEnabled() &&
               scene->currentTouchStage() == 0 && !scene->currentSelectedBall();
    }

    // Chooses a hole as the layout's input does.
    void choose(const CellKey& key) {
        auto* small = dynamic_cast<CheckersSceneiPhone*>(game_.layer());
        if (!small) {
            game_.tapHole(key);
            return;
        }
        moveCursorTo(small, key);
        ASSERT_EQ(small->currentRing().index(), key);
        game_.tapAt(CheckersSceneiPhone::kSelectShown);
    }

    void moveCursorTo(CheckersSceneiPhone* scene, const CellKey& key) {
        // Up to two cells along a line: that arrow, once a cell; farther: a
        // touch on the hole, or now and then a drag across the board that
        // ends on it.
        for (const auto& arrow : scene->buttons()) {
            Ring probe = scene->currentRing();
            int presses = 0;
            while (presses < 2 && probe.index() != key && scene->holeForKey(probe.index())) {
                probe.moveDirection(arrow->number() * 60);
                ++presses;
            }
            if (probe.index() != key || !scene->holeForKey(key)) continue;
            for (int i = 0; i < presses; ++i) {
                game_.tapAt(arrow->button()->position());
                game_.runFor(0.25);
            }
            ++arrowMoves;
            return;
        }
        const CGPoint target = scene->holeForKey(key)->position();
        if (++cursorMoves % 4 == 0) {
            const CGPoint from = scene->holeForKey("9-9-9")->position();
            game_.dragThrough({from, CGPointMake((from.x + target.x) / 2, (from.y + target.y) / 2), target});
            ++drags;
        } else {
            game_.tapAt(target);
        }
    }

    // One human turn: the computer player's choice, landing by landing, then
    // the next-player button after captures. Checks the views after each
    // landing.
    void playHumanTurn() {
        CaptureScene* scene = game_.layer();
        if (dynamic_cast<CheckersSceneiPhone*>(scene)) game_.runFor(0.25); // the select button slides in
        std::optional<MovePath> path = AIGameLogic(scene->currentState().boardIndex()).bestStepWithLevel(3);
        ASSERT_TRUE(path && path->size() >= 2);
        const CellKey ball = path->back().index();
        choose(ball);
        ASSERT_NE(scene->currentSelectedBall(), nullptr);
        ASSERT_EQ(scene->currentSelectedBall()->index(), ball);
        const bool capture = isCapture(*path);
        for (std::size_t i = path->size() - 1; i-- > 0;) {
            choose((*path)[i].index());
            game_.expectViewsMatchModel();
            game_.runFor(0.6);
            game_.expectViewsMatchModel();
            game_.expectBallsOnTheirHoles();
        }
        if (capture) {
            ++captureTurns;
            EXPECT_EQ(scene->currentTouchStage(), 2);
            const CGPoint button =
                pointAdd(scene->completedLayer()->position(), scene->layout().nextPlayerMenu);
            game_.tapAt(button);
            EXPECT_FALSE(scene->isTouchEnabled()) << "the next-player button did not end the turn";
        } else {
            ++stepTurns;
        }
    }

    // Plays until the winner panel, checking views against the model every
    // frame.
    void playToTheEnd(double limit = 3000) {
        const double end = game_.now() + limit;
        while (game_.now() < end && !game_.layer()->isGameOver()) {
            if (humanTurnWaiting())
                playHumanTurn();
            else
                game_.runFor(game_.frame);
            game_.expectViewsMatchModel();
            if (::testing::Test::HasFatalFailure() || ::testing::Test::HasFailure()) return;
        }
        ASSERT_TRUE(game_.layer()->isGameOver()) << "no end after " << limit << " s";
    }

    int captureTurns = 0;
    int stepTurns = 0;
    int arrowMoves = 0;
    int cursorMoves = 0;
    int drags = 0;

private:
    static CGPoint pointAdd(CGPoint a, CGPoint b) { return CGPointMake(a.x + b.x, a.y + b.y); }
    // A path is a capture chain unless it is a single step to a neighbour.
    static bool isCapture(const MovePath& path) {
        if (path.size() > 2) return true;
        const Board& to = path[0];
        const Board& from = path[1];
        const int d = std::abs(to.x() - from.x()) + std::abs(to.y() - from.y()) + std::abs(to.z() - from.z());
        return d > 2;
    }

    CaptureGame& game_;
};

} // namespace startest
