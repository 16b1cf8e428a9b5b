#pragma once
// The live board of a running game and its three kinds of move: the capture
// jump and the single step of Capture Mode, and the free move of Free Mode.

#include "game/model/Board.h"

#include <optional>

class GameState {
public:
    // An empty board; the scene adds the cells with initBoardX().
    GameState() = default;

    // Adds an empty cell at (x, y, z), replacing one that is there. Only the
    // 121 holes of the star can be cells; other coordinates are ignored.
    void initBoardX(int x, int y, int z);
    // Sets a cell's colour (0 to 6); nothing happens when the key has no cell
    // or the colour is no `CellColor`.
    void setBroad(const CellKey& key, int color);
    // The cell's colour; 0 when the key has no cell.
    int getBoardState(const CellKey& key) const;

    // The capture jump: moves the ball on `from` over exactly one ball, which
    // sits exactly halfway on a line with every other cell between empty, onto
    // the empty cell `to`, and removes the jumped ball. Returns the jumped
    // cell's key, or nothing (and changes nothing) when the move is illegal.
    std::optional<CellKey> ballMoveFrom(const CellKey& from, const CellKey& to);
    // The line tests of ballMoveFrom(), for lines of constant x, y and z: the
    // jumped cell, or nothing. They change nothing.
    std::optional<Board> checkXDirectionForm(const Board& from, const Board& to) const;
    std::optional<Board> checkYDirectionForm(const Board& from, const Board& to) const;
    std::optional<Board> checkZDirectionForm(const Board& from, const Board& to) const;

    // The single step of the ball on `from` to an empty neighbour `to`.
    bool ballWalkForm(const CellKey& from, const CellKey& to);
    // The free move of the ball on `from` to any empty cell `to`.
    bool canMoveFrom(const CellKey& from, const CellKey& to);

    const BoardIndex& boardIndex() const { return boardIndex_; }

private:
    enum class Line { X, Y, Z };
    std::optional<Board> checkLine(const Board& from, const Board& to, Line line) const;
    // The index of the ball on `from`, or -1 when there is no ball to move.
    int ballAt(const CellKey& from) const;
    // The index of `to` when it is an empty cell, else -1.
    int emptyCellAt(const CellKey& to) const;

    BoardIndex boardIndex_;
};
