/*
 * Turns what the program shows into one line of text. describeState takes the modal case first,
 * then the running scene's first child, and dispatches on that child's type. Capture games go
 * through describeCapture, whose checks run from game over down to a waiting turn, and through
 * legalMove, which tries moves on copies of the state. viewPoint writes each point with its y
 * flipped to a top-left origin.
 */
#include "app/AppState.h"

#include <cstdio>

#include "app/NavigationController.h"
#include "engine/nodes/CCScene.h"
#include "game/screens/CaptureScene.h"
#include "game/screens/FreeScene.h"
#include "game/screens/MainMenu.h"

namespace app {
namespace {

const char* screenName(MainMenu::Screen screen) {
    switch (screen) {
    case MainMenu::Screen::Main:
        return "main";
    case MainMenu::Screen::Play:
        return "play";
    case MainMenu::Screen::CaptureCount:
        return "capture-count";
    case MainMenu::Screen::FreeCount:
        return "free-count";
    case MainMenu::Screen::Options:
        return "options";
    case MainMenu::Screen::Theme:
        return "theme";
    case MainMenu::Screen::Language:
        return "language";
    case MainMenu::Screen::None:
        break;
    }
    return "none";
}

std::string viewPoint(CCDirector* director, CGPoint gl) {
    char text[48];
    // The leading space separates points, and y is flipped: gl.y 100 in a window 768 high prints
    // 668.0.
    std::snprintf(text, sizeof text, " %.1f,%.1f", gl.x, director->winSize().height - gl.y);
    return text;
}

// One legal move of the position: the first capture, else the first step.
std::string legalMove(CCDirector* director, const CaptureScene* scene) {
    const GameState& state = scene->currentState();
    // Every capture on the board is tried before any step.
    for (const bool capture : {true, false})
        for (const auto& from : scene->holes()) {
            if (state.getBoardState(from->index()) == 0) continue;
            for (const auto& to : scene->holes()) {
                // The trial runs on a copy, so the scene's state is left unchanged.
                GameState trial = state;
                const bool legal = capture ? trial.ballMoveFrom(from->index(), to->index()).has_value()
                                           : trial.ballWalkForm(from->index(), to->index());
                if (legal) return viewPoint(director, from->position()) + viewPoint(director, to->position());
            }
        }
    // With no move found, the text is just capture:turn.
    return "";
}

std::string describeCapture(CCDirector* director, const CaptureScene* scene) {
    if (scene->isGameOver()) return "capture:over";
    if (scene->isPause()) return "capture:pause";
    if (!scene->optionMenu()) return "capture:starting";
    // The next-player button is reported only at touch stage 2, with no running actions on the
    // completed layer and no removals pending.
    if (scene->isTouchEnabled() && scene->currentTouchStage() == 2 && scene->nextPlayerItem() &&
        scene->completedLayer()->numberOfRunningActions() == 0 && scene->pendingRemovals() == 0) {
        CCNode* item = scene->nextPlayerItem();
        // The item's position is in its parent's space, so it is converted to world space before
        // the flip.
        return "capture:next" + viewPoint(director, item->parent()->convertToWorldSpace(item->position()));
    }
    const bool waiting =
        scene->isTouchEnabled() && scene->currentTouchStage() == 0 && !scene->currentSelectedBall();
    if (!waiting) return "capture:busy";
    return "capture:turn" + legalMove(director, scene);
}

} // namespace

std::string describeState(CCDirector* director, const MyNavigationController* navController) {
    // While a modal screen shows, the director is not visible and the game underneath is not
    // described.
    if (navController && !navController->isDirectorVisible()) return "alert";
    CCScene* running = director ? director->runningScene() : nullptr;
    if (!running || !running->children() || running->children()->count() == 0) return "none";
    CCObject* layer = running->children()->objectAtIndex(0);
    if (auto* menu = dynamic_cast<MainMenu*>(layer)) return std::string("menu:") + screenName(menu->screen());
    if (auto* capture = dynamic_cast<CaptureScene*>(layer)) return describeCapture(director, capture);
    if (auto* free = dynamic_cast<FreeScene*>(layer)) {
        if (free->isPause()) return "free:pause";
        if (!free->isStarted()) return "free:starting";
        return free->currentSelectedBall() ? "free:selected" : "free:ready";
    }
    return "none";
}

} // namespace app
