#pragma once
// Memory for objects made and dropped by the thousand (nodes). Blocks come
// in 64-byte size classes carved from 256 KiB slabs, so that objects made one
// after another sit side by side and a loop over them streams through memory
// instead of jumping about the heap; every block starts on a cache line; a
// slab goes back to the system when its last block is freed (one empty slab per
// class is kept, so that making and dropping one object a frame costs no slab).
// Thread-safe.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

class ccBlockPool {
public:
    static constexpr std::size_t kAlignment = 64;
    // Larger objects are not pooled.
    static constexpr std::size_t kLargestBlock = 4096;
    static constexpr std::size_t kSlabBytes = 256 * 1024;

    ccBlockPool() = default;
    ccBlockPool(const ccBlockPool&) = delete;
    ccBlockPool& operator=(const ccBlockPool&) = delete;
    // Frees every slab: blocks still in use die with it.
    ~ccBlockPool();

    // A block of at least `size` bytes (1 to kLargestBlock), 64-byte aligned.
    // Throws std::bad_alloc when the heap is out of memory.
    void* allocate(std::size_t size);
    // Gives back a block from allocate() with the same size.
    void deallocate(void* block, std::size_t size) noexcept;

    std::size_t slabCount() const;
    std::size_t blockCount() const;

private:
    struct Slab;
    static constexpr std::size_t kClasses = kLargestBlock / kAlignment;
    void link(std::size_t sizeClass, Slab* slab) noexcept;
    void unlink(std::size_t sizeClass, Slab* slab) noexcept;

    mutable std::mutex mutex_;
    // Per size class, the slabs with room, most recently given room first.
    Slab* withRoom_[kClasses] = {};
    Slab* empty_[kClasses] = {};
    // Every slab, for the destructor.
    Slab* newest_ = nullptr;
    std::size_t slabs_ = 0;
    std::size_t blocks_ = 0;
};

// For a class's own aligned operator new and delete: objects up to a pool
// block and aligned to at most a cache line from one process-wide pool, the
// rest from the global allocator. Builds with AddressSanitizer take every
// object from the global allocator, so that each is checked on its own (a
// pooled block freed and used again is not caught).
void* ccPooledNew(std::size_t size, std::align_val_t alignment);
void ccPooledDelete(void* object, std::size_t size, std::align_val_t alignment) noexcept;
// Whether ccPooledNew uses the pool (false in AddressSanitizer builds).
bool ccPooledNewUsesPool() noexcept;
// The process-wide pool, for tests and diagnostics.
const ccBlockPool& ccSharedBlockPool();
