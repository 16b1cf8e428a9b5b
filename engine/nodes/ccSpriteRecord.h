#pragma once
// What a batch node needs to rebuild a moving sprite's quad, kept in the
// batch node's own contiguous blocks so that its per-frame walk streams
// through them in order instead of visiting every sprite object: a record
// of 16 bytes that a move writes (four to a cache line), and the sprite's
// shape beside it, which only the walk reads. The sprite keeps both in step
// from its setters; they are a cache: the sprite's own fields stay the
// truth, except for the dirty flags, which live only in the record while the
// sprite is in a batch.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ccTypes.h"

class CCSprite;

struct alignas(16) ccSpriteRecord {
    // The position as the node transform rounds it.
    float x = 0, y = 0;
    // The sprite's atlas index, capped at 32 bits (the atlas never holds more).
    std::uint32_t atlasIndex = 0;
    bool dirty = false;
    bool recursiveDirty = false;
    // The sprite's shape describes it as it is: its quad may be written from
    // the record and the shape alone. Any change but a move clears it, and
    // the sprite rebuilds its quad itself (and its shape) at the next update.
    bool fast = false;
};
static_assert(sizeof(ccSpriteRecord) == 16, "four records to a cache line");

struct alignas(16) ccSpriteShape {
    // The transform's linear part, exactly as the node computes it.
    float a = 1, b = 0, c = 0, d = 1;
    // The corners of the quad in the sprite's own space.
    float left = 0, bottom = 0, right = 0, top = 0;
    // The anchor's move to the origin through the linear part, added to the
    // position in double as the node transform does.
    double offsetX = 0, offsetY = 0;
};
static_assert(sizeof(ccSpriteShape) == 48);

// Writes the four vertex positions of a sprite whose record is `fast`: the
// same arithmetic, in the same order and precision, as the sprite's own
// update through its node transform.
inline void ccSpriteRecordWriteVertices(const ccSpriteRecord& r, const ccSpriteShape& s,
                                        ccV3F_C4B_T2F_Quad& out) noexcept {
    const auto tx = static_cast<float>(static_cast<double>(r.x) + s.offsetX);
    const auto ty = static_cast<float>(static_cast<double>(r.y) + s.offsetY);
    const float x1 = s.left, y1 = s.bottom, x2 = s.right, y2 = s.top;
    out.bl.vertices = {s.a * x1 + s.c * y1 + tx, s.b * x1 + s.d * y1 + ty, 0};
    out.br.vertices = {s.a * x2 + s.c * y1 + tx, s.b * x2 + s.d * y1 + ty, 0};
    out.tl.vertices = {s.a * x1 + s.c * y2 + tx, s.b * x1 + s.d * y2 + ty, 0};
    out.tr.vertices = {s.a * x2 + s.c * y2 + tx, s.b * x2 + s.d * y2 + ty, 0};
}

// Records and shapes in fixed blocks: a record's address never changes while
// it is in use, so a sprite may hold a plain pointer to it. Released slots
// are reused before the pool grows.
class ccSpriteRecordPool {
public:
    static constexpr std::uint32_t kBlock = 1024;

    // A clean record for `sprite`, and its slot.
    ccSpriteRecord* acquire(CCSprite* sprite, std::uint32_t* slot) {
        std::uint32_t s;
        if (!free_.empty()) {
            s = free_.back();
            free_.pop_back();
        } else {
            if (used_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<Block>());
            s = used_++;
        }
        Block& block = *blocks_[s / kBlock];
        block.records[s % kBlock] = ccSpriteRecord{};
        block.sprites[s % kBlock] = sprite;
        *slot = s;
        return &block.records[s % kBlock];
    }

    void release(std::uint32_t slot) {
        Block& block = *blocks_[slot / kBlock];
        block.records[slot % kBlock] = ccSpriteRecord{};
        block.sprites[slot % kBlock] = nullptr;
        free_.push_back(slot);
        // Empty again: the walk starts over from nothing (the blocks stay).
        if (free_.size() == used_) {
            free_.clear();
            used_ = 0;
        }
    }

    ccSpriteShape& shape(std::uint32_t slot) noexcept {
        return blocks_[slot / kBlock]->shapes[slot % kBlock];
    }

    // Calls f(record, shape, sprite) for every slot below the high-water mark, in
    // slot order; released slots come with a null sprite, which is passed by
    // reference so that a walk that does not need it does not read it. `f`
    // may release slots; slots acquired meanwhile may be missed.
    template <class F> void forEachSlot(F&& f) {
        const std::uint32_t used = used_;
        for (std::uint32_t first = 0; first < used; first += kBlock) {
            Block& block = *blocks_[first / kBlock];
            const std::uint32_t n = used - first < kBlock ? used - first : kBlock;
            for (std::uint32_t i = 0; i < n; ++i)
                f(block.records[i], block.shapes[i], block.sprites[i]);
        }
    }

private:
    struct Block {
        ccSpriteRecord records[kBlock];
        ccSpriteShape shapes[kBlock];
        CCSprite* sprites[kBlock] = {};
    };
    std::vector<std::unique_ptr<Block>> blocks_;
    std::uint32_t used_ = 0;
    std::vector<std::uint32_t> free_;
};
