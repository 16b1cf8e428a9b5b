/*
 * A size-class slab allocator. A request is rounded up to a multiple of kAlignment and served from
 * mmap'd slabs that are aligned to their size. A slab carves blocks from its untouched tail and
 * recycles freed blocks through an intrusive free list. The slabs with room sit on a per-class
 * list. An empty slab becomes its class's single spare, or is unmapped when a spare already
 * exists. Every slab is also on an age list, which the destructor walks. One mutex guards all of
 * this state. ccPooledNew and ccPooledDelete send fitting sizes and alignments to a process-wide
 * pool, except under AddressSanitizer.
 */
#include "engine/core/ccBlockPool.h"

#include <sys/mman.h>

#include <cassert>
#include <new>
#include <utility>

// A slab's header fills its first cache line; its blocks follow.
struct alignas(ccBlockPool::kAlignment) ccBlockPool::Slab {
    // Its place among the class's slabs with room.
    Slab* prev = nullptr;
    Slab* next = nullptr;
    // Its place among all slabs.
    Slab* olderSlab = nullptr;
    Slab* newerSlab = nullptr;
    // Blocks given back, each holding the next one's address.
    void* freeList = nullptr;
    // The offset of the first block never handed out.
    std::uint32_t untouched = sizeof(Slab);
    // Set when the slab is mapped; a spare is reused only by its own class, so this value never
    // changes.
    std::uint32_t blockSize = 0;
    // The number of blocks handed out and not yet returned; at 0 the slab is empty.
    std::uint32_t live = 0;
    // Whether the slab is on withRoom_. It is false for a full slab and for the spare, and
    // deallocate reads it to decide whether to link or unlink.
    bool linked = false;
};

namespace {

// Slabs are mapped straight from the system, aligned to their size: only the
// pages blocks have touched take memory, and the heap is not split around
// them.
void* mapSlab() noexcept {
    constexpr std::size_t span = 2 * ccBlockPool::kSlabBytes;
    // Maps twice the slab size so that a size-aligned window lies inside, then unmaps the slack
    // around it. For example, if kSlabBytes were 0x10000 and mmap returned 0x7000, the slab starts
    // at 0x10000: 0x9000 bytes before it and 0x7000 bytes after it (up to 0x27000) are unmapped.
    // The mask needs kSlabBytes to be a power of two.
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t slab = (start + ccBlockPool::kSlabBytes - 1) & ~(ccBlockPool::kSlabBytes - 1);
    if (slab > start) munmap(mapped, slab - start);
    const std::uintptr_t end = slab + ccBlockPool::kSlabBytes;
    if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
    return reinterpret_cast<void*>(slab);
}

void unmapSlab(void* slab) noexcept {
    munmap(slab, ccBlockPool::kSlabBytes);
}

std::size_t blockSizeFor(std::size_t size) noexcept {
    // A size of kAlignment+1 rounds to 2*kAlignment.
    return (size + ccBlockPool::kAlignment - 1) / ccBlockPool::kAlignment * ccBlockPool::kAlignment;
}

std::size_t classOf(std::size_t blockSize) noexcept {
    // Classes count from 0: a block size of kAlignment is class 0, and 2*kAlignment is class 1.
    return blockSize / ccBlockPool::kAlignment - 1;
}

} // namespace

ccBlockPool::~ccBlockPool() {
    static_assert(sizeof(Slab) == kAlignment, "the header is one cache line");
    // Unmaps every slab, including the spares and any slab whose blocks are still handed out.
    while (newest_) {
        Slab* older = newest_->olderSlab;
        newest_->~Slab();
        unmapSlab(newest_);
        newest_ = older;
    }
}

void ccBlockPool::link(std::size_t sizeClass, Slab* slab) noexcept {
    slab->prev = nullptr;
    // Pushes the slab at the head of the class's room list.
    slab->next = withRoom_[sizeClass];
    if (slab->next) slab->next->prev = slab;
    withRoom_[sizeClass] = slab;
    slab->linked = true;
}

void ccBlockPool::unlink(std::size_t sizeClass, Slab* slab) noexcept {
    if (slab->prev)
        slab->prev->next = slab->next;
    else
        withRoom_[sizeClass] = slab->next;
    if (slab->next) slab->next->prev = slab->prev;
    slab->prev = slab->next = nullptr;
    slab->linked = false;
}

void* ccBlockPool::allocate(std::size_t size) {
    // Sizes of 0 or above kLargestBlock throw bad_alloc.
    if (size == 0 || size > kLargestBlock) throw std::bad_alloc();
    const std::size_t blockSize = blockSizeFor(size);
    const std::size_t c = classOf(blockSize);
    std::lock_guard lock(mutex_);
    Slab* slab = withRoom_[c];
    if (!slab) {
        // The class's spare is used before a new slab is mapped. Its block size already matches,
        // and its tail was reset when it emptied.
        if (empty_[c]) {
            slab = std::exchange(empty_[c], nullptr);
        } else {
            void* memory = mapSlab();
            if (!memory) throw std::bad_alloc();
            // The header sits at the start of the slab, and untouched begins right after it.
            slab = new (memory) Slab;
            slab->blockSize = static_cast<std::uint32_t>(blockSize);
            slab->olderSlab = newest_;
            if (newest_) newest_->newerSlab = slab;
            newest_ = slab;
            ++slabs_;
        }
        link(c, slab);
    }
    void* block;
    // Freed blocks are reused before the untouched tail is cut further.
    if (slab->freeList) {
        block = slab->freeList;
        slab->freeList = *static_cast<void**>(block);
    } else {
        block = reinterpret_cast<char*>(slab) + slab->untouched;
        slab->untouched += static_cast<std::uint32_t>(blockSize);
    }
    ++slab->live;
    ++blocks_;
    // A slab leaves the room list once neither the free list nor the tail can give a whole block;
    // a tail remnant smaller than one block is never used.
    if (!slab->freeList && slab->untouched + blockSize > kSlabBytes) unlink(c, slab);
    return block;
}

void ccBlockPool::deallocate(void* block, std::size_t size) noexcept {
    if (!block) return;
    // Slabs are aligned to their size: the header is found from any block.
    auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(block) & ~(kSlabBytes - 1));
    const std::size_t c = classOf(slab->blockSize);
    // Only debug builds check that size rounds to the slab's block size; otherwise the size goes
    // unused.
    assert(size > 0 && blockSizeFor(size) == slab->blockSize);
    (void)size;
    std::lock_guard lock(mutex_);
    *static_cast<void**>(block) = slab->freeList;
    slab->freeList = block;
    --slab->live;
    --blocks_;
    if (slab->live == 0) {
        // Empty: kept as the class's spare, or given back if it has one.
        if (slab->linked) unlink(c, slab);
        if (!empty_[c]) {
            // The spare starts again from a fresh tail; its old free list is dropped, and its
            // pages stay mapped.
            slab->freeList = nullptr;
            slab->untouched = sizeof(Slab);
            empty_[c] = slab;
        } else {
            // The slab leaves the age list before it is unmapped, so the destructor never reaches
            // it.
            if (slab->olderSlab) slab->olderSlab->newerSlab = slab->newerSlab;
            if (slab->newerSlab)
                slab->newerSlab->olderSlab = slab->olderSlab;
            else
                newest_ = slab->olderSlab;
            slab->~Slab();
            unmapSlab(slab);
            --slabs_;
        }
    } else if (!slab->linked) {
        // A full slab that gets a block back returns to the room list.
        link(c, slab);
    }
}

std::size_t ccBlockPool::slabCount() const {
    std::lock_guard lock(mutex_);
    return slabs_;
}

std::size_t ccBlockPool::blockCount() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}

// ---- the process-wide pool ------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define CC_POOL_OBJECTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CC_POOL_OBJECTS 0
#endif
#endif
#ifndef CC_POOL_OBJECTS
// Pooling is on unless AddressSanitizer is detected; under the sanitizer, objects use the global
// operator new.
#define CC_POOL_OBJECTS 1
#endif

namespace {

// Never destroyed: objects held by statics die after every static pool would.
ccBlockPool& sharedPool() {
    static ccBlockPool* pool = new ccBlockPool();
    return *pool;
}

} // namespace

const ccBlockPool& ccSharedBlockPool() {
    return sharedPool();
}

bool ccPooledNewUsesPool() noexcept {
    return CC_POOL_OBJECTS != 0;
}

namespace {

bool pooled(std::size_t size, std::align_val_t alignment) noexcept {
    // Block addresses are multiples of kAlignment, because slabs are size-aligned and block sizes
    // are multiples of it; larger alignments therefore go to the global allocator.
    return CC_POOL_OBJECTS && size <= ccBlockPool::kLargestBlock &&
           static_cast<std::size_t>(alignment) <= ccBlockPool::kAlignment;
}

} // namespace

void* ccPooledNew(std::size_t size, std::align_val_t alignment) {
    if (pooled(size, alignment)) return sharedPool().allocate(size);
    return ::operator new(size, alignment);
}

void ccPooledDelete(void* object, std::size_t size, std::align_val_t alignment) noexcept {
    // The same test decides the route, so delete must get the size and alignment that new got. The
    // block then returns to the allocator it came from.
    if (pooled(size, alignment))
        sharedPool().deallocate(object, size);
    else
        ::operator delete(object, alignment);
}
