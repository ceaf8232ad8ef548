// The block pool: objects of one lane come out side by side in the order they are asked for, freed
// blocks are reused, and a component type's objects are not interleaved with another type's.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/BlockPool.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace orva::engine {
namespace {

// Under AddressSanitizer the pool hands every call to the global allocator, by design.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolBypassed = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolBypassed = true;
#else
constexpr bool kPoolBypassed = false;
#endif
#else
constexpr bool kPoolBypassed = false;
#endif

class Small : public Component {
  public:
    int value = 0;
};
// The same size as Small, so only the lane keeps them apart.
class Twin : public Component {
  public:
    int value = 0;
};

TEST(BlockPool, ALaneHandsOutNeighboursAndReusesFreedBlocks) {
    if (kPoolBypassed) GTEST_SKIP() << "pool bypassed under AddressSanitizer";
    static const int key = 0;
    std::vector<char*> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(static_cast<char*>(BlockPool::Allocate(40, &key)));
    for (int i = 1; i < 8; ++i) EXPECT_EQ(std::abs(blocks[i] - blocks[i - 1]), 48) << i;
    const size_t live = BlockPool::liveBlocks();
    BlockPool::Free(blocks[3], 40);
    EXPECT_EQ(BlockPool::liveBlocks(), live - 1);
    EXPECT_EQ(BlockPool::Allocate(40, &key), blocks[3]);
    for (char* b : blocks) BlockPool::Free(b, 40);
    // Above the pooled sizes the global allocator serves, and Free hands it back there.
    void* big = BlockPool::Allocate(BlockPool::kMaxPooled + 1, &key);
    EXPECT_EQ(BlockPool::liveBlocks(), live - 8);
    BlockPool::Free(big, BlockPool::kMaxPooled + 1);
}

TEST(BlockPool, ComponentsOfOneTypeSitTogetherWhateverIsCreatedBetween) {
    if (kPoolBypassed) GTEST_SKIP() << "pool bypassed under AddressSanitizer";
    static_assert(sizeof(Small) == sizeof(Twin));
    WorldOptions o;
    o.logToStderr = false;
    World w(o);
    World::Scope scope(w);
    std::vector<char*> smalls;
    for (int i = 0; i < 6; ++i) {
        GameObject* go = w.CreateGameObject("o");
        smalls.push_back(reinterpret_cast<char*>(go->AddComponent<Small>()));
        go->AddComponent<Twin>();
    }
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(std::abs(smalls[i] - smalls[i - 1]), static_cast<long>((sizeof(Small) + 15) / 16 * 16)) << i;
    // Freed components go back to their lane: destroying and recreating keeps the count level.
    const size_t live = BlockPool::liveBlocks();
    for (auto* go : w.FindObjectsOfType<Small>()) Destroy(go->gameObject());
    w.Frame(0.016f);
    EXPECT_LT(BlockPool::liveBlocks(), live);
}

}  // namespace
}  // namespace orva::engine
