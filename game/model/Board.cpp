/*
 * Converts between cell keys and table indices, sorts cells into hole regions, and reads
 * BoardIndex cells back as Board values. Parsing accepts only the exact digits cellKey writes, so
 * a key that comes from cellKey for a board cell maps back to that cell's index.
 */
#include "game/model/Board.h"

#include <algorithm>
#include <charconv>

namespace model {

namespace {

// One coordinate as "%i" prints it for 1..17: no sign, no leading zero.
bool readCoordinate(std::string_view& text, int& value) {
    if (text.empty() || text[0] < '1' || text[0] > '9') return false;
    // At most two digits are read, so "9-9-9" stops at the dash and "17-5-13" reads 17; a third
    // digit is left over for the caller's dash check, which then rejects the key.
    auto [end, ec] = std::from_chars(text.data(), text.data() + std::min<size_t>(text.size(), 2), value);
    if (ec != std::errc()) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

} // namespace

int cellIndexForKey(std::string_view key) {
    int x = 0, y = 0, z = 0;
    if (!readCoordinate(key, x) || key.empty() || key[0] != '-') return -1;
    key.remove_prefix(1);
    if (!readCoordinate(key, y) || key.empty() || key[0] != '-') return -1;
    key.remove_prefix(1);
    if (!readCoordinate(key, z) || !key.empty()) return -1;
    return cellIndex(x, y, z);
}

std::string cellKey(int x, int y, int z) {
    char buf[40];
    char* p = buf;
    for (int v : {x, y, z}) {
        if (p != buf) *p++ = '-';
        p = std::to_chars(p, buf + sizeof buf, v).ptr;
    }
    return std::string(buf, p);
}

} // namespace model

int HoleRegion(int x, int y, int z) {
    if (x < 5) return 1;
    if (x > 13) return 2;
    if (y < 5) return 3;
    if (y > 13) return 4;
    if (z < 5) return 5;
    if (z > 13) return 6;
    // The centre is tested only after every outer test has failed, so this check only separates
    // 9-9-9 from the ring around it.
    if (x == 9 && y == 9 && z == 9) return 8;
    return 7;
}

std::optional<Board> BoardIndex::objectForKey(const CellKey& key) const {
    int index = model::cellIndexForKey(key);
    if (index < 0) return std::nullopt;
    return cellAt(index);
}

std::optional<Board> BoardIndex::cellAt(int index) const {
    if (!hasCell(index)) return std::nullopt;
    const model::Cube& c = model::cellAt(index);
    return Board(c.x, c.y, c.z, colors_[index]);
}

std::vector<Board> BoardIndex::allCells() const {
    std::vector<Board> out;
    out.reserve(count());
    present_.forEach([&](int i) { out.push_back(*cellAt(i)); });
    return out;
}
