#pragma once
// The cell cursor of the small-phone scenes: cube coordinates only. It does
// not know the board; the scene checks that a cell exists before moving it.

#include "game/model/Board.h"

class Ring {
public:
    // init: on the centre cell, 9-9-9.
    Ring() = default;

    int x() const { return x_; }
    int y() const { return y_; }
    int z() const { return z_; }

    // The `CellKey` under the cursor.
    CellKey index() const { return model::cellKey(x_, y_, z_); }
    // Moves one step along a `MoveDirection` and returns the new key; any
    // other value leaves the cursor where it is.
    CellKey moveDirection(int direction);
    // The key one step along a `MoveDirection` (the current key for any other
    // value); the cursor does not move.
    CellKey testMoveDirection(int direction) const;
    void movetoX(int x, int y, int z);

private:
    int x_ = 9, y_ = 9, z_ = 9;
};
