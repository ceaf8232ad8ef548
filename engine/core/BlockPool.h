// BlockPool.h -- process-wide pools of fixed-size blocks for the objects a frame walks: components,
// task states, coroutine frames and life tokens. Each lane (a size, and optionally a key such as a
// component type) hands out blocks from its own slabs in the order they are asked for, so objects
// created together sit together in memory and a walk over them reads one stretch instead of hopping
// between allocator chunks. Slabs are kept for reuse, never freed.
#pragma once

#include <cstddef>
#include <new>

namespace orva::engine {

class BlockPool {
  public:
    // Blocks above this size come from the global allocator.
    static constexpr std::size_t kMaxPooled = 1024;

    // A lane: blocks of `bytes` for objects of one kind (key: any address naming it, e.g. its type).
    struct Lane {
        const void* key;
        std::size_t bytes;
    };

    // Thread-safe. Under AddressSanitizer every call goes to the global allocator, so use after free
    // and leaks of pooled objects are still reported.
    static void* Allocate(std::size_t bytes, const void* key = nullptr);
    // bytes must be the size given to Allocate.
    static void Free(void* p, std::size_t bytes) noexcept;

    // Blocks handed out and not freed, over every lane (tests and benchmarks).
    static std::size_t liveBlocks();

    // For std::allocate_shared.
    template <class T>
    struct Allocator {
        using value_type = T;
        Allocator() = default;
        template <class U>
        Allocator(const Allocator<U>&) noexcept {}
        T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
        void deallocate(T* p, std::size_t n) noexcept { Free(p, n * sizeof(T)); }
        template <class U>
        bool operator==(const Allocator<U>&) const noexcept {
            return true;
        }
    };
};

// Derive from this to allocate a class's objects from the pool. The sized delete receives the dynamic
// type's size through a virtual destructor.
struct Pooled {
    static void* operator new(std::size_t bytes) { return BlockPool::Allocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { BlockPool::Free(p, bytes); }
};

}  // namespace orva::engine
