#pragma once
// The fixed geometry of the star board, built at compile time: the 121 cells
// in the board's one enumeration order, the coordinate lookup, and for every
// cell and direction the run of cells along that line. Rules and searches
// work on cell indices into this table; keys are only formed at the edges.
//
// Enumeration order: row x from 1 to 17, and within a row y rising. This is
// the order in which the playing scenes create their holes, and every place
// that walks "all cells" (the deal, the computer's pool, the step choice)
// uses it.

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace model {

inline constexpr int kCellCount = 121;
inline constexpr int kDirectionCount = 6;
// Longest run of cells from a cell to the edge along one line (a line holds
// at most 13 cells).
inline constexpr int kMaxRay = 12;

struct Cube {
    int x, y, z;
};

// `MoveDirection` degrees in the order every search tries them, and their
// cube steps.
inline constexpr std::array<int, kDirectionCount> kDirectionDegrees = {0, 60, 120, 180, 240, 300};
inline constexpr std::array<Cube, kDirectionCount> kDirectionSteps = {
    Cube{0, 1, 1}, Cube{-1, 0, 1}, Cube{-1, -1, 0}, Cube{0, -1, -1}, Cube{1, 0, -1}, Cube{1, 1, 0}};

// The slot 0..5 of a `MoveDirection`, or -1 for any other value.
constexpr int directionSlot(int degrees) {
    for (int d = 0; d < kDirectionCount; ++d)
        if (kDirectionDegrees[d] == degrees) return d;
    return -1;
}

// Whether (x, y, z) is a hole of the star: x - y + z = 9, each 1..17, in one
// of the two triangles.
constexpr bool isBoardCell(int x, int y, int z) {
    if (x < 1 || x > 17 || y < 1 || y > 17 || z < 1 || z > 17 || x - y + z != 9) return false;
    return (x >= 5 && y <= 13 && z >= 5) || (x <= 13 && y >= 5 && z <= 13);
}

// A set of cells as 121 bits.
struct CellSet {
    std::uint64_t lo = 0, hi = 0;

    constexpr bool test(int i) const { return i < 64 ? (lo >> i) & 1 : (hi >> (i - 64)) & 1; }
    constexpr void set(int i) {
        if (i < 64)
            lo |= std::uint64_t{1} << i;
        else
            hi |= std::uint64_t{1} << (i - 64);
    }
    constexpr void reset(int i) {
        if (i < 64)
            lo &= ~(std::uint64_t{1} << i);
        else
            hi &= ~(std::uint64_t{1} << (i - 64));
    }
    constexpr CellSet operator&(const CellSet& o) const { return {lo & o.lo, hi & o.hi}; }
    constexpr CellSet operator|(const CellSet& o) const { return {lo | o.lo, hi | o.hi}; }
    constexpr CellSet operator~() const { return {~lo, ~hi}; }
    // The lowest and highest member, or -1 when empty.
    constexpr int lowest() const { return lo ? std::countr_zero(lo) : hi ? 64 + std::countr_zero(hi) : -1; }
    constexpr int highest() const {
        return hi ? 127 - std::countl_zero(hi) : lo ? 63 - std::countl_zero(lo) : -1;
    }
    // The cells with an index from `first` up to but not including `last`.
    static constexpr CellSet range(int first, int last) { return below(last) & ~below(first); }
    static constexpr CellSet below(int k) {
        if (k >= 64)
            return {~std::uint64_t{0}, k >= 128 ? ~std::uint64_t{0} : (std::uint64_t{1} << (k - 64)) - 1};
        return {(std::uint64_t{1} << k) - 1, 0};
    }
    constexpr int count() const { return std::popcount(lo) + std::popcount(hi); }
    constexpr bool empty() const { return (lo | hi) == 0; }
    friend constexpr bool operator==(const CellSet&, const CellSet&) = default;

    // Calls f(index) for each member in enumeration order.
    template <class F> void forEach(F&& f) const {
        for (std::uint64_t w = lo; w; w &= w - 1)
            f(std::countr_zero(w));
        for (std::uint64_t w = hi; w; w &= w - 1)
            f(64 + std::countr_zero(w));
    }
};

struct CellTable {
    std::array<Cube, kCellCount> cells{};
    // [x][y] -> index, or -1; z follows from x - y + z = 9.
    std::array<std::array<std::int8_t, 18>, 18> indexOf{};
    // [cell][direction] -> the cells at distance 1, 2, ... along the line.
    std::array<std::array<std::array<std::int8_t, kMaxRay>, kDirectionCount>, kCellCount> ray{};
    std::array<std::array<std::uint8_t, kDirectionCount>, kCellCount> rayLength{};
    // [cell][direction] -> the same cells as a set.
    std::array<std::array<CellSet, kDirectionCount>, kCellCount> rayCells{};
};

// Along directions 0, 240 and 300 the table index rises from cell to cell,
// along 60, 120 and 180 it falls (rows run x upwards, y rising within a row),
// so the nearest cell of a set on a ray is its lowest or highest member.
constexpr bool risesAlong(int slot) {
    return slot == 0 || slot == 4 || slot == 5;
}

constexpr CellTable makeCellTable() {
    CellTable t{};
    for (auto& row : t.indexOf)
        row.fill(-1);
    int n = 0;
    for (int x = 1; x <= 17; ++x)
        for (int y = 1; y <= 17; ++y) {
            int z = 9 - x + y;
            if (!isBoardCell(x, y, z)) continue;
            t.cells[n] = Cube{x, y, z};
            t.indexOf[x][y] = static_cast<std::int8_t>(n);
            ++n;
        }
    for (int i = 0; i < kCellCount; ++i)
        for (int d = 0; d < kDirectionCount; ++d) {
            Cube c = t.cells[i];
            int len = 0;
            for (;;) {
                c = Cube{c.x + kDirectionSteps[d].x, c.y + kDirectionSteps[d].y, c.z + kDirectionSteps[d].z};
                if (!isBoardCell(c.x, c.y, c.z)) break;
                t.ray[i][d][len] = t.indexOf[c.x][c.y];
                t.rayCells[i][d].set(t.indexOf[c.x][c.y]);
                ++len;
            }
            t.rayLength[i][d] = static_cast<std::uint8_t>(len);
        }
    return t;
}

inline constexpr CellTable kCellTable = makeCellTable();

// The index of a board cell, or -1.
constexpr int cellIndex(int x, int y, int z) {
    return isBoardCell(x, y, z) ? kCellTable.indexOf[x][y] : -1;
}

constexpr const Cube& cellAt(int index) {
    return kCellTable.cells[index];
}

// The neighbour one step along a direction slot, or -1 off the board.
constexpr int neighbour(int index, int slot) {
    return kCellTable.rayLength[index][slot] ? kCellTable.ray[index][slot][0] : -1;
}

// The index of the cell whose key is exactly `key` ("%i-%i-%i"), else -1. Any
// other spelling ("09-9-9", "+9-9-9", " 9-9-9") names no cell, as it would
// find nothing in a dictionary keyed by the printed coordinates.
int cellIndexForKey(std::string_view key);

// "%i-%i-%i" of the coordinates.
std::string cellKey(int x, int y, int z);
inline std::string cellKey(int index) {
    const Cube& c = cellAt(index);
    return cellKey(c.x, c.y, c.z);
}

} // namespace model
