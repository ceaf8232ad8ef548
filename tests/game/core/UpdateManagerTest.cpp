/*
 * Tests the manager that drives component ticks from four arrays, one each for regular, fixed,
 * late and slow ticks. Components enter the arrays when enabled and leave them when disabled or
 * destroyed, and World::Frame sets off the walks. Probe components write "label.Tick" into a
 * shared log, whose order is then compared. A manager must exist before a component is enabled, or
 * that component is not registered. Several tests change the arrays from inside a tick and so fix
 * how a running walk reacts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/game/core/GameProbes.h"

namespace orva::game::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr float kFrame = 1.0f / 60.0f;

// The manager is created by a member initialiser, after the scope, so it is in place before a test
// spawns its first component.
struct Dispatcher : ::testing::Test {
    engine::World w{QuietWorld()};
    engine::World::Scope scope{w};
    vg_UpdateManager* manager = w.CreateGameObject("Manager")->AddComponent<vg_UpdateManager>();
    CallLog log;

    // The manager keeps each count in a field of its own beside the array, so every add and remove
    // has to update both. A count that is too large would send a walk past the end.
    void ExpectExactSize() const {
        EXPECT_EQ(manager->regularUpdateArrayCount, static_cast<int>(manager->regularArray.size()));
        EXPECT_EQ(manager->fixedUpdateArrayCount, static_cast<int>(manager->fixedArray.size()));
        EXPECT_EQ(manager->lateUpdateArrayCount, static_cast<int>(manager->lateArray.size()));
        EXPECT_EQ(manager->slowUpdateArrayCount, static_cast<int>(manager->slowArray.size()));
    }
    static bool Holds(const vg_UpdateManager::Array& a, const vg_GameComponent* c) {
        return vg_UpdateManager::CheckIfArrayContainsItem(a, c);
    }
};

TEST_F(Dispatcher, StoresEachComponentOnlyInTheArraysOfTheTicksItsClassOverrides) {
    auto* all = Spawn<AllTicks>(w, &log, "all");
    auto* update = Spawn<UpdateOnly>(w, &log, "update");
    auto* slow = Spawn<SlowOnly>(w, &log, "slow");
    auto* derived = Spawn<DerivedFromUpdateOnly>(w, &log, "derived");
    auto* none = Spawn<NoTicks>(w, &log, "none");

    struct Row {
        vg_GameComponent* c;
        bool regular, fixed, late, slow;
    };
    // What counts is whether the class has an override at all, its own or inherited: "derived"
    // overrides nothing itself but still belongs in the regular array.
    for (const Row& r : {Row{all, true, true, true, true}, Row{update, true, false, false, false},
                         Row{slow, false, false, false, true}, Row{derived, true, false, false, false},
                         Row{none, false, false, false, false}}) {
        SCOPED_TRACE(r.c->name());
        EXPECT_EQ(Holds(manager->regularArray, r.c), r.regular);
        EXPECT_EQ(Holds(manager->fixedArray, r.c), r.fixed);
        EXPECT_EQ(Holds(manager->lateArray, r.c), r.late);
        EXPECT_EQ(Holds(manager->slowArray, r.c), r.slow);
        // The flag says that registration has run, not that an array holds the component; it is
        // true even for "none", which is in no array.
        EXPECT_TRUE(r.c->isRegister);
    }
    ExpectExactSize();
    // The three are "all", "update" and "derived".
    EXPECT_EQ(manager->regularUpdateArrayCount, 3);
}

TEST_F(Dispatcher, TicksInRegistrationOrderWithTheSlowTickFirstAndFixedAndLateInTheirPhases) {
    Spawn<AllTicks>(w, &log, "a");
    Spawn<UpdateOnly>(w, &log, "b");
    w.Frame(0.02f);  // one fixed step; too early for a slow tick
    EXPECT_THAT(log, ElementsAre("a.Fixed", "a.Update", "b.Update", "a.Late"));
    bool slowSeen = false;
    // Forty frames of 0.02 s make 0.8 s, enough for a slow tick that comes about every half
    // second. Clearing the log each time leaves only the frame in which the slow tick was seen.
    for (int i = 0; i < 40 && !slowSeen; ++i) {
        log.clear();
        w.Frame(0.02f);
        slowSeen = std::find(log.begin(), log.end(), "a.Slow") != log.end();
    }
    ASSERT_TRUE(slowSeen);
    // Rounding in the accumulated time can change how many fixed steps fall into a frame, so they
    // are taken out before the order is compared.
    std::erase(log, "a.Fixed");
    EXPECT_THAT(log, ElementsAre("a.Slow", "a.Update", "b.Update", "a.Late"));
}

TEST_F(Dispatcher, SlowTickRunsAboutEveryThirtiethFrameAtSixtyFramesPerSecond) {
    Spawn<SlowOnly>(w, &log, "s");
    std::vector<int64_t> frames;
    auto* s = w.FindObjectOfType<SlowOnly>();
    s->onTick = [&] { frames.push_back(w.time().frameCount()); };
    // 181 frames at 60 per second are just over three seconds, which leaves room for six ticks
    // half a second apart. The extra frame and the tolerance of one below absorb rounding.
    for (int i = 0; i < 181; ++i) w.Frame(kFrame);
    ASSERT_EQ(frames.size(), 6u);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_NEAR(frames[i] - frames[i - 1], 30, 1);
}

TEST_F(Dispatcher, DisablingAndReEnablingMovesTheComponentToTheEndOfItsArrays) {
    auto* a = Spawn<UpdateOnly>(w, &log, "a");
    Spawn<UpdateOnly>(w, &log, "b");
    // Removal takes effect within this call, and enabling appends the component again, so "a"
    // loses its place and ticks after "b".
    a->setEnabled(false);
    EXPECT_FALSE(a->isRegister);
    EXPECT_FALSE(Holds(manager->regularArray, a));
    ExpectExactSize();
    a->setEnabled(true);
    ExpectExactSize();
    w.Frame(kFrame);
    EXPECT_THAT(log, ElementsAre("b.Update", "a.Update"));
}

TEST_F(Dispatcher, DestructionUnregistersAndAForgottenDestroyedElementIsSkipped) {
    auto* a = Spawn<UpdateOnly>(w, &log, "a");
    auto* f = Spawn<Forgetful>(w, &log, "f");
    Spawn<UpdateOnly>(w, &log, "b");
    // Destroy waits until the end of the frame, unlike DestroyImmediate, so one full frame has to
    // pass before the arrays show the result.
    engine::Destroy(a->gameObject());
    engine::Destroy(f->gameObject());
    w.Frame(kFrame);  // both still alive during this frame's walk
    log.clear();
    // Of three elements only "a" has left. The count is therefore the number of slots to walk, not
    // the number of living components.
    EXPECT_EQ(manager->regularUpdateArrayCount, 2);  // f stayed behind as a destroyed element
    w.Frame(kFrame);
    EXPECT_THAT(log, ElementsAre("b.Update"));
}

TEST_F(Dispatcher, RemovingADestroyedItemDropsDestroyedElementsAndKeepsCountsExact) {
    auto* f = Spawn<Forgetful>(w, &log, "f");
    auto* b = Spawn<UpdateOnly>(w, &log, "b");
    engine::DestroyImmediate(f->gameObject());
    // Null stands for a destroyed item here: the call clears out the slot that "f" left behind and
    // keeps "b", so the count goes from 2 to 1.
    manager->RemoveSpecificItemFromArray(nullptr);
    ExpectExactSize();
    EXPECT_EQ(manager->regularUpdateArrayCount, 1);
    EXPECT_TRUE(Holds(manager->regularArray, b));
}

TEST_F(Dispatcher, AComponentAddedDuringAWalkIsReachedInTheSameWalk) {
    auto* a = Spawn<UpdateOnly>(w, &log, "a");
    bool spawned = false;
    // The new component is appended at index 1 while the walk is at index 0. It is reached only
    // because the walk looks at the current array and count at each step instead of a copy taken
    // at the start.
    a->onTick = [&] {
        if (!spawned) Spawn<UpdateOnly>(w, &log, "late-joiner"), spawned = true;
    };
    w.Frame(kFrame);
    EXPECT_THAT(log, ElementsAre("a.Update", "late-joiner.Update"));
}

TEST_F(Dispatcher, RemovingAnEarlierElementDuringAWalkSkipsTheNextOneForThatWalk) {
    auto* a = Spawn<UpdateOnly>(w, &log, "a");
    auto* b = Spawn<UpdateOnly>(w, &log, "b");
    Spawn<UpdateOnly>(w, &log, "c");
    Spawn<UpdateOnly>(w, &log, "d");
    bool once = true;
    // The walk is at index 1 when "a" goes, and [a, b, c, d] becomes [b, c, d]. The next index, 2,
    // now holds "d", so "c" misses one tick. Code that disables an earlier component from inside a
    // tick has to accept this.
    b->onTick = [&] {
        if (once) a->setEnabled(false), once = false;
    };
    w.Frame(kFrame);
    EXPECT_THAT(log, ElementsAre("a.Update", "b.Update", "d.Update"));  // c skipped this time
    log.clear();
    w.Frame(kFrame);
    EXPECT_THAT(log, ElementsAre("b.Update", "c.Update", "d.Update"));
}

TEST_F(Dispatcher, DisabledComponentsGetNoRegularTickButTheFixedWalkSkipsOnlyDestroyedOnes) {
    Spawn<AllTicks>(w, &log, "a");
    // Stays in the arrays while disabled because its own handler skips the unregistration.
    struct StaysRegistered : AllTicks {
        void OnDisable() override {}
    };
    auto* s = Spawn<StaysRegistered>(w, &log, "s");
    s->setEnabled(false);
    // The flag is cleared by the base handler, which this class does not call, so it stays set
    // while the component is disabled.
    EXPECT_TRUE(s->isRegister);
    w.Frame(0.02f);
    // The regular walk also asks whether a component is enabled, while the fixed and late walks
    // look only for destroyed ones. That is why "s" has Fixed and Late entries here but no Update.
    EXPECT_THAT(log, ElementsAre("a.Fixed", "s.Fixed", "a.Update", "a.Late", "s.Late"));
    // Enabled again without registering anew (it never left): its regular tick comes back.
    s->setEnabled(true);
    log.clear();
    w.Frame(0.02f);
    // Each tick of "s" appears once, so enabling it again did not add a second entry to the
    // arrays.
    EXPECT_THAT(log, ElementsAre("a.Fixed", "s.Fixed", "a.Update", "s.Update", "a.Late", "s.Late"));
}

TEST_F(Dispatcher, AForgottenElementDestroyedDuringAWalkIsSkippedInThatWalk) {
    auto* a = Spawn<UpdateOnly>(w, &log, "a");
    auto* f = Spawn<Forgetful>(w, &log, "f");
    // DestroyImmediate takes effect inside the tick of "a", before the walk reaches "f", so the
    // walk has to check each element just before calling it. The guard keeps a later tick from
    // destroying "f" twice.
    a->onTick = [&] {
        if (engine::IsAlive(f)) engine::DestroyImmediate(f->gameObject());
    };
    w.Frame(kFrame);
    EXPECT_THAT(log, ElementsAre("a.Update"));
    EXPECT_EQ(manager->regularUpdateArrayCount, 2);  // still listed, as a destroyed element
}

TEST(DispatcherWithoutManager, RegistrationIsSkippedUntilTheComponentIsEnabledAgain) {
    engine::World w(QuietWorld());
    engine::World::Scope scope(w);
    CallLog log;
    auto* early = Spawn<UpdateOnly>(w, &log, "early");
    EXPECT_TRUE(early->isRegister);  // set although nothing was registered
    w.Frame(kFrame);
    auto* manager = w.CreateGameObject("Manager")->AddComponent<vg_UpdateManager>();
    w.Frame(kFrame);
    EXPECT_THAT(log, IsEmpty());
    EXPECT_EQ(manager->regularUpdateArrayCount, 0);
    // A new manager does not search for components that already exist. Disabling first clears
    // isRegister, so that enabling then registers the component with the manager that is now
    // there.
    early->setEnabled(false);
    early->setEnabled(true);
    w.Frame(kFrame);
    EXPECT_THAT(log, ElementsAre("early.Update"));
}

TEST(DispatcherLifetime, ADestroyedManagerEmptiesItsArraysAndTheNextLookUpFindsTheNewOne) {
    engine::World w(QuietWorld());
    engine::World::Scope scope(w);
    auto* first = w.CreateGameObject("M1")->AddComponent<vg_UpdateManager>();
    CallLog log;
    Spawn<AllTicks>(w, &log, "a");
    EXPECT_EQ(vg_UpdateManager::instance(), first);
    engine::DestroyImmediate(first->gameObject());
    EXPECT_EQ(first->regularUpdateArrayCount, 0);
    // Emptying the arrays keeps a destroyed manager from holding on to components or ticking them.
    EXPECT_TRUE(first->regularArray.empty() && first->slowArray.empty());
    auto* second = w.CreateGameObject("M2")->AddComponent<vg_UpdateManager>();
    // A remembered instance must not outlive its object: after the destruction the look-up has to
    // search again instead of returning the first manager.
    EXPECT_EQ(vg_UpdateManager::instance(), second);
}

TEST(DispatcherWorlds, EachWorldHasItsOwnManager) {
    engine::World w1(QuietWorld()), w2(QuietWorld());
    CallLog log1, log2;
    // The test opens no scope of its own, so each component has to find the manager of the world
    // it was created in. With one shared manager, both probes would end up in the same arrays.
    w1.CreateGameObject("M")->AddComponent<vg_UpdateManager>();
    w2.CreateGameObject("M")->AddComponent<vg_UpdateManager>();
    Spawn<UpdateOnly>(w1, &log1, "one");
    Spawn<UpdateOnly>(w2, &log2, "two");
    w1.Frame(kFrame);
    w2.Frame(kFrame);
    EXPECT_THAT(log1, ElementsAre("one.Update"));
    EXPECT_THAT(log2, ElementsAre("two.Update"));
}

TEST(DispatcherArrays, ExtendAndShrinkReturnNewExactSizeArraysInOrder) {
    engine::World w(QuietWorld());
    engine::World::Scope scope(w);
    auto* m = w.CreateGameObject("M")->AddComponent<vg_UpdateManager>();
    // Components without ticks stay out of the manager's own arrays, so only the local array is
    // under test.
    auto* a = w.CreateGameObject("a")->AddComponent<NoTicks>();
    auto* b = w.CreateGameObject("b")->AddComponent<NoTicks>();
    // The helpers return the new array instead of changing the one passed in, so the result has to
    // be assigned back.
    vg_UpdateManager::Array arr = m->ExtendAndAddItemToArray({}, a);
    arr = m->ExtendAndAddItemToArray(arr, b);
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0].get(), a);
    EXPECT_EQ(arr[1].get(), b);
    arr = vg_UpdateManager::ShrinkAndRemoveItemToArray(arr, a);
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr[0].get(), b);
    EXPECT_FALSE(vg_UpdateManager::CheckIfArrayContainsItem(arr, a));
}

}  // namespace
}  // namespace orva::game::testing
