#pragma once
// Cells of the star board and the board itself as a compact value.

#include "game/model/CellTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The text of a cell's cube coordinates, "%i-%i-%i".
using CellKey = std::string;

// One cell: its `CellColor` (0 empty, 1 to 6 a ball colour) and its cube
// coordinates. A value: copying a cell gives an independent cell.
class Board {
public:
    Board() = default;
    Board(int x, int y, int z, int color) : color_(color), x_(x), y_(y), z_(z) {}

    int color() const { return color_; }
    void setColor(int color) { color_ = color; }
    int x() const { return x_; }
    void setX(int x) { x_ = x; }
    int y() const { return y_; }
    void setY(int y) { y_ = y; }
    int z() const { return z_; }
    void setZ(int z) { z_ = z; }

    // The cell's `CellKey`.
    CellKey index() const { return model::cellKey(x_, y_, z_); }

    friend bool operator==(const Board&, const Board&) = default;

private:
    int color_ = 0;
    int x_ = 0, y_ = 0, z_ = 0;
};

// The computer's move, read from its end: [last landing, ..., first landing,
// ball] for a capture chain, [neighbour, ball] for a step. A capture-chain
// search's path is the same list without the ball. Cells are held by value
// (landings as the empty cells they were when found, the ball with its
// colour), so a path never refers into a board that has gone.
using MovePath = std::vector<Board>;

// The hole region 1 to 8 of a cell: the first rule that matches in x < 5 (1),
// x > 13 (2), y < 5 (3), y > 13 (4), z < 5 (5), z > 13 (6), the centre
// 9-9-9 (8), anything else (7, the ring of 60 holes around the centre).
int HoleRegion(int x, int y, int z);

// A board dictionary, `CellKey` to `Board`, kept as one colour byte per cell
// of the fixed cell table plus two bit sets, so that a copy is a memcpy. Only
// the 121 holes of the star can be cells; a key of anything else reads as
// missing, as does a hole that was never added. Enumeration runs in the
// table's order (model::cellAt).
class BoardIndex {
public:
    BoardIndex() { colors_.fill(kNoCell); }

    // The cell under `key`, or nothing when the key has no cell.
    std::optional<Board> objectForKey(const CellKey& key) const;
    // The number of cells.
    unsigned long count() const { return static_cast<unsigned long>(present_.count()); }

    // By table index (0..120).
    bool hasCell(int index) const { return colors_[index] != kNoCell; }
    // The colour of a cell; 0 when it has no cell.
    int colorAt(int index) const { return hasCell(index) ? colors_[index] : 0; }
    std::optional<Board> cellAt(int index) const;
    // Adds an empty cell, or empties an existing one.
    void addCell(int index) { store(index, 0); }
    // Sets the colour (0..6) of an existing cell; nothing happens without one.
    void setColorAt(int index, int color) {
        if (hasCell(index)) store(index, color);
    }

    // Holes that are cells, and cells that hold a ball.
    const model::CellSet& present() const { return present_; }
    const model::CellSet& occupied() const { return occupied_; }

    // Every cell, in enumeration order.
    std::vector<Board> allCells() const;

    friend bool operator==(const BoardIndex&, const BoardIndex&) = default;

private:
    static constexpr std::uint8_t kNoCell = 0xFF;

    void store(int index, int color) {
        colors_[index] = static_cast<std::uint8_t>(color);
        present_.set(index);
        if (color)
            occupied_.set(index);
        else
            occupied_.reset(index);
    }

    std::array<std::uint8_t, model::kCellCount> colors_;
    model::CellSet present_;
    model::CellSet occupied_;
};
