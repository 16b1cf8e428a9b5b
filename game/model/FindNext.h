#pragma once
// Questions about a Capture Mode position, each asked of a fresh search over
// its own copy of a board: the longest capture chain from a cell, whether the
// ball on a cell can capture at all, and whether a cell is a safe square.

#include "game/model/Board.h"
#include "game/model/ChainSearch.h"

#include <optional>
#include <vector>

class FindNext {
public:
    // initWith: a search over a copy of `board`.
    explicit FindNext(const BoardIndex& board);

    // Empties a cell, with no check.
    void removeBall(const CellKey& key);
    // Gives `to` the colour of `from` and empties `from`, with no check.
    void moveBallFrom(const CellKey& from, const CellKey& to);

    // The direction walks from currentball(): the chain that starts with the
    // capture along that direction (landings, last first), or nothing.
    std::optional<MovePath> checkMovetoDirection_0() { return checkMovetoDirection(0); }
    std::optional<MovePath> checkMovetoDirection_60() { return checkMovetoDirection(1); }
    std::optional<MovePath> checkMovetoDirection_120() { return checkMovetoDirection(2); }
    std::optional<MovePath> checkMovetoDirection_180() { return checkMovetoDirection(3); }
    std::optional<MovePath> checkMovetoDirection_240() { return checkMovetoDirection(4); }
    std::optional<MovePath> checkMovetoDirection_300() { return checkMovetoDirection(5); }

    // The longest chain from `key` (last landing first; among equal lengths
    // the earliest direction), or nothing. foundPath() then holds the chain
    // of every direction that has one, in direction order.
    std::optional<MovePath> startFindFromIndex(const CellKey& key);
    // Whether the ball on `key` has no capture in any direction.
    bool isCannotCapture(const CellKey& key);

    // The ball finders from currentball(): the first ball along the
    // direction, or nothing when the line ends first.
    std::optional<Board> findNextBallFromDirection_0() { return findNextBallFromDirection(0); }
    std::optional<Board> findNextBallFromDirection_60() { return findNextBallFromDirection(1); }
    std::optional<Board> findNextBallFromDirection_120() { return findNextBallFromDirection(2); }
    std::optional<Board> findNextBallFromDirection_180() { return findNextBallFromDirection(3); }
    std::optional<Board> findNextBallFromDirection_240() { return findNextBallFromDirection(4); }
    std::optional<Board> findNextBallFromDirection_300() { return findNextBallFromDirection(5); }

    // Whether the ball on `key` is on a safe square: it can neither capture
    // nor be jumped by the nearest ball on any line through it.
    bool checkNoMotionOf(const CellKey& key);

    const BoardIndex& boardIndex() const { return boardIndex_; }
    const std::vector<MovePath>& foundPath() const { return foundPath_; }
    // The cell the direction walks start from, or nothing.
    std::optional<Board> currentball() const;

private:
    std::optional<MovePath> checkMovetoDirection(int slot);
    std::optional<Board> findNextBallFromDirection(int slot);
    bool canCaptureFrom(int cell, int slot) const;
    MovePath landingsToPath(const std::vector<int>& landings) const;

    BoardIndex boardIndex_;
    std::vector<MovePath> foundPath_;
    int currentball_ = -1;
    model::ChainSearch search_;
};
