// The Capture Mode scene on the tablet: set-up, the turn flow with its
// timings, touches, the next-player button, the panels, and what happens to
// a scene that leaves the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenu.h"
#include "game/screens/Button.h"
#include "tests/game/screens/CaptureDriver.h"

namespace {

using startest::CaptureDriver;
using startest::CaptureGame;

// A label with no string reads as "", so a label not yet filled compares equal to the empty text.
std::string text(CCLabelTTF* label) {
    return label->string().value_or("");
}

// Records the leaderboard reports and the scene "Main Menu" opened.
struct RecordingServices : ScreenServices {
    // Installs itself as the shared services and clears that on destruction; tests declare it
    // before their games so it outlives every scene that calls it.
    RecordingServices() { ScreenServices::setShared(this); }
    ~RecordingServices() override { ScreenServices::setShared(nullptr); }
    // Counts each request for the main menu and hands the director an empty scene to switch to.
    RefPtr<CCScene> mainMenuScene() override {
        ++mainMenus;
        return CCScene::node();
    }
    // Each one-player score the scene reports, in order.
    void reportOnePlayerScore(int score) override { reports.push_back(score); }
    int mainMenus = 0;
    std::vector<int> reports;
};

// The key of a ball next to an empty hole it can step to, with no capture
// from it to that hole.
std::pair<CellKey, CellKey> someStep(const CaptureScene* scene) {
    const BoardIndex& board = scene->currentState().boardIndex();
    // Each offset moves two of the three coordinates by one, a summed distance of 2, which is the
    // plain-step distance CaptureDriver::isCapture tells apart from a capture.
    static const int steps[6][3] = {{0, 1, 1}, {-1, 0, 1}, {-1, -1, 0}, {0, -1, -1}, {1, 0, -1}, {1, 1, 0}};
    for (int i = 0; i < model::kCellCount; ++i) {
        if (board.colorAt(i) == 0) continue;
        const auto c = model::cellAt(i);
        for (const auto& s : steps) {
            // Offsets that leave the board (a negative index or a cell the board lacks) are
            // skipped; only an empty neighbour counts.
            const int to = model::cellIndex(c.x + s[0], c.y + s[1], c.z + s[2]);
            if (to >= 0 && board.hasCell(to) && board.colorAt(to) == 0)
                return {model::cellKey(i), model::cellKey(to)};
        }
    }
    // With no step anywhere both keys are empty; callers assert that the first one is not.
    return {};
}

// A capture from the deal: a ball two cells from the empty centre over a
// ball beside it.
std::pair<CellKey, CellKey> someCaptureIntoTheCentre() {
    // Relies on every deal leaving 9-9-9 empty; the tests that use it assert touch stage 2
    // afterwards, so a deal without this capture fails there.
    return {"9-7-7", "9-9-9"};
}

TEST(CaptureScene, DealsSixtyBallsOntoTheRingAndLaysOutTheTablet) {
    // A seed-6 game built and destroyed first, only to compare its deal with the seed-5 one below.
    const BoardIndex otherDeal =
        CaptureGame({.seats = {1, 2}, .seed = 6}).layer()->currentState().boardIndex();
    CaptureGame game({.seats = {1, 2}, .seed = 5});
    CaptureScene* scene = game.layer();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->holes().size(), 121u);
    std::map<int, int> colours;
    for (const auto& hole : scene->holes()) {
        const int color = scene->currentState().getBoardState(hole->index());
        // A hole under a ball reports colour 7, an empty hole any other value.
        EXPECT_EQ(color != 0, hole->color() == 7) << hole->index();
        if (color) ++colours[color];
    }
    // Six colours of ten balls: the 60 that expectViewsMatchModel adds scores and balls up to.
    EXPECT_EQ(colours, (std::map<int, int>{{1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}}));
    game.expectViewsMatchModel();
    // Row x = 1 stands on the base line; the centre in the middle column.
    EXPECT_DOUBLE_EQ(scene->holeForKey("1-5-13")->position().y, 137);
    EXPECT_DOUBLE_EQ(scene->holeForKey("9-9-9")->position().x, 384);
    // Row x = 9 lies eight rows above row 1 at 48.5 points a row: 137 + 48.5 × 8 = 525.
    EXPECT_DOUBLE_EQ(scene->holeForKey("9-9-9")->position().y, 137 + 48.5 * 8);
    EXPECT_EQ(text(scene->scoreLabel(0)), "Player-1 : 0");
    EXPECT_EQ(text(scene->scoreLabel(1)), "Computer : 0");
    EXPECT_DOUBLE_EQ(scene->scoreLabel(1)->position().x, 658);
    EXPECT_NE(otherDeal, scene->currentState().boardIndex());
}

// Checking at 1.45 s and again at 1.55 s brackets the first turn's start at 1.5 s.
TEST(CaptureScene, FirstTurnAndPauseButtonComeAfterOneAndAHalfSeconds) {
    CaptureGame game({.seats = {1, 1, 1}});
    CaptureScene* scene = game.layer();
    game.runFor(1.45);
    EXPECT_EQ(text(scene->currentPlayerLabel()), "");
    EXPECT_EQ(scene->optionMenu(), nullptr);
    EXPECT_FALSE(scene->isTouchEnabled());
    game.runFor(0.1);
    EXPECT_EQ(text(scene->currentPlayerLabel()), "Player-1 Turn");
    ASSERT_NE(scene->optionMenu(), nullptr);
    EXPECT_TRUE(scene->isTouchEnabled());
}

TEST(CaptureScene, ComputerChainLandsOncePerSecondAndScoresEachRemoval) {
    CaptureGame game({.seats = {2, 1}, .seed = 3});
    std::vector<std::pair<double, std::string>> heard;
    // Replaces the fixture's recorder with one that stamps each sound with the virtual time.
    SoundEffect::setEffectPlayer([&](const std::string& file) { heard.emplace_back(game.now(), file); });
    CaptureScene* scene = game.layer();
    // The deal leaves the centre empty, so the first move is a capture chain.
    ASSERT_TRUE(game.runCheckingUntil([&] { return scene->currentPlayer() == 1; }, 30));
    const double turnPassed = game.now();
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0].second, "touch.wav");
    EXPECT_NEAR(heard[0].first, 1.5, 1e-6);
    int captures = 0;
    for (std::size_t i = 1; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].second, "removeFly.mp3");
        // Landings start once a second from 1.5 s and each removal sounds 0.25 s into its landing:
        // with two captures, at 2.75 and 3.75 s.
        EXPECT_NEAR(heard[i].first, 1.5 + static_cast<double>(i) + 0.25, 1e-6) << i;
        ++captures;
    }
    EXPECT_EQ(scene->playerScore(0), captures);
    EXPECT_EQ(text(scene->scoreLabel(0)), "Computer : " + std::to_string(captures));
    // The turn passes 0.5 s after the last landing began.
    EXPECT_NEAR(turnPassed, 1.5 + captures + 0.5, 1.0 / 30 + 1e-6);
    EXPECT_EQ(text(scene->currentPlayerLabel()), "Player-2 Turn");
    EXPECT_EQ(scene->currentSelectedBall(), nullptr);
}

// The director pauses when the window loses the focus; the computer's
// landings, the removals and the change of turn wait for it, each by the
// length of the pause, and every ball ends on its hole.
TEST(CaptureScene, ComputerChainsWaitOutAPausedDirector) {
    using Heard = std::vector<std::pair<double, std::string>>;
    constexpr double kPlayed = 10;
    constexpr double kLength = 4;
    struct Played {
        Heard heard;
        BoardIndex board;
    };
    // Plays a fresh two-computer game with the same seed; pauseAt 0 plays without a pause,
    // otherwise the director pauses for kLength seconds, during which no sound and no board change
    // may occur.
    const auto play = [](double pauseAt) {
        CaptureGame game({.seats = {2, 2}, .seed = 3, .framesPerSecond = 10});
        Played played;
        SoundEffect::setEffectPlayer(
            [&](const std::string& file) { played.heard.emplace_back(game.now(), file); });
        CaptureScene* scene = game.layer();
        double end = kPlayed;
        if (pauseAt > 0) {
            game.runFor(pauseAt);
            game.engine.director->pause();
            const Heard before = played.heard;
            const BoardIndex board = scene->currentState().boardIndex();
            game.runFor(kLength);
            EXPECT_EQ(played.heard, before) << "a step ran while the director was paused";
            EXPECT_EQ(scene->currentState().boardIndex(), board);
            game.engine.director->resume();
            // Extends the run by the pause, so both runs play kPlayed seconds of unpaused game
            // time.
            end += kLength;
        }
        game.runFor(end - game.now());
        game.expectViewsMatchModel();
        game.expectBallsOnTheirHoles();
        played.board = scene->currentState().boardIndex();
        return played;
    };
    const Played plain = play(0);
    // A chain of two jumps at least: removals one second apart.
    double removal = 0;
    // Two removal sounds exactly one second apart are consecutive landings of one chain; removal
    // keeps the first of them.
    for (std::size_t i = 1; i < plain.heard.size() && removal == 0; ++i)
        if (plain.heard[i].second == "removeFly.mp3" && plain.heard[i - 1].second == "removeFly.mp3" &&
            std::abs(plain.heard[i].first - plain.heard[i - 1].first - 1) < 1e-6)
            removal = plain.heard[i - 1].first;
    ASSERT_GT(removal, 0) << "no chain of two jumps in the game";
    // While the first landing moves, its removal pending; between two
    // landings of the chain; while a turn's first ball is being chosen.
    for (const double pauseAt : {removal - 0.15, removal + 0.35, 1.2}) {
        SCOPED_TRACE(pauseAt);
        const Played paused = play(pauseAt);
        EXPECT_EQ(paused.board, plain.board);
        ASSERT_EQ(paused.heard.size(), plain.heard.size());
        for (std::size_t i = 0; i < plain.heard.size(); ++i) {
            // Sounds after the pause shift by its length, earlier ones not: with the pause at 1.2
            // s, the touch at 1.5 s is heard at 5.5 s.
            const double expected = plain.heard[i].first + (plain.heard[i].first > pauseAt ? kLength : 0);
            EXPECT_EQ(paused.heard[i].second, plain.heard[i].second) << i;
            EXPECT_NEAR(paused.heard[i].first, expected, 1e-6) << i;
        }
    }
}

TEST(CaptureScene, TouchesSelectStepAndEndTheTurn) {
    CaptureGame game({.seats = {1, 1}, .seed = 9});
    CaptureScene* scene = game.layer();
    game.runFor(1.6);
    // Too far from every hole: not even a flash.
    game.tapAt(CGPointMake(20, 20));
    EXPECT_EQ(scene->currentTouchStage(), 0);
    // An empty hole at stage 0 only flashes.
    game.tapHole("9-9-9");
    EXPECT_EQ(scene->currentTouchStage(), 0);
    // The flash is a running action on the hole's light.
    EXPECT_GT(scene->holeForKey("9-9-9")->light()->numberOfRunningActions(), 0u);

    const auto [from, to] = someStep(scene);
    ASSERT_FALSE(from.empty());
    game.tapHole(from);
    EXPECT_EQ(scene->currentTouchStage(), 1);
    ASSERT_NE(scene->currentSelectedBall(), nullptr);
    EXPECT_EQ(game.sounds.back(), "touch.wav");
    // Another ball switches the selection.
    const CellKey other = from == "9-8-8" ? "9-10-10" : "9-8-8";
    game.tapHole(other);
    EXPECT_EQ(scene->currentSelectedBall()->index(), other);
    game.tapHole(from);
    game.tapHole(to);
    EXPECT_EQ(game.sounds.back(), "move.wav");
    // A step ends the turn at once: touches go off and the selection is dropped.
    EXPECT_FALSE(scene->isTouchEnabled());
    EXPECT_EQ(scene->currentSelectedBall(), nullptr);
    game.expectViewsMatchModel();
    // The seat changes between 0.45 s and 0.55 s after the step.
    game.runFor(0.45);
    EXPECT_EQ(scene->currentPlayer(), 0);
    game.runFor(0.1);
    EXPECT_EQ(scene->currentPlayer(), 1);
    EXPECT_EQ(scene->playerScore(0), 0);
}

TEST(CaptureScene, SelectedBallOntoAnUnreachableEmptyHoleIsLetGo) {
    CaptureGame game({.seats = {1, 1}, .seed = 9});
    CaptureScene* scene = game.layer();
    game.runFor(1.6);
    game.tapHole("9-5-5"); // a ball of the ring, nowhere near a star point's far end
    ASSERT_EQ(scene->currentTouchStage(), 1);
    // From a ring ball, an empty hole it cannot reach drops the selection back to stage 0; the
    // second tap on the same empty hole at stage 0 only flashes.
    game.tapHole("17-13-5");
    EXPECT_EQ(scene->currentTouchStage(), 0);
    EXPECT_EQ(scene->currentSelectedBall(), nullptr);
    game.tapHole("17-13-5");
    EXPECT_EQ(scene->currentTouchStage(), 0);
}

TEST(CaptureScene, CaptureChainsAndTheNextPlayerButtonActsOncePerTurn) {
    CaptureGame game({.seats = {1, 1}, .seed = 4});
    CaptureScene* scene = game.layer();
    game.runFor(1.6);
    const auto [from, to] = someCaptureIntoTheCentre();
    game.tapHole(from);
    game.tapHole(to);
    EXPECT_EQ(scene->currentTouchStage(), 2);
    game.expectViewsMatchModel();
    // The jumped ball stays a pending removal for up to 0.3 s; only then does it score.
    EXPECT_EQ(scene->pendingRemovals(), 1);
    game.runFor(0.3);
    EXPECT_EQ(scene->pendingRemovals(), 0);
    EXPECT_EQ(scene->playerScore(0), 1);
    EXPECT_EQ(game.sounds.back(), "removeFly.mp3");
    // While the next-player button is shown its layer sits at x = -250; after the press it is back
    // at 0 within 0.25 s.
    EXPECT_DOUBLE_EQ(scene->completedLayer()->position().x, -250);
    // After a capture a step or another ball changes nothing.
    game.tapHole("9-10-10");
    EXPECT_EQ(scene->currentSelectedBall()->index(), to);
    EXPECT_EQ(scene->currentTouchStage(), 2);

    // The slid-in button's position on the tablet, in GL points.
    const CGPoint button = CGPointMake(610, 130);
    game.tapAt(button);
    EXPECT_FALSE(scene->isTouchEnabled());
    EXPECT_EQ(scene->currentSelectedBall(), nullptr);
    game.runFor(0.25);
    EXPECT_DOUBLE_EQ(scene->completedLayer()->position().x, 0);
    // A second press would skip a seat and slide the button off screen.
    scene->moveCompleted();
    game.runFor(0.3);
    EXPECT_DOUBLE_EQ(scene->completedLayer()->position().x, 0);
    EXPECT_EQ(scene->currentPlayer(), 1);
    game.runFor(2);
    EXPECT_EQ(scene->currentPlayer(), 1);
}

TEST(CaptureScene, TwoQuickCapturesEachRemoveTheirOwnBallOnce) {
    CaptureGame game({.seats = {1, 1}, .seed = 4});
    CaptureScene* scene = game.layer();
    CaptureDriver driver(game);
    // Play until a seat can chain two captures, then play them within 0.25 s.
    std::optional<MovePath> path;
    // Plays human turns until the computer player finds a path of at least three landings, i.e.
    // two captures in one chain; each turn waits at most 10 s for the human turn, and the path is
    // asked for up to 20 times.
    for (int turn = 0; turn < 60 && !(path && path->size() >= 3); ++turn) {
        ASSERT_TRUE(game.runCheckingUntil([&] { return driver.humanTurnWaiting(); }, 10));
        for (int tries = 0; tries < 20 && !(path && path->size() >= 3); ++tries)
            path = AIGameLogic(scene->currentState().boardIndex()).bestStepWithLevel(3);
        if (!(path && path->size() >= 3)) driver.playHumanTurn();
    }
    ASSERT_TRUE(path && path->size() >= 3);
    const int scoreBefore = scene->playerScore(scene->currentPlayer());
    game.tapHole(path->back().index());
    std::vector<RefPtr<PlayerBall>> jumped;
    // The path runs from its end (index 0) back to the ball (back()); i takes size − 2 then size −
    // 3, the first two landings.
    for (std::size_t i = path->size() - 1; i-- > path->size() - 3;) {
        const auto before = scene->balls();
        game.tapHole((*path)[i].index());
        // A key gone from the dictionary whose ball is not the moving selection is a jumped ball;
        // the RefPtr keeps it alive so isRemoved can be read after the scene lets it go.
        for (const auto& [key, ball] : before)
            if (!scene->balls().count(key) && ball.get() != scene->currentSelectedBall())
                jumped.push_back(ball);
    }
    ASSERT_EQ(jumped.size(), 2u);
    // Each tap runs only 0.03 s, so both removals are pending together and each must remove its
    // own ball once.
    EXPECT_EQ(scene->pendingRemovals(), 2);
    game.runFor(0.3);
    EXPECT_TRUE(jumped[0]->isRemoved());
    EXPECT_TRUE(jumped[1]->isRemoved());
    EXPECT_EQ(scene->playerScore(scene->currentPlayer()), scoreBefore + 2);
    game.expectViewsMatchModel();
}

TEST(CaptureScene, PausePanelHoldsTheTurnAndTheNextPlayerButton) {
    CaptureGame game({.seats = {1, 1}, .seed = 4});
    CaptureScene* scene = game.layer();
    const double height = game.engine.director->winSize().height;
    game.runFor(1.6);
    game.tapHole("9-7-7");
    game.tapHole("9-9-9");
    ASSERT_EQ(scene->currentTouchStage(), 2);
    // The tablet's pause button, 194 points below the top of the window.
    game.tapAt(CGPointMake(710, height - 194));
    ASSERT_TRUE(scene->isPause());
    ASSERT_NE(scene->panel(), nullptr);
    EXPECT_FALSE(scene->isTouchEnabled());
    EXPECT_FALSE(scene->optionMenu()->isEnabled());
    // The next-player button does nothing under the panel.
    game.tapAt(CGPointMake(610, 130));
    // Neither the button's tap nor a direct moveCompleted may end the turn while the panel is
    // open.
    scene->moveCompleted();
    game.runFor(2);
    EXPECT_EQ(scene->currentPlayer(), 0);
    EXPECT_EQ(scene->currentTouchStage(), 2);

    // Sound: a new panel with the other text; still paused.
    const CGPoint centre = CGPointMake(384, height / 2);
    CCLayer* first = scene->panel();
    // The sound button, 90 points below the centre, turns effects off and rebuilds the panel with
    // the other text.
    game.tapAt(CGPointMake(centre.x, centre.y - 90));
    EXPECT_TRUE(SoundEffect::sharedSoundEffect()->isSoundEffectOff());
    EXPECT_NE(scene->panel(), first);
    EXPECT_TRUE(scene->isPause());
    // Finds the sound button on the new panel by its height.
    const auto soundButton = [&]() -> Button* {
        for (std::uint64_t i = 0; i < scene->panel()->children()->count(); ++i)
            if (auto* b = dynamic_cast<Button*>(scene->panel()->children()->objectAtIndex(i)))
                if (b->position().y == centre.y - 90) return b;
        return nullptr;
    };
    ASSERT_NE(soundButton(), nullptr);
    EXPECT_EQ(text(soundButton()->label()), "Sound Off");

    // Return: touches as before, the button works again.
    game.tapAt(CGPointMake(centre.x, centre.y - 210));
    EXPECT_FALSE(scene->isPause());
    EXPECT_EQ(scene->panel(), nullptr);
    EXPECT_TRUE(scene->isTouchEnabled());
    EXPECT_TRUE(scene->optionMenu()->isEnabled());
    game.tapAt(CGPointMake(610, 130));
    game.runFor(0.55);
    EXPECT_EQ(scene->currentPlayer(), 1);
}

TEST(CaptureScene, TurnChangeWaitsForReturnAndComesWithinHalfASecond) {
    CaptureGame game({.seats = {1, 1}, .seed = 9});
    CaptureScene* scene = game.layer();
    const double height = game.engine.director->winSize().height;
    game.runFor(1.6);
    const auto [from, to] = someStep(scene);
    game.tapHole(from);
    game.tapHole(to);
    game.tapAt(CGPointMake(710, height - 194));
    game.runFor(3);
    EXPECT_EQ(scene->currentPlayer(), 0);
    game.tapAt(CGPointMake(384, height / 2 - 210));
    // Return restores touches as they were when the panel opened; a step had already turned them
    // off.
    EXPECT_FALSE(scene->isTouchEnabled()); // as it was when the panel opened
    game.runFor(0.5);
    EXPECT_EQ(scene->currentPlayer(), 1);
    EXPECT_TRUE(scene->isTouchEnabled());
}

TEST(CaptureScene, LeavingCancelsEveryPendingStepAndGlow) {
    RecordingServices services;
    // Each run leaves through the pause panel: 150 points above the centre opens the main menu, 30
    // above restarts the game.
    for (const bool restart : {false, true}) {
        CaptureGame game({.seats = {2, 2}, .seed = 2});
        // Retains the old scene so it can be inspected after the director replaces it.
        RefPtr<CaptureScene> old = RefPtr<CaptureScene>::retain(game.layer());
        const double height = game.engine.director->winSize().height;
        game.runFor(1.6); // the computer has selected its ball and waits to land
        ASSERT_NE(old->currentSelectedBall(), nullptr);
        RefPtr<PlayerBall> selected = RefPtr<PlayerBall>::retain(old->currentSelectedBall());
        game.tapAt(CGPointMake(710, height - 194));
        game.tapAt(CGPointMake(384, height / 2 + (restart ? 30 : 150)));
        game.runFor(0.1);
        EXPECT_NE(game.layer(), old.get());
        // Nothing of the old scene or its selected ball may stay queued on the run loop, and the
        // board must stay frozen for 5 s.
        EXPECT_EQ(game.engine.loop.pendingCount(old.get()), 0u);
        EXPECT_EQ(game.engine.loop.pendingCount(selected.get()), 0u);
        EXPECT_FALSE(selected->isSelected());
        const BoardIndex before = old->currentState().boardIndex();
        game.runFor(5);
        EXPECT_EQ(old->currentState().boardIndex(), before);
        if (restart) {
            ASSERT_NE(dynamic_cast<CheckersScene*>(game.layer()), nullptr);
            // The restarted game keeps the seats: two players, seat 1 a computer.
            EXPECT_EQ(game.layer()->totalNumberofPlayer(), 2);
            EXPECT_EQ(game.layer()->playerType(1), 2);
        }
    }
    // Only the non-restart run asks for the main menu.
    EXPECT_EQ(services.mainMenus, 1);
}

TEST(CaptureScene, OnePlayerGameEndsWithTheWinnerPanelAndReportsTheHumansScore) {
    RecordingServices services;
    CaptureGame game({.seats = {1, 2}, .level = 1, .seed = 12, .framesPerSecond = 10});
    CaptureDriver driver(game);
    driver.playToTheEnd();
    CaptureScene* scene = game.layer();
    ASSERT_TRUE(scene->isGameOver());
    EXPECT_FALSE(scene->optionMenu()->isEnabled());
    EXPECT_FALSE(scene->isTouchEnabled());
    // Exactly one report, with seat 0's score, the human's in this game.
    ASSERT_EQ(services.reports, std::vector<int>{scene->playerScore(0)});
    // The panel names the winner or shows the draw.
    std::vector<std::string> texts;
    for (std::uint64_t i = 0; i < scene->panel()->children()->count(); ++i)
        if (auto* label = dynamic_cast<CCLabelTTF*>(scene->panel()->children()->objectAtIndex(i)))
            texts.push_back(text(label));
    const int best = std::max(scene->playerScore(0), scene->playerScore(1));
    if (scene->playerScore(0) == scene->playerScore(1)) {
        // Equal scores mean a draw: winner() gives -1 and the panel shows "NO Winner!".
        EXPECT_EQ(scene->winner(), -1);
        EXPECT_EQ(texts, std::vector<std::string>{"NO Winner!"});
    } else {
        EXPECT_EQ(scene->playerScore(scene->winner()), best);
        EXPECT_EQ(texts,
                  (std::vector<std::string>{"Winner is", scene->winner() == 0 ? "Player-1" : "Computer"}));
    }
    // OK opens the end panel: the main-menu button alone.
    const CGPoint middle = scene->holeForKey("9-9-9")->position();
    // OK, 120 points below the centre hole, opens the end panel; its only button, 30 points above
    // the window's centre, leads to the main menu.
    game.tapAt(CGPointMake(middle.x, middle.y - 120));
    ASSERT_NE(scene->panel(), nullptr);
    int buttons = 0;
    for (std::uint64_t i = 0; i < scene->panel()->children()->count(); ++i)
        if (dynamic_cast<Button*>(scene->panel()->children()->objectAtIndex(i))) ++buttons;
    EXPECT_EQ(buttons, 1);
    game.tapAt(CGPointMake(384, game.engine.director->winSize().height / 2 + 30));
    game.runFor(0.1);
    EXPECT_EQ(services.mainMenus, 1);
}

} // namespace
