#include "game/model/AIGameLogic.h"

#include "game/model/ChainSearch.h"
#include "platform/core/Random.h"

#include <cstdint>

namespace {

Board cellBoard(int cell, int color) {
    const model::Cube& c = model::cellAt(cell);
    return Board(c.x, c.y, c.z, color);
}

int indexOf(const Board& cell) {
    return model::cellIndex(cell.x(), cell.y(), cell.z());
}

} // namespace

AIGameLogic::AIGameLogic(const BoardIndex& board) : boardIndex_(board) {}

bool AIGameLogic::isNoMoreCanBeCapture() {
    const model::CellSet& present = boardIndex_.present();
    const model::CellSet& occupied = boardIndex_.occupied();
    bool none = true;
    occupied.forEach([&](int cell) {
        if (none && model::canCapture(present, occupied, cell)) none = false;
    });
    return none;
}

std::vector<Board> AIGameLogic::selectBallFrom(std::vector<Board>& pool, int level) {
    const auto n = static_cast<std::int32_t>(pool.size());
    // n * (level + 1) in 32-bit arithmetic, wrapping as the original does.
    const auto m =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * (static_cast<std::uint32_t>(level) + 1u));
    const std::int32_t k = m >= 20 ? m / 4 : (n > 4 ? 5 : n);
    std::vector<Board> sample;
    // A level above 3 asks for more balls than the pool holds: stop when it
    // is empty rather than draw modulo zero.
    for (std::int32_t i = 0; i < k && !pool.empty(); ++i) {
        const auto at =
            static_cast<std::size_t>(static_cast<unsigned long>(platform::random()) % pool.size());
        sample.push_back(pool[at]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return sample;
}

std::optional<MovePath> AIGameLogic::bestStepWithLevel(int level) {
    const model::CellSet& present = boardIndex_.present();
    const model::CellSet& occupied = boardIndex_.occupied();
    std::vector<Board> pool;
    pool.reserve(static_cast<std::size_t>(occupied.count()));
    occupied.forEach([&](int cell) { pool.push_back(cellBoard(cell, boardIndex_.colorAt(cell))); });
    allPath_.clear();

    // Capture passes; one search object for the whole decision, so that
    // positions reached from several balls are searched once.
    model::ChainSearch search(present);
    do {
        const std::vector<Board> sample = selectBallFrom(pool, level);
        for (const Board& ball : sample) {
            const std::vector<int> landings = search.chain(occupied, indexOf(ball));
            if (landings.empty()) continue;
            MovePath path;
            path.reserve(landings.size() + 1);
            for (int cell : landings)
                path.push_back(cellBoard(cell, 0));
            path.push_back(ball);
            allPath_.push_back(std::move(path));
        }
        if (!allPath_.empty()) {
            const MovePath* best = &allPath_.front();
            for (const MovePath& path : allPath_)
                if (path.size() > best->size()) best = &path;
            return *best;
        }
        // A pass that draws nothing cannot make progress; with levels of any
        // value this only happens once the pool is empty.
        if (sample.empty()) break;
    } while (!pool.empty());

    // No capture anywhere: a step onto a safe square, else any step.
    for (int pass = 0; pass < 2; ++pass) {
        std::optional<MovePath> step;
        occupied.forEach([&](int ball) {
            for (int d = 0; d < model::kDirectionCount && !step; ++d) {
                const int next = model::neighbour(ball, d);
                if (next < 0 || !present.test(next) || occupied.test(next)) continue;
                if (pass == 0) {
                    model::CellSet after = occupied;
                    after.reset(ball);
                    after.set(next);
                    if (!model::isSafeSquare(present, after, next)) continue;
                }
                step = MovePath{cellBoard(next, 0), cellBoard(ball, boardIndex_.colorAt(ball))};
            }
        });
        if (step) return step;
    }
    return std::nullopt;
}
