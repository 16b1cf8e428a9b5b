// The block pool nodes are allocated from: blocks made in a row sit side by
// side on cache lines, holes and emptied slabs are reused or given back, and
// threads share one pool.

#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/ccBlockPool.h"

namespace {

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

TEST(BlockPool, BlocksMadeInARowSitSideBySideOnCacheLines) {
    struct Case {
        std::size_t size, block;
    } cases[] = {{1, 64}, {64, 64}, {65, 128}, {700, 704}, {4096, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ccBlockPool pool;
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 12; ++i) {
            blocks.push_back(static_cast<unsigned char*>(pool.allocate(c.size)));
            std::memset(blocks.back(), i, c.size);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(address(blocks[i]) % ccBlockPool::kAlignment, 0u);
            if (i > 0) {
                EXPECT_EQ(address(blocks[i]) - address(blocks[i - 1]), c.block);
            }
            // Nothing written into one block reached another or the slab's header.
            EXPECT_EQ(blocks[i][0], i);
            EXPECT_EQ(blocks[i][c.size - 1], i);
        }
        EXPECT_EQ(pool.blockCount(), blocks.size());
        for (unsigned char* b : blocks)
            pool.deallocate(b, c.size);
        EXPECT_EQ(pool.blockCount(), 0u);
    }
}

TEST(BlockPool, HolesAreFilledFirstAndEmptySlabsGoBack) {
    constexpr std::size_t kSize = 704;
    const std::size_t perSlab = (ccBlockPool::kSlabBytes - ccBlockPool::kAlignment) / kSize;
    ccBlockPool pool;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < 3 * perSlab + 1; ++i)
        blocks.push_back(pool.allocate(kSize));
    EXPECT_EQ(pool.slabCount(), 4u);

    // A hole in a full slab is used before anything new.
    void* hole = blocks[perSlab / 2];
    pool.deallocate(hole, kSize);
    EXPECT_EQ(pool.allocate(kSize), hole);
    EXPECT_EQ(pool.slabCount(), 4u);

    // Every slab emptied: one stays as the size's spare, the rest go back;
    // the spare serves the next block, and other sizes have their own slabs.
    for (void* b : blocks)
        pool.deallocate(b, kSize);
    EXPECT_EQ(pool.slabCount(), 1u);
    EXPECT_EQ(pool.blockCount(), 0u);
    void* again = pool.allocate(kSize);
    EXPECT_EQ(pool.slabCount(), 1u);
    void* other = pool.allocate(64);
    EXPECT_EQ(pool.slabCount(), 2u);
    pool.deallocate(other, 64);
    pool.deallocate(again, kSize);
    EXPECT_EQ(pool.slabCount(), 2u);
}

TEST(BlockPool, RefusesWhatItDoesNotPool) {
    ccBlockPool pool;
    EXPECT_THROW(pool.allocate(0), std::bad_alloc);
    EXPECT_THROW(pool.allocate(ccBlockPool::kLargestBlock + 1), std::bad_alloc);
    pool.deallocate(nullptr, 64);
    EXPECT_EQ(pool.slabCount(), 0u);
}

// Each thread keeps a changing set of blocks of random sizes, stamped with
// its own mark; a block handed to two owners at once shows as a wrong mark.
TEST(BlockPool, ThreadsShareOnePool) {
    ccBlockPool pool;
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::vector<int> wrongMarks(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&pool, &wrongMarks, t] {
            std::mt19937 random(static_cast<unsigned>(t + 1));
            struct Held {
                unsigned char* block;
                std::size_t size;
            };
            std::vector<Held> held;
            const auto drop = [&](std::size_t i) {
                const Held h = held[i];
                for (std::size_t k = 0; k < h.size; k += 61)
                    if (h.block[k] != t + 1) ++wrongMarks[t];
                pool.deallocate(h.block, h.size);
                held[i] = held.back();
                held.pop_back();
            };
            for (int step = 0; step < 3000; ++step) {
                if (!held.empty() && random() % 3 == 0) {
                    drop(random() % held.size());
                    continue;
                }
                const std::size_t size = 1 + random() % 1024;
                auto* block = static_cast<unsigned char*>(pool.allocate(size));
                std::memset(block, t + 1, size);
                held.push_back({block, size});
            }
            while (!held.empty())
                drop(held.size() - 1);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrongMarks[t], 0) << "thread " << t;
    EXPECT_EQ(pool.blockCount(), 0u);
}

} // namespace
