#pragma once
// The computer player of Capture Mode and the end-of-game test. Works on its
// own copy of the board; a new instance serves one decision or one test.

#include "game/model/Board.h"

#include <optional>
#include <vector>

class AIGameLogic {
public:
    // initBoard: an instance over a copy of `board`.
    explicit AIGameLogic(const BoardIndex& board);

    // Whether no ball on the board can capture (also on an empty board).
    bool isNoMoreCanBeCapture();

    // Draws the sample of one capture pass from `pool` with random(): the
    // sampled cells in draw order, each removed from the pool. The level sets
    // the sample size (a quarter, half, three quarters or all of the pool, at
    // least 5 where the pool allows); drawing stops when the pool runs out.
    std::vector<Board> selectBallFrom(std::vector<Board>& pool, int level);

    // The move of a computer seat: the longest capture chain of the sampled
    // balls, pass after pass until one is found; failing any capture, a step
    // onto a safe square, then any step. Nothing when no ball can step.
    std::optional<MovePath> bestStepWithLevel(int level);

    const BoardIndex& boardIndex() const { return boardIndex_; }

private:
    BoardIndex boardIndex_;
    // The candidate chains of the current capture pass.
    std::vector<MovePath> allPath_;
};
