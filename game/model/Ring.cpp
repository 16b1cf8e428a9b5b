/*
 * Moves the cube-coordinate cursor by the step of a direction's slot; a direction whose slot is
 * negative leaves it unchanged.
 */
#include "game/model/Ring.h"

CellKey Ring::moveDirection(int direction) {
    const int slot = model::directionSlot(direction);
    if (slot >= 0) {
        const model::Cube& s = model::kDirectionSteps[slot];
        x_ += s.x, y_ += s.y, z_ += s.z;
    }
    return index();
}

CellKey Ring::testMoveDirection(int direction) const {
    const int slot = model::directionSlot(direction);
    if (slot < 0) return index();
    const model::Cube& s = model::kDirectionSteps[slot];
    // The key may name a cell outside the board; the caller checks.
    return model::cellKey(x_ + s.x, y_ + s.y, z_ + s.z);
}

void Ring::movetoX(int x, int y, int z) {
    x_ = x, y_ = y, z_ = z;
}
