#pragma once
// Boards for the model's tests: built from lists of balls, or at random, and
// mirrored into the plain reference model.

#include "game/model/Board.h"
#include "game/model/ChainSearch.h"
#include "game/model/GameState.h"
#include "reference/ReferenceModel.h"

#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace modeltest {

using Balls = std::vector<std::pair<std::string, int>>;

// All 121 holes, in enumeration order, with the given balls.
inline GameState boardWith(const Balls& balls = {}) {
    GameState state;
    for (int i = 0; i < model::kCellCount; ++i) {
        const model::Cube& c = model::cellAt(i);
        state.initBoardX(c.x, c.y, c.z);
    }
    for (const auto& [key, color] : balls)
        state.setBroad(key, color);
    return state;
}

inline std::vector<std::string> keysOf(const MovePath& path) {
    std::vector<std::string> keys;
    for (const Board& cell : path)
        keys.push_back(cell.index());
    return keys;
}

// A position as key -> colour of every hole: 0..6, or -1 for a hole left
// out of the board.
using Position = std::map<std::string, int>;

inline Position positionOf(const GameState& state) {
    Position p;
    for (int i = 0; i < model::kCellCount; ++i) {
        auto cell = state.boardIndex().cellAt(i);
        p[model::cellKey(i)] = cell ? cell->color() : -1;
    }
    return p;
}

inline GameState stateOf(const Position& position) {
    GameState state;
    for (const auto& [key, color] : position)
        if (color >= 0) {
            const model::Cube& c = model::cellAt(model::cellIndexForKey(key));
            state.initBoardX(c.x, c.y, c.z);
            state.setBroad(key, color);
        }
    return state;
}

inline reference::Dict dictOf(const Position& position) {
    return reference::makeDict([&](const std::string& key) {
        auto it = position.find(key);
        return it == position.end() ? -1 : it->second;
    });
}

// `balls` balls of random colours on random holes; `missing` further holes
// are left out of the board.
inline Position randomPosition(std::mt19937& rng, int balls, int missing = 0) {
    std::vector<int> cells(model::kCellCount);
    for (int i = 0; i < model::kCellCount; ++i)
        cells[static_cast<size_t>(i)] = i;
    std::shuffle(cells.begin(), cells.end(), rng);
    Position p;
    for (int i = 0; i < model::kCellCount; ++i)
        p[model::cellKey(i)] = 0;
    std::uniform_int_distribution<int> color(1, 6);
    for (int i = 0; i < balls + missing && i < model::kCellCount; ++i)
        p[model::cellKey(cells[static_cast<size_t>(i)])] = i < balls ? color(rng) : -1;
    return p;
}

inline std::vector<std::string> keysOf(const reference::Path& path) {
    std::vector<std::string> keys;
    for (const reference::Cell& cell : path)
        keys.push_back(reference::key(cell));
    return keys;
}

// A model path and a reference path hold the same cells with the same colours.
inline bool samePath(const MovePath& a, const reference::Path& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x() != b[i].x || a[i].y() != b[i].y || a[i].z() != b[i].z || a[i].color() != b[i].color)
            return false;
    return true;
}

// The number of jumps a plain search without memory tries for the chains of
// every ball of `board` (what the reference pays for a level-3 decision),
// counted up to `cap`.
inline long plainSearchSize(const BoardIndex& board, long cap) {
    long jumps = 0;
    auto walk = [&](auto& self, model::CellSet occupied, int mover) -> void {
        occupied.reset(mover);
        for (int d = 0; d < model::kDirectionCount && jumps <= cap; ++d) {
            model::Jump jump;
            if (!model::findJump(board.present(), occupied, mover, d, jump)) continue;
            ++jumps;
            model::CellSet next = occupied;
            next.reset(jump.over);
            self(self, next, jump.landing);
        }
    };
    board.occupied().forEach([&](int ball) {
        if (jumps <= cap) walk(walk, board.occupied(), ball);
    });
    return jumps;
}

} // namespace modeltest
