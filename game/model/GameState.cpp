/*
 * Holds the live board and changes it only through checked moves. Each move first resolves its
 * keys with emptyCellAt and ballAt and returns without writing when either fails. ballMoveFrom
 * tries the x, y and z lines in that order through checkLine, which finds the jumped ball halfway
 * and requires every other cell of the span to be empty; ballWalkForm and canMoveFrom add a
 * distance test or none.
 */
#include "game/model/GameState.h"

#include <algorithm>
#include <cstdlib>

void GameState::initBoardX(int x, int y, int z) {
    int index = model::cellIndex(x, y, z);
    if (index >= 0) boardIndex_.addCell(index);
}

void GameState::setBroad(const CellKey& key, int color) {
    int index = model::cellIndexForKey(key);
    // Colours above 6 or below 0 are refused, so the board only holds 0 to 6.
    if (index >= 0 && color >= 0 && color <= 6) boardIndex_.setColorAt(index, color);
}

int GameState::getBoardState(const CellKey& key) const {
    int index = model::cellIndexForKey(key);
    return index < 0 ? 0 : boardIndex_.colorAt(index);
}

int GameState::ballAt(const CellKey& from) const {
    int index = model::cellIndexForKey(from);
    // An unknown key and a cell holding colour 0 both give -1.
    return index >= 0 && boardIndex_.colorAt(index) != 0 ? index : -1;
}

int GameState::emptyCellAt(const CellKey& to) const {
    int index = model::cellIndexForKey(to);
    return index >= 0 && boardIndex_.hasCell(index) && boardIndex_.colorAt(index) == 0 ? index : -1;
}

std::optional<CellKey> GameState::ballMoveFrom(const CellKey& from, const CellKey& to) {
    int t = emptyCellAt(to);
    // A move needs a ball to move: an empty start would "capture" with nothing.
    int f = ballAt(from);
    if (t < 0 || f < 0) return std::nullopt;
    const Board F = *boardIndex_.cellAt(f);
    const Board T = *boardIndex_.cellAt(t);
    std::optional<Board> middle;
    // Only a line whose coordinate the two cells share is tried, and the first line that yields a
    // middle cell wins.
    if (F.x() == T.x()) middle = checkXDirectionForm(F, T);
    if (!middle && F.y() == T.y()) middle = checkYDirectionForm(F, T);
    if (!middle && F.z() == T.z()) middle = checkZDirectionForm(F, T);
    if (!middle) return std::nullopt;
    const int m = model::cellIndex(middle->x(), middle->y(), middle->z());
    // F and T are copies taken before these writes, so F.color() is still the moving colour when
    // `from` is cleared.
    boardIndex_.setColorAt(t, F.color());
    boardIndex_.setColorAt(f, 0);
    boardIndex_.setColorAt(m, 0);
    // The caller gets the jumped cell's key to remove its ball view.
    return middle->index();
}

std::optional<Board> GameState::checkXDirectionForm(const Board& from, const Board& to) const {
    return checkLine(from, to, Line::X);
}
std::optional<Board> GameState::checkYDirectionForm(const Board& from, const Board& to) const {
    return checkLine(from, to, Line::Y);
}
std::optional<Board> GameState::checkZDirectionForm(const Board& from, const Board& to) const {
    return checkLine(from, to, Line::Z);
}

std::optional<Board> GameState::checkLine(const Board& F, const Board& T, Line line) const {
    // For Line::X from F = (9,7,7) to T = (9,11,11): dx = 0, dp = dy = 4, half = 2, so the middle
    // is (9,9,9) and k = 1 and 3, at (9,8,8) and (9,10,10), must be empty.
    const int dx = T.x() - F.x(), dy = T.y() - F.y(), dz = T.z() - F.z();
    // The cell k places along the line is F + k * step, with step (0,1,1),
    // (1,0,-1) or (1,1,0); the line's parity coordinate changes by k.
    int step[3];
    int dp;
    switch (line) {
    case Line::X:
        if (dx != 0) return std::nullopt;
        step[0] = 0, step[1] = 1, step[2] = 1, dp = dy;
        break;
    case Line::Y:
        if (dy != 0) return std::nullopt;
        step[0] = 1, step[1] = 0, step[2] = -1, dp = dx;
        break;
    default:
        if (dz != 0) return std::nullopt;
        step[0] = 1, step[1] = 1, step[2] = 0, dp = dy;
        break;
    }
    // An odd or zero distance has no halfway cell, so no capture.
    if (dp % 2 != 0 || dp == 0) return std::nullopt;
    auto colorAtOffset = [&](int k) {
        int index = model::cellIndex(F.x() + k * step[0], F.y() + k * step[1], F.z() + k * step[2]);
        // An offset outside the star reads as empty.
        return index < 0 ? 0 : boardIndex_.colorAt(index);
    };
    const int half = dp / 2;
    const int m = model::cellIndex(F.x() + half * step[0], F.y() + half * step[1], F.z() + half * step[2]);
    // The halfway cell must hold a ball; an empty middle is a plain slide and is refused.
    if (m < 0 || boardIndex_.colorAt(m) == 0) return std::nullopt;
    // Every other cell strictly between start and landing must be empty.
    const int sign = dp > 0 ? 1 : -1;
    // sign lets the walk run backwards when T comes before F on the line, e.g. dp = -4 visits k =
    // -1, -2, -3.
    for (int k = sign; k != dp; k += sign)
        if (k != half && colorAtOffset(k) != 0) return std::nullopt;
    return boardIndex_.cellAt(m);
}

bool GameState::ballWalkForm(const CellKey& from, const CellKey& to) {
    int t = emptyCellAt(to);
    // A step from a missing or empty cell moves nothing and is refused.
    int f = ballAt(from);
    if (t < 0 || f < 0) return false;
    const model::Cube& a = model::cellAt(f);
    const model::Cube& b = model::cellAt(t);
    // Each coordinate may change by at most 1: (9,9,9) to (10,9,8) passes, (9,9,9) to (11,9,7)
    // does not.
    if (std::abs(a.x - b.x) >= 2 || std::abs(a.y - b.y) >= 2 || std::abs(a.z - b.z) >= 2) return false;
    boardIndex_.setColorAt(t, boardIndex_.colorAt(f));
    boardIndex_.setColorAt(f, 0);
    return true;
}

bool GameState::canMoveFrom(const CellKey& from, const CellKey& to) {
    int t = emptyCellAt(to);
    // As for a step: a free move needs a ball on its start.
    int f = ballAt(from);
    if (t < 0 || f < 0) return false;
    // No line or distance test: any empty cell on the board is a legal target.
    boardIndex_.setColorAt(t, boardIndex_.colorAt(f));
    boardIndex_.setColorAt(f, 0);
    return true;
}
