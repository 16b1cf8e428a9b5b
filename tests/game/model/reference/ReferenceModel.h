#pragma once
// A deliberately plain capture-chain search and computer player, written line
// by line from the rules: a board is a string-keyed dictionary of cells that
// is deep-copied for every jump tried, every cell is reached by printing its
// key, and nothing is remembered between searches. It is slow by design and
// lives only in the tests and benchmarks, to check that the model's fast
// search gives exactly the same answers.
//
// The one place it departs from a word-for-word reading is the model's guard
// against drawing from an empty pool at levels above 3; both stop drawing
// there.

#include "platform/core/Random.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace reference {

struct Cell {
    int x = 0, y = 0, z = 0, color = 0;
    bool operator==(const Cell&) const = default;
};

inline std::string key(int x, int y, int z) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%i-%i-%i", x, y, z);
    return buf;
}
inline std::string key(const Cell& c) {
    return key(c.x, c.y, c.z);
}

// A dictionary of cells that remembers the order its keys were added in,
// which is its enumeration order. Copying it copies every cell; the key list
// is shared, as keys are shared between copies of a dictionary.
struct Dict {
    std::map<std::string, Cell> cells;
    std::shared_ptr<std::vector<std::string>> order = std::make_shared<std::vector<std::string>>();

    Cell* find(const std::string& k) {
        auto it = cells.find(k);
        return it == cells.end() ? nullptr : &it->second;
    }
    void add(const Cell& c) {
        if (cells.insert_or_assign(key(c), c).second) order->push_back(key(c));
    }
};

// The holes of the star, added row by row (x from 1 to 17), y rising in a
// row, with the colours `colorOf(key)` gives: a colour 0..6, or -1 to leave
// the hole out of the board.
template <class ColorOf> Dict makeDict(ColorOf colorOf) {
    Dict d;
    for (int x = 1; x <= 17; ++x)
        for (int y = 1; y <= 17; ++y) {
            int z = 9 - x + y;
            if (z < 1 || z > 17) continue;
            bool first = x >= 5 && y <= 13 && z >= 5;
            bool second = x <= 13 && y >= 5 && z <= 13;
            if (!first && !second) continue;
            int color = colorOf(key(x, y, z));
            if (color >= 0) d.add(Cell{x, y, z, color});
        }
    return d;
}

using Path = std::vector<Cell>;

// MoveDirection 0, 60, 120, 180, 240, 300.
inline constexpr int kStep[6][3] = {{0, 1, 1}, {-1, 0, 1}, {-1, -1, 0}, {0, -1, -1}, {1, 0, -1}, {1, 1, 0}};

class FindNext {
public:
    explicit FindNext(const Dict& board) : boardIndex(board) {}

    Dict boardIndex;
    std::vector<Path> foundPath;
    Cell* currentball = nullptr;

    void removeBall(const std::string& k) {
        if (Cell* c = boardIndex.find(k)) c->color = 0;
    }
    void moveBallFrom(const std::string& from, const std::string& to) {
        Cell* f = boardIndex.find(from);
        int color = f ? f->color : 0;
        if (Cell* t = boardIndex.find(to)) t->color = color;
        if (f) f->color = 0;
    }

    // The direction walk from currentball.
    std::optional<Path> checkMoveto(int dir) {
        const int* s = kStep[dir];
        // A missing current cell has no coordinates: (0, 0, 0), never a cell.
        int cx = currentball ? currentball->x : 0, cy = currentball ? currentball->y : 0,
            cz = currentball ? currentball->z : 0;
        int d = 0;
        Cell* ball = nullptr;
        for (int k = 1;; ++k) {
            Cell* c = boardIndex.find(key(cx + k * s[0], cy + k * s[1], cz + k * s[2]));
            if (!c) return std::nullopt;
            if (c->color != 0) {
                ball = c;
                d = k;
                break;
            }
        }
        Cell* landing = boardIndex.find(key(cx + 2 * d * s[0], cy + 2 * d * s[1], cz + 2 * d * s[2]));
        if (!landing || landing->color != 0) return std::nullopt;
        for (int k = d + 1; k <= 2 * d - 1; ++k) {
            Cell* c = boardIndex.find(key(cx + k * s[0], cy + k * s[1], cz + k * s[2]));
            if (!c || c->color != 0) return std::nullopt;
        }
        FindNext next(boardIndex);
        next.removeBall(key(*ball));
        next.moveBallFrom(key(cx, cy, cz), key(*landing));
        std::optional<Path> continuation = next.startFindFromIndex(key(*landing));
        Path path = continuation ? *continuation : Path{};
        path.push_back(*landing);
        return path;
    }

    std::optional<Path> startFindFromIndex(const std::string& k) {
        currentball = boardIndex.find(k);
        foundPath.clear();
        for (int dir = 0; dir < 6; ++dir)
            if (auto p = checkMoveto(dir)) foundPath.push_back(*p);
        if (foundPath.empty()) return std::nullopt;
        size_t best = 0;
        for (size_t i = 1; i < foundPath.size(); ++i)
            if (foundPath[i].size() > foundPath[best].size()) best = i;
        return foundPath[best];
    }

    bool isCannotCapture(const std::string& k) {
        currentball = boardIndex.find(k);
        for (int dir = 0; dir < 6; ++dir)
            if (checkMoveto(dir)) return false;
        return true;
    }

    Cell* findNextBallFrom(int dir) {
        const int* s = kStep[dir];
        int cx = currentball ? currentball->x : 0, cy = currentball ? currentball->y : 0,
            cz = currentball ? currentball->z : 0;
        for (int k = 1;; ++k) {
            Cell* c = boardIndex.find(key(cx + k * s[0], cy + k * s[1], cz + k * s[2]));
            if (!c) return nullptr;
            if (c->color != 0) return c;
        }
    }

    bool checkNoMotionOf(const std::string& k) {
        if (startFindFromIndex(k)) return false;
        const int pairs[6][2] = {{0, 3}, {1, 4}, {2, 5}, {3, 0}, {4, 1}, {5, 2}};
        for (const auto& pair : pairs) {
            currentball = boardIndex.find(k);
            Cell* x = findNextBallFrom(pair[0]);
            if (x) {
                currentball = x;
                if (checkMoveto(pair[1])) return false;
            }
        }
        return true;
    }
};

class AIGameLogic {
public:
    explicit AIGameLogic(const Dict& board) : boardIndex(board) {}

    Dict boardIndex;
    std::vector<Path> allPath;

    bool isNoMoreCanBeCapture() {
        for (const std::string& k : *boardIndex.order) {
            if (boardIndex.cells.at(k).color == 0) continue;
            FindNext search(boardIndex);
            if (!search.isCannotCapture(k)) return false;
        }
        return true;
    }

    std::vector<Cell> selectBallFrom(std::vector<Cell>& pool, int level) {
        std::int32_t n = static_cast<std::int32_t>(pool.size());
        std::int32_t m = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) *
                                                   (static_cast<std::uint32_t>(level) + 1u));
        std::int32_t k;
        if (m >= 20)
            k = m / 4;
        else if (n > 4)
            k = 5;
        else
            k = n;
        std::vector<Cell> sample;
        for (std::int32_t i = 0; i < k; ++i) {
            if (pool.empty()) break; // the guard the model adds for levels above 3
            size_t at = static_cast<unsigned long>(platform::random()) % pool.size();
            sample.push_back(pool[at]);
            pool.erase(pool.begin() + static_cast<long>(at));
        }
        return sample;
    }

    std::vector<Cell> occupiedCells() {
        std::vector<Cell> pool;
        for (const std::string& k : *boardIndex.order)
            if (boardIndex.cells.at(k).color != 0) pool.push_back(boardIndex.cells.at(k));
        return pool;
    }

    std::optional<Path> bestStepWithLevel(int level) {
        std::vector<Cell> pool = occupiedCells();
        allPath.clear();
        do {
            std::vector<Cell> sample = selectBallFrom(pool, level);
            for (const Cell& ball : sample) {
                FindNext search(boardIndex);
                std::optional<Path> path = search.startFindFromIndex(key(ball));
                if (path && !path->empty()) {
                    path->push_back(ball);
                    allPath.push_back(*path);
                }
            }
            if (!allPath.empty()) {
                size_t best = 0;
                for (size_t i = 1; i < allPath.size(); ++i)
                    if (allPath[i].size() > allPath[best].size()) best = i;
                return allPath[best];
            }
        } while (!pool.empty());

        pool = occupiedCells();
        for (const Cell& ball : pool)
            for (const auto& s : kStep) {
                std::string n = key(ball.x + s[0], ball.y + s[1], ball.z + s[2]);
                Cell* cell = boardIndex.find(n);
                if (!cell || cell->color != 0) continue;
                FindNext search(boardIndex);
                search.moveBallFrom(key(ball), n);
                if (search.checkNoMotionOf(n)) return Path{*cell, ball};
            }
        for (const Cell& ball : pool)
            for (const auto& s : kStep) {
                Cell* cell = boardIndex.find(key(ball.x + s[0], ball.y + s[1], ball.z + s[2]));
                if (cell && cell->color == 0) return Path{*cell, ball};
            }
        return std::nullopt;
    }
};

} // namespace reference
