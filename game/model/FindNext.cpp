/*
 * Answers capture questions on a private copy of a board. removeBall and moveBallFrom edit that
 * copy; startFindFromIndex and isCannotCapture set currentball_ from a key and then try the six
 * direction slots through findJump and the chain search. The direction walks and ball finders read
 * currentball_, so one of those two calls must come first. checkNoMotionOf builds on both and
 * moves currentball_ as it goes.
 */
#include "game/model/FindNext.h"

FindNext::FindNext(const BoardIndex& board) : boardIndex_(board), search_(board.present()) {}

void FindNext::removeBall(const CellKey& key) {
    int index = model::cellIndexForKey(key);
    if (index >= 0) boardIndex_.setColorAt(index, 0);
}

void FindNext::moveBallFrom(const CellKey& from, const CellKey& to) {
    int f = model::cellIndexForKey(from);
    int t = model::cellIndexForKey(to);
    // A `from` with no cell moves colour 0, so `to` is simply emptied.
    const int color = f >= 0 ? boardIndex_.colorAt(f) : 0;
    if (t >= 0) boardIndex_.setColorAt(t, color);
    if (f >= 0) boardIndex_.setColorAt(f, 0);
}

std::optional<Board> FindNext::currentball() const {
    return currentball_ < 0 ? std::nullopt : boardIndex_.cellAt(currentball_);
}

MovePath FindNext::landingsToPath(const std::vector<int>& landings) const {
    MovePath path;
    path.reserve(landings.size());
    for (int cell : landings) {
        const model::Cube& c = model::cellAt(cell);
        // A landing is an empty cell when the search reaches it.
        path.emplace_back(c.x, c.y, c.z, 0);
    }
    return path;
}

std::optional<MovePath> FindNext::checkMovetoDirection(int slot) {
    if (currentball_ < 0) return std::nullopt;
    model::CellSet occupied = boardIndex_.occupied();
    // The moving ball has left its start, so the chain may land on or pass that cell again.
    occupied.reset(currentball_);
    model::Jump jump;
    if (!model::findJump(boardIndex_.present(), occupied, currentball_, slot, jump)) return std::nullopt;
    // The jumped ball counts as empty for the rest of the chain.
    occupied.reset(jump.over);
    std::vector<int> landings = search_.chain(occupied, jump.landing);
    // The first landing is appended after the chain's later landings, so the path runs from the
    // last landing back to the first.
    landings.push_back(jump.landing);
    return landingsToPath(landings);
}

std::optional<MovePath> FindNext::startFindFromIndex(const CellKey& key) {
    currentball_ = model::cellIndexForKey(key);
    // A key with no cell on this board clears the cursor; every direction walk then returns
    // nothing and the result is empty.
    if (currentball_ >= 0 && !boardIndex_.hasCell(currentball_)) currentball_ = -1;
    foundPath_.clear();
    for (int slot = 0; slot < model::kDirectionCount; ++slot)
        if (auto path = checkMovetoDirection(slot)) foundPath_.push_back(std::move(*path));
    const MovePath* best = nullptr;
    for (const MovePath& path : foundPath_)
        if (!best || path.size() > best->size()) best = &path;
    if (!best) return std::nullopt;
    return *best;
}

bool FindNext::canCaptureFrom(int cell, int slot) const {
    model::Jump jump;
    return model::findJump(boardIndex_.present(), boardIndex_.occupied(), cell, slot, jump);
}

bool FindNext::isCannotCapture(const CellKey& key) {
    currentball_ = model::cellIndexForKey(key);
    if (currentball_ < 0 || !boardIndex_.hasCell(currentball_)) {
        currentball_ = -1;
        return true;
    }
    // A direction walk gives a path exactly when its first capture exists.
    for (int slot = 0; slot < model::kDirectionCount; ++slot)
        if (canCaptureFrom(currentball_, slot)) return false;
    return true;
}

std::optional<Board> FindNext::findNextBallFromDirection(int slot) {
    if (currentball_ < 0) return std::nullopt;
    int ball = model::firstBall(boardIndex_.present(), boardIndex_.occupied(), currentball_, slot);
    return ball < 0 ? std::nullopt : boardIndex_.cellAt(ball);
}

bool FindNext::checkNoMotionOf(const CellKey& key) {
    if (startFindFromIndex(key)) return false;
    // startFindFromIndex set currentball_ to `key`; it is saved here because each pass below moves
    // it to a neighbouring ball.
    const int k = currentball_;
    for (int d = 0; d < model::kDirectionCount; ++d) {
        currentball_ = k;
        std::optional<Board> x = findNextBallFromDirection(d);
        if (!x) continue;
        currentball_ = model::cellIndex(x->x(), x->y(), x->z());
        // (d + 3) % 6 is the opposite slot in the 0 to 300 degree order, e.g. d = 1 (60) tests
        // slot 4 (240): the nearest ball must be able to jump back over `key`. Afterwards
        // currentball_ is left on the last ball visited.
        if (canCaptureFrom(currentball_, (d + 3) % model::kDirectionCount)) return false;
    }
    return true;
}
