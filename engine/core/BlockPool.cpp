// BlockPool.cpp -- lanes of 16-byte-rounded blocks in 64 KB slabs aligned to their size, so a freed
// block finds its lane through the header at the start of its slab.
#include "engine/core/BlockPool.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define ORVA_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVA_POOL_BYPASS 1
#endif
#endif

namespace orva::engine {

namespace {

constexpr std::size_t kGrain = 16;
[[maybe_unused]] constexpr std::size_t kSlabBytes = 64 * 1024;
[[maybe_unused]] constexpr std::size_t kHeaderBytes = 64;  // keeps the first block on its own cache line

struct FreeBlock {
    FreeBlock* next;
};

struct LaneState {
    std::mutex lock;
    std::size_t size = 0;
    FreeBlock* free = nullptr;
    char* bump = nullptr;  // next unused block of the newest slab
    char* end = nullptr;
};

struct SlabHeader {
    LaneState* lane;
};

struct Pools {
    std::mutex lock;  // guards `lanes`; each lane has its own lock for its blocks
    std::map<std::pair<const void*, std::size_t>, LaneState> lanes;
    std::atomic<std::size_t> live{0};
};

// Never destroyed: objects in static storage may free their blocks after main returns.
Pools& pools() {
    static Pools* p = new Pools;
    return *p;
}

[[maybe_unused]] std::size_t Rounded(std::size_t bytes) {
    return (bytes + kGrain - 1) / kGrain * kGrain;
}

[[maybe_unused]] LaneState& LaneFor(const void* key, std::size_t size) {
    Pools& p = pools();
    std::lock_guard<std::mutex> guard(p.lock);
    LaneState& lane = p.lanes[{key, size}];  // map nodes never move
    lane.size = size;
    return lane;
}

}  // namespace

void* BlockPool::Allocate(std::size_t bytes, const void* key) {
#ifdef ORVA_POOL_BYPASS
    (void)key;
    return ::operator new(bytes);
#else
    if (bytes == 0 || bytes > kMaxPooled) return ::operator new(bytes);
    LaneState& lane = LaneFor(key, Rounded(bytes));
    void* block;
    {
        std::lock_guard<std::mutex> guard(lane.lock);
        if (lane.free) {
            block = lane.free;
            lane.free = lane.free->next;
        } else {
            if (static_cast<std::size_t>(lane.end - lane.bump) < lane.size) {  // null - null is 0
                // Slab memory stays reachable through its blocks' owners or the free list.
                char* slab = static_cast<char*>(::operator new(kSlabBytes, std::align_val_t{kSlabBytes}));
                reinterpret_cast<SlabHeader*>(slab)->lane = &lane;
                lane.bump = slab + kHeaderBytes;
                lane.end = slab + kSlabBytes;
            }
            block = lane.bump;
            lane.bump += lane.size;
        }
    }
    pools().live.fetch_add(1, std::memory_order_relaxed);
    return block;
#endif
}

void BlockPool::Free(void* block, std::size_t bytes) noexcept {
    if (!block) return;
#ifdef ORVA_POOL_BYPASS
    (void)bytes;
    ::operator delete(block);
#else
    if (bytes == 0 || bytes > kMaxPooled) {
        ::operator delete(block);
        return;
    }
    auto* slab = reinterpret_cast<SlabHeader*>(reinterpret_cast<std::uintptr_t>(block) & ~(kSlabBytes - 1));
    LaneState& lane = *slab->lane;
    {
        std::lock_guard<std::mutex> guard(lane.lock);
        auto* f = static_cast<FreeBlock*>(block);
        f->next = lane.free;
        lane.free = f;
    }
    pools().live.fetch_sub(1, std::memory_order_relaxed);
#endif
}

std::size_t BlockPool::liveBlocks() {
    return pools().live.load(std::memory_order_relaxed);
}

}  // namespace orva::engine
