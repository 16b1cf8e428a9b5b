#include "game/model/ChainSearch.h"

namespace model {

bool isSafeSquare(const CellSet& present, const CellSet& occupied, int cell) {
    if (canCapture(present, occupied, cell)) return false;
    Jump jump;
    for (int d = 0; d < kDirectionCount; ++d) {
        const int x = firstBall(present, occupied, cell, d);
        if (x >= 0 && findJump(present, occupied, x, (d + 3) % kDirectionCount, jump)) return false;
    }
    return true;
}

namespace {

inline std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

inline std::size_t slotFor(std::uint64_t lo, std::uint64_t hi, std::size_t mask) {
    return static_cast<std::size_t>(mix(lo ^ mix(hi))) & mask;
}

// Tables larger than this are freed after their search rather than kept.
constexpr std::size_t kKeptEntries = std::size_t{1} << 19;
constexpr std::size_t kFirstEntries = std::size_t{1} << 10;
// A position whose search looked at fewer others is cheaper to search again
// than to keep.
constexpr std::uint64_t kWorthKeeping = 16;

} // namespace

// An open-addressing table of the positions searched (keys) and their
// answers (values, length | direction << 8), in two arrays so that probing
// reads keys only. An all-zero key is an empty slot: a kept position has at
// least two balls. The slots used are listed, so that emptying the table for
// its next search costs as much as the search filled.
struct ChainSearch::Table {
    struct Key {
        std::uint64_t lo, hi;
    };
    std::vector<Key> keys;
    std::vector<std::uint16_t> values;
    std::vector<std::uint32_t> used;

    void grow() {
        std::vector<Key> oldKeys = std::move(keys);
        std::vector<std::uint16_t> oldValues = std::move(values);
        std::vector<std::uint32_t> oldUsed = std::move(used);
        const std::size_t size = oldKeys.empty() ? kFirstEntries : 2 * oldKeys.size();
        keys.assign(size, Key{0, 0});
        values.assign(size, 0);
        used.clear();
        used.reserve(size);
        for (std::uint32_t i : oldUsed)
            place(oldKeys[i], oldValues[i]);
    }
    void place(const Key& key, std::uint16_t value) {
        const std::size_t mask = keys.size() - 1;
        std::size_t i = slotFor(key.lo, key.hi, mask);
        while (keys[i].lo != 0 || keys[i].hi != 0)
            i = (i + 1) & mask;
        keys[i] = key;
        values[i] = value;
        used.push_back(static_cast<std::uint32_t>(i));
    }
    void clear() {
        for (std::uint32_t i : used)
            keys[i] = Key{0, 0};
        used.clear();
    }
};

std::vector<std::unique_ptr<ChainSearch::Table>>& ChainSearch::pool() {
    thread_local std::vector<std::unique_ptr<Table>> tables;
    return tables;
}

ChainSearch::~ChainSearch() {
    if (!table_) return;
    std::unique_ptr<Table> table(table_);
    if (table->keys.size() <= kKeptEntries && pool().size() < 2) {
        table->clear();
        pool().push_back(std::move(table));
    }
}

std::size_t ChainSearch::positionsSearched() const {
    return table_ ? table_->used.size() : 0;
}

int ChainSearch::longest(CellSet occupied, int mover) {
    occupied.reset(mover);
    return search(occupied, mover);
}

std::vector<int> ChainSearch::chain(CellSet occupied, int mover) {
    occupied.reset(mover);
    const int length = search(occupied, mover);
    std::vector<int> landings(static_cast<std::size_t>(length));
    // At a branching position the direction comes from the table or from a
    // search of the (small) positions after it; elsewhere the one capture is
    // the way.
    for (int k = length - 1; k >= 0; --k) {
        Jump jump{};
        int direction = 0;
        int open = 0;
        for (int d = 0; d < kDirectionCount && open < 2; ++d)
            if (findJump(present_, occupied, mover, d, jump)) direction = d, ++open;
        if (open > 1) direction = bestDirection(occupied, mover);
        findJump(present_, occupied, mover, direction, jump);
        occupied.reset(jump.over);
        mover = jump.landing;
        landings[static_cast<std::size_t>(k)] = mover;
    }
    return landings;
}

int ChainSearch::bestDirection(const CellSet& occupied, int mover) {
    if (const int found = find(occupied.lo, keyHigh(occupied, mover)); found >= 0) return found >> 8;
    int best = 0, direction = -1;
    for (int d = 0; d < kDirectionCount; ++d) {
        Jump jump;
        if (!findJump(present_, occupied, mover, d, jump)) continue;
        CellSet next = occupied;
        next.reset(jump.over);
        const int length = 1 + search(next, jump.landing);
        if (length > best) best = length, direction = d;
    }
    return direction;
}

int ChainSearch::search(const CellSet& occupied, int mover) {
    ++visits_;
    // The captures open from here. Only positions that branch, and whose
    // search is worth keeping, go into the table: a position with one capture
    // is answered by its successor, and one with none at once.
    Jump jumps[kDirectionCount];
    int directions[kDirectionCount];
    int open = 0;
    for (int d = 0; d < kDirectionCount; ++d)
        if (findJump(present_, occupied, mover, d, jumps[open])) directions[open++] = d;
    if (open == 0) return 0;
    if (open == 1) {
        CellSet next = occupied;
        next.reset(jumps[0].over);
        return 1 + search(next, jumps[0].landing);
    }

    const std::uint64_t hi = keyHigh(occupied, mover);
    if (const int found = find(occupied.lo, hi); found >= 0) return found & 0xFF;
    const std::uint64_t visitsBefore = visits_;
    int best = 0, bestSlot = -1;
    for (int j = 0; j < open; ++j) {
        CellSet next = occupied;
        next.reset(jumps[j].over);
        const int length = 1 + search(next, jumps[j].landing);
        if (length > best) best = length, bestSlot = directions[j];
    }
    if (visits_ - visitsBefore >= kWorthKeeping) insert(occupied.lo, hi, best, bestSlot);
    return best;
}

int ChainSearch::find(std::uint64_t lo, std::uint64_t hi) const {
    if (!table_ || table_->keys.empty()) return -1;
    const auto& keys = table_->keys;
    const std::size_t mask = keys.size() - 1;
    for (std::size_t i = slotFor(lo, hi, mask);; i = (i + 1) & mask) {
        const Table::Key& k = keys[i];
        if (k.lo == lo && k.hi == hi) return table_->values[i];
        if (k.lo == 0 && k.hi == 0) return -1;
    }
}

void ChainSearch::insert(std::uint64_t lo, std::uint64_t hi, int length, int direction) {
    if (!table_) {
        if (pool().empty()) {
            table_ = new Table;
        } else {
            table_ = pool().back().release();
            pool().pop_back();
        }
    }
    // Kept at most three quarters full.
    if (4 * (table_->used.size() + 1) > 3 * table_->keys.size()) table_->grow();
    table_->place(Table::Key{lo, hi}, static_cast<std::uint16_t>(length | direction << 8));
}

} // namespace model
