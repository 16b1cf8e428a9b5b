#pragma once
// The moments of a Capture Mode game that the picture tests look at — the
// start, a ball selected with its glow, the winner panel — each reached by
// the same script on every layout, theme and language.

#include <string>
#include <vector>

#include "tests/game/screens/CaptureDriver.h"

namespace startest {

enum class Moment { Start, Selection, Winner };

struct Shot {
    const char* name;
    const char* device;
    Moment moment;
    int theme;
    int language;
};

// The game a shot is taken of: a person against the computer, or two
// computers playing to the end for the winner panel, drawn at the device's
// own pixel density (retina on phones only, as the shell sets it).
inline CaptureGameOptions optionsFor(const Shot& shot) {
    const bool winner = shot.moment == Moment::Winner;
    return {.device = shot.device,
            .seats = winner ? std::vector<int>{2, 2} : std::vector<int>{1, 2},
            .level = 3,
            .theme = shot.theme,
            .language = shot.language,
            .seed = 77,
            .retina = std::string(shot.device).find("tablet") == std::string::npos,
            .framesPerSecond = winner ? 10.0 : 30.0};
}

// Plays `game` to `moment`; past the winner panel, `afterWinner` seconds
// more (the last removal effects fade over about two).
inline void bringTo(CaptureGame& game, Moment moment, double afterWinner) {
    CaptureScene* scene = game.layer();
    switch (moment) {
    case Moment::Start:
        game.runFor(1.6);
        return;
    case Moment::Selection: {
        // A human capture, the computer's turn, then a ball selected with its glow.
        CaptureDriver driver(game);
        game.runFor(1.6);
        driver.choose("9-7-7");
        driver.choose("9-9-9");
        game.runFor(0.6);
        game.tapAt(CGPointMake(scene->completedLayer()->position().x + scene->layout().nextPlayerMenu.x,
                               scene->layout().nextPlayerMenu.y));
        game.runFor(4); // the computer's turn
        ASSERT_TRUE(game.runCheckingUntil([&] { return driver.humanTurnWaiting(); }, 60));
        if (dynamic_cast<CheckersSceneiPhone*>(scene)) game.runFor(0.25);
        const std::optional<MovePath> path =
            AIGameLogic(scene->currentState().boardIndex()).bestStepWithLevel(3);
        ASSERT_TRUE(path);
        driver.choose(path->back().index());
        game.runFor(0.7);
        return;
    }
    case Moment::Winner:
        ASSERT_TRUE(game.runCheckingUntil([&] { return scene->isGameOver(); }, 3000));
        game.runFor(afterWinner);
        return;
    }
}

} // namespace startest
