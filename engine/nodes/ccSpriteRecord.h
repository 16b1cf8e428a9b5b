#pragma once
// What a batch node needs to rebuild a moving sprite's quad, one cache line
// per sprite, kept in the batch node's own contiguous blocks so that its
// per-frame walk streams through them in order instead of visiting every
// sprite object. The sprite keeps its record in step from its setters; the
// record is a cache: the sprite's own fields stay the truth, except for the
// dirty flags, which live only here while the sprite is in a batch.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ccTypes.h"

class CCSprite;

struct alignas(64) ccSpriteRecord {
    // The position as the node transform rounds it.
    float x = 0, y = 0;
    // The sprite's atlas index, capped at 32 bits (the atlas never holds more).
    std::uint32_t atlasIndex = 0;
    bool dirty = false;
    bool recursiveDirty = false;
    // The fields below describe the sprite as it is: its quad may be written
    // from this record alone. Any change but a move clears it, and the sprite
    // rebuilds its quad itself (and this record) at the next update.
    bool fast = false;
    bool live = false;
    // The transform's linear part, exactly as the node computes it.
    float a = 1, b = 0, c = 0, d = 1;
    // The corners of the quad in the sprite's own space.
    float left = 0, bottom = 0, right = 0, top = 0;
    // The anchor's move to the origin through the linear part, added to the
    // position in double as the node transform does.
    double offsetX = 0, offsetY = 0;
};
static_assert(sizeof(ccSpriteRecord) == 64, "one cache line per sprite");

// Writes the four vertex positions of a record that is `fast`: the same
// arithmetic, in the same order and precision, as the sprite's own update
// through its node transform.
inline void ccSpriteRecordWriteVertices(const ccSpriteRecord& r, ccV3F_C4B_T2F_Quad& out) noexcept {
    const auto tx = static_cast<float>(static_cast<double>(r.x) + r.offsetX);
    const auto ty = static_cast<float>(static_cast<double>(r.y) + r.offsetY);
    const float x1 = r.left, y1 = r.bottom, x2 = r.right, y2 = r.top;
    out.bl.vertices = {r.a * x1 + r.c * y1 + tx, r.b * x1 + r.d * y1 + ty, 0};
    out.br.vertices = {r.a * x2 + r.c * y1 + tx, r.b * x2 + r.d * y1 + ty, 0};
    out.tl.vertices = {r.a * x1 + r.c * y2 + tx, r.b * x1 + r.d * y2 + ty, 0};
    out.tr.vertices = {r.a * x2 + r.c * y2 + tx, r.b * x2 + r.d * y2 + ty, 0};
}

// Records in fixed blocks: a record's address never changes while it is in
// use, so a sprite may hold a plain pointer to it. Released slots are reused
// before the pool grows.
class ccSpriteRecordPool {
public:
    static constexpr std::uint32_t kBlock = 1024;

    // A clean, live record for `sprite`, and its slot.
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
        block.records[s % kBlock].live = true;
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

    // Calls f(record, sprite) for every slot below the high-water mark, in
    // slot order; released slots come with a null sprite. `f` may release
    // slots; slots acquired meanwhile may be missed.
    template <class F> void forEachSlot(F&& f) {
        const std::uint32_t used = used_;
        for (std::uint32_t first = 0; first < used; first += kBlock) {
            Block& block = *blocks_[first / kBlock];
            const std::uint32_t n = used - first < kBlock ? used - first : kBlock;
            for (std::uint32_t i = 0; i < n; ++i)
                f(block.records[i], block.sprites[i]);
        }
    }

private:
    struct Block {
        ccSpriteRecord records[kBlock];
        CCSprite* sprites[kBlock] = {};
    };
    std::vector<std::unique_ptr<Block>> blocks_;
    std::uint32_t used_ = 0;
    std::vector<std::uint32_t> free_;
};
