#pragma once
// The capture-chain search on bit sets of cells: what FindNext and
// AIGameLogic compute, without copying boards or composing keys.
//
// A position is the set of occupied cells plus the cell of the ball that
// moves. The moving ball's own cell is never looked at by its walks (a line
// from a cell never passes through it), so it is kept out of the set; the
// set of holes that are cells (`present`) is fixed for a search. A search
// from a cell gives the same chain whatever that cell's own colour.

#include "game/model/CellTable.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace model {

struct Jump {
    int over;    // the jumped ball
    int landing; // the empty cell at twice its distance
};

// The capture of a ball on `from` along direction slot `dir`: the first ball
// on the line, if any, jumped onto the cell at twice its distance, which must
// be an empty cell with only empty cells between. A missing cell ends the
// line as the board's edge does.
[[gnu::always_inline]] inline bool findJump(const CellSet& present, const CellSet& occupied, int from,
                                            int dir, Jump& jump) {
    // Balls and missing cells both end the walk.
    const CellSet stops = (occupied | ~present) & kCellTable.rayCells[from][dir];
    const int over = risesAlong(dir) ? stops.lowest() : stops.highest();
    if (over < 0 || !present.test(over)) return false;
    const Cube& a = cellAt(from);
    const Cube& b = cellAt(over);
    const int distance = a.x != b.x ? std::abs(a.x - b.x) : std::abs(a.y - b.y);
    if (2 * distance > kCellTable.rayLength[from][dir]) return false;
    const int landing = kCellTable.ray[from][dir][2 * distance - 1];
    // Beyond the jumped ball, up to and including the landing, all empty.
    const CellSet beyond =
        risesAlong(dir) ? CellSet::range(over + 1, landing + 1) : CellSet::range(landing, over);
    if (!(stops & beyond).empty()) return false;
    jump = Jump{over, landing};
    return true;
}

// Whether a ball on `from` has a capture in any direction.
inline bool canCapture(const CellSet& present, const CellSet& occupied, int from) {
    Jump jump;
    for (int d = 0; d < kDirectionCount; ++d)
        if (findJump(present, occupied, from, d, jump)) return true;
    return false;
}

// The first ball along direction slot `dir` from `from`, or -1 when the line
// reaches a missing cell or the edge first.
inline int firstBall(const CellSet& present, const CellSet& occupied, int from, int dir) {
    const auto& ray = kCellTable.ray[from][dir];
    const int length = kCellTable.rayLength[from][dir];
    for (int k = 0; k < length; ++k) {
        const int c = ray[k];
        if (!present.test(c)) return -1;
        if (occupied.test(c)) return c;
    }
    return -1;
}

// Whether a ball just arrived on `cell` is on a safe square: it has no capture,
// and no nearest ball on a line through it can jump it.
bool isSafeSquare(const CellSet& present, const CellSet& occupied, int cell);

// Longest capture chains by exhaustive depth-first search, in the order the
// rules fix: directions 0, 60, ..., 300, the first strictly longest wins at
// every level. Positions already searched during the life of the object are
// remembered (those whose search took more than a few steps; smaller ones are
// cheaper to search again than to keep), so transpositions (the same balls
// taken in another order) and the chains of other balls of the same decision
// are not searched again. The answer for a position does not depend on how it
// was reached, so the results are those of the plain search.
class ChainSearch {
public:
    explicit ChainSearch(const CellSet& present) : present_(present) {}
    ~ChainSearch();
    ChainSearch(const ChainSearch&) = delete;
    ChainSearch& operator=(const ChainSearch&) = delete;

    // The number of jumps of the longest chain of the ball on `mover`.
    int longest(CellSet occupied, int mover);
    // The landings of that chain, last landing first; empty without a capture.
    std::vector<int> chain(CellSet occupied, int mover);
    // How many positions are remembered.
    std::size_t positionsSearched() const;

private:
    struct Table;
    static std::vector<std::unique_ptr<Table>>& pool();

    int search(const CellSet& occupied, int mover);
    // The direction the longest chain from a branching position starts in.
    int bestDirection(const CellSet& occupied, int mover);
    // The remembered answer for a position: length, and direction in the
    // second byte; -1 when it was not searched yet.
    int find(std::uint64_t lo, std::uint64_t hi) const;
    void insert(std::uint64_t lo, std::uint64_t hi, int length, int direction);
    static std::uint64_t keyHigh(const CellSet& occupied, int mover) {
        return occupied.hi | (std::uint64_t(mover) << 57);
    }

    CellSet present_;
    // Positions looked at so far; a position is remembered only when its
    // search looked at enough others to be worth a table slot.
    std::uint64_t visits_ = 0;
    // Borrowed from a per-thread pool on first use and given back at the
    // end, so that large tables are allocated (and paged in) once, not for
    // every decision. The pool keeps two tables of at most 2^19 slots.
    Table* table_ = nullptr;
};

} // namespace model
