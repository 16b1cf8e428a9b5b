#pragma once
// The random deal of Capture Mode: 60 balls, ten of each colour 1 to 6, onto
// the 60 holes of the ring (region 7).

#include "game/model/Board.h"

#include <vector>

struct DealtBall {
    CellKey key;   // the hole that receives the ball
    int poolIndex; // the ball's place in the pool when it was drawn
    int color;     // its colour
};

// The pool starts as colours 1..6, ten each, in that order. The ring's holes
// are visited in enumeration order; each draws r = random() and takes the
// ball at floor(r * remaining / 2^31) out of the pool. A scene that keeps its
// own pool of ball views in the same order removes the same poolIndex.
std::vector<DealtBall> dealCaptureModeBalls();

// floor(r * remaining / 2^31), exact in 64-bit integers.
constexpr int dealPoolIndex(long r, int remaining) {
    return static_cast<int>((static_cast<long long>(r) * remaining) >> 31);
}
