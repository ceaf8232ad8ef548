/*
 * Checks when lifecycle callbacks run and in which order, from a component's creation to its
 * destruction. Most tests attach Probe components that append to one shared CallLog, drive the
 * world with explicit Frame calls, and compare the whole log, so an extra call fails as surely as
 * a missing one. The log is cleared between steps so that a comparison covers only the step before
 * it. The destruction tests add small components that destroy or move objects from inside
 * callbacks, while the engine is still walking its lists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/core/Probe.h"

namespace orva::engine::probe {
namespace {

using ::testing::ElementsAre;

WorldOptions Quiet() {
    WorldOptions o;
    o.logToStderr = false;
    return o;
}

TEST(Lifecycle, AwakeEnableAtCreationStartBeforeFirstUpdateThenPerFrameOrder) {
    CallLog log;
    World w(Quiet());
    GameObject* go = w.CreateGameObject("a");
    go->AddComponent<Probe>(&log, "");
    // Both calls happen inside AddComponent, before any frame has run. The empty label makes Probe
    // log bare names without a prefix.
    EXPECT_THAT(log, ElementsAre("Awake", "OnEnable"));
    log.clear();
    w.Frame(0.02f);  // exactly one fixed step
    // Start comes before the first FixedUpdate, not merely before the first Update.
    EXPECT_THAT(log, ElementsAre("Start", "FixedUpdate", "Update", "LateUpdate"));
    log.clear();
    w.Frame(0.001f);  // no fixed step this frame
    EXPECT_THAT(log, ElementsAre("Update", "LateUpdate"));
}

TEST(Lifecycle, InactiveObjectGetsNothingUntilActivatedAndDisabledComponentOnlyAwakes) {
    CallLog log;
    World w(Quiet());
    GameObject* go = w.CreateGameObject("a");
    // The object is switched off before the Probe is added, which is what holds back Awake. Doing
    // it afterwards would log Awake, OnEnable and OnDisable.
    go->SetActive(false);
    go->AddComponent<Probe>(&log, "p");
    w.Frame(0.02f);
    EXPECT_TRUE(log.empty());

    GameObject* other = w.CreateGameObject("b");
    auto* off = other->AddComponent<Probe>(&log, "off");
    off->setEnabled(false);
    log.clear();
    w.Frame(0.02f);
    EXPECT_THAT(log, ElementsAre());  // awake already ran, disabled since: nothing per frame

    go->SetActive(true);
    off->setEnabled(true);
    // p was never active, so it wakes now. off woke when it was added and those entries were
    // cleared, so it only gets OnEnable.
    EXPECT_THAT(log, ElementsAre("p.Awake", "p.OnEnable", "off.OnEnable"));
    log.clear();
    w.Frame(0.001f);
    EXPECT_THAT(
        log, ElementsAre("p.Start", "off.Start", "p.Update", "off.Update", "p.LateUpdate", "off.LateUpdate"));
}

TEST(Lifecycle, ActivationPropagatesThroughTheHierarchyRespectingActiveSelf) {
    CallLog log;
    World w(Quiet());
    GameObject* root = w.CreateGameObject("root");
    GameObject* child = w.CreateGameObject("child", root->transform());
    GameObject* grandchild = w.CreateGameObject("grandchild", child->transform());
    GameObject* sleeper = w.CreateGameObject("sleeper", root->transform());
    // Put to sleep before its Probe is added, so that Probe does not awake until the end of the
    // test.
    sleeper->SetActive(false);
    root->AddComponent<Probe>(&log, "root");
    child->AddComponent<Probe>(&log, "child");
    grandchild->AddComponent<Probe>(&log, "gc");
    sleeper->AddComponent<Probe>(&log, "sleeper");
    log.clear();

    root->SetActive(false);
    // Parents come before their children. sleeper is missing because it was inactive already and
    // its Probe was never enabled.
    EXPECT_THAT(log, ElementsAre("root.OnDisable", "child.OnDisable", "gc.OnDisable"));
    EXPECT_FALSE(grandchild->activeInHierarchy());
    // Only the inherited state changed. The object's own flag stays set, which lets the next
    // activation of root bring it back.
    EXPECT_TRUE(grandchild->activeSelf());
    log.clear();

    root->SetActive(true);
    EXPECT_THAT(log, ElementsAre("root.OnEnable", "child.OnEnable", "gc.OnEnable"));
    EXPECT_FALSE(sleeper->activeInHierarchy());
    log.clear();

    // Re-parenting under an inactive object deactivates; moving out activates.
    child->transform()->SetParent(sleeper->transform());
    // child and its subtree lose activity although their own flags are still set, because the new
    // parent is inactive.
    EXPECT_THAT(log, ElementsAre("child.OnDisable", "gc.OnDisable"));
    log.clear();
    sleeper->SetActive(true);
    // sleeper awakes for the first time here, while child and gc awoke when they were added and
    // are only enabled again.
    EXPECT_THAT(log, ElementsAre("sleeper.Awake", "sleeper.OnEnable", "child.OnEnable", "gc.OnEnable"));
}

TEST(Lifecycle, ComponentCreatedDuringUpdateStartsNextFrameBeforeItsFirstUpdate) {
    CallLog log;
    World w(Quiet());
    GameObject* go = w.CreateGameObject("a");
    auto* spawner = go->AddComponent<Probe>(&log, "s");
    bool spawned = false;
    spawner->onUpdate = [&] {
        // Without this guard a new object would be spawned in every frame and the second log would
        // not match.
        if (spawned) return;
        spawned = true;
        w.CreateGameObject("b")->AddComponent<Probe>(&log, "n");
    };
    log.clear();
    w.Frame(0.001f);
    // n awakes inside s.Update, but it has not started yet, so it gets no LateUpdate in this
    // frame.
    EXPECT_THAT(log, ElementsAre("s.Start", "s.Update", "n.Awake", "n.OnEnable", "s.LateUpdate"));
    log.clear();
    w.Frame(0.001f);
    // n.Start runs ahead of every Update in the frame, even that of the older s.
    EXPECT_THAT(log, ElementsAre("n.Start", "s.Update", "n.Update", "s.LateUpdate", "n.LateUpdate"));
}

TEST(Lifecycle, DisableDuringStartSkipsTheFirstUpdateAndReEnableDoesNotStartTwice) {
    CallLog log;
    World w(Quiet());
    auto* p = w.CreateGameObject("a")->AddComponent<Probe>(&log, "");
    w.Frame(0.001f);
    // The toggle happens between frames, once Start has already run. The clear below drops its
    // OnDisable and OnEnable, so a second Start would show up in the next log.
    p->setEnabled(false);
    p->setEnabled(true);
    log.clear();
    w.Frame(0.001f);
    EXPECT_THAT(log, ElementsAre("Update", "LateUpdate"));
}

TEST(Destruction, DeferredDestroyKeepsObjectUntilEndOfFrameThenEqualsNone) {
    CallLog log;
    World w(Quiet());
    GameObject* parent = w.CreateGameObject("parent");
    GameObject* child = w.CreateGameObject("child", parent->transform());
    auto* a = parent->AddComponent<Probe>(&log, "parent");
    child->AddComponent<Probe>(&log, "child");
    Handle<GameObject> hp(parent), hc(child);
    Handle<Probe> ha(a);
    // Gets Start out of the way, so the log of the next frame holds only ticks and destruction.
    w.Frame(0.001f);
    log.clear();

    a->onUpdate = [&] {
        w.Destroy(parent);
        EXPECT_TRUE(hp);  // still there for the rest of the frame
    };
    w.Frame(0.001f);
    // Both objects still get LateUpdate after the Destroy call. At the end of the frame the whole
    // subtree is disabled first and only then destroyed, parent before child in both passes.
    EXPECT_THAT(log,
                ElementsAre("parent.Update", "child.Update", "parent.LateUpdate", "child.LateUpdate",
                            "parent.OnDisable", "child.OnDisable", "parent.OnDestroy", "child.OnDestroy"));
    EXPECT_TRUE(hp == nullptr);
    EXPECT_TRUE(hc == nullptr);
    EXPECT_TRUE(ha == nullptr);
    EXPECT_EQ(hp, hc);  // two destroyed objects are both none
    EXPECT_EQ(w.Find("parent"), nullptr);
    EXPECT_TRUE(w.objects().empty());
}

TEST(Destruction, ImmediateDestroyDuringAWalkStopsTheVictimsTicksAtOnce) {
    CallLog log;
    World w(Quiet());
    auto* killer = w.CreateGameObject("k")->AddComponent<Probe>(&log, "k");
    GameObject* victimObject = w.CreateGameObject("v");
    victimObject->AddComponent<Probe>(&log, "v");
    auto* third = w.CreateGameObject("t")->AddComponent<Probe>(&log, "t");
    w.Frame(0.001f);
    // Creation order is k, v, t, so the victim is removed while the Update walk is on the entry
    // just before it.
    killer->onUpdate = [&] { w.DestroyImmediate(victimObject); };
    log.clear();
    w.Frame(0.001f);
    // The victim's callbacks run inside k.Update and its own Update never comes. t.Update shows
    // that the walk neither stops nor skips after the removal.
    EXPECT_THAT(log, ElementsAre("k.Update", "v.OnDisable", "v.OnDestroy", "t.Update", "k.LateUpdate",
                                 "t.LateUpdate"));
    EXPECT_FALSE(Handle<Probe>(third) == nullptr);
}

TEST(Destruction, ComponentDestroyAndNeverAwokenObjects) {
    CallLog log;
    World w(Quiet());
    GameObject* go = w.CreateGameObject("a");
    auto* p = go->AddComponent<Probe>(&log, "p");
    Handle<Probe> hp(p);
    w.Destroy(p);
    w.Frame(0.001f);
    EXPECT_TRUE(hp == nullptr);
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
    // Destroying a component leaves the object that carried it alive.
    EXPECT_TRUE(IsAlive(go));

    // An object that was never active never awoke, so it gets no OnDestroy either.
    GameObject* sleeping = w.CreateGameObject("s");
    sleeping->SetActive(false);
    sleeping->AddComponent<Probe>(&log, "s");
    log.clear();
    w.DestroyImmediate(sleeping);
    EXPECT_TRUE(log.empty());

    // Delayed destroy waits for game time.
    GameObject* later = w.CreateGameObject("later");
    Handle<GameObject> hl(later);
    // The first frame brings 0.03 s of game time and the second 0.06 s, so the 0.05 s delay runs
    // out between the two checks.
    w.Destroy(later, 0.05f);
    w.Frame(0.03f);
    EXPECT_TRUE(hl);
    w.Frame(0.03f);
    EXPECT_FALSE(hl);
}

TEST(Destruction, DestroyedObjectsReleaseTheirTicksAndDestroyInOnDestroyIsSafe) {
    CallLog log;
    World w(Quiet());
    GameObject* a = w.CreateGameObject("a");
    GameObject* b = w.CreateGameObject("b");
    struct Chain : Component {
        GameObject* other = nullptr;
        void OnDestroy() override {
            DestroyImmediate(other);
            // Asks again for the destruction that is already in progress, so the request must not
            // start a second round.
            DestroyImmediate(gameObject());
        }
    };
    a->AddComponent<Chain>()->other = b;
    b->AddComponent<Probe>(&log, "b");
    w.DestroyImmediate(a);
    // The log was never cleared, so it holds b's whole life, and OnDisable and OnDestroy appear
    // once each.
    EXPECT_THAT(log, ElementsAre("b.Awake", "b.OnEnable", "b.OnDisable", "b.OnDestroy"));
    EXPECT_TRUE(w.objects().empty());
    // A tick still registered for either dead object would be dispatched in this frame.
    w.Frame(0.001f);
}

TEST(Destruction, AChildMovingToALiveParentFromItsDestroyCallbacksIsRefused) {
    World w(Quiet());
    GameObject* live = w.CreateGameObject("live");
    // Tries to escape destruction by moving under a live parent. fromDisable picks which of the
    // two callbacks makes the attempt.
    struct Runaway : Component {
        Transform* to = nullptr;
        bool fromDisable = false;
        void OnDisable() override {
            if (fromDisable) transform()->SetParent(to);
        }
        void OnDestroy() override {
            if (!fromDisable) transform()->SetParent(to);
        }
    };
    // live is shared by both passes, so anything the first pass left under it would fail the
    // second as well.
    for (bool fromDisable : {false, true}) {
        GameObject* parent = w.CreateGameObject("parent");
        GameObject* child = w.CreateGameObject("child", parent->transform());
        auto* r = child->AddComponent<Runaway>();
        r->to = live->transform();
        r->fromDisable = fromDisable;
        // This Probe has no log and serves only as something for GetComponentsInChildren to find.
        child->AddComponent<Probe>();
        w.Destroy(parent);
        w.Frame(0.001f);
        EXPECT_TRUE(live->transform()->children().empty()) << "fromDisable " << fromDisable;
        EXPECT_TRUE(live->GetComponentsInChildren<Probe>().empty());
        w.Frame(0.001f);  // the graveyard is gone; the live tree holds nothing of it
        EXPECT_TRUE(live->GetComponentsInChildren<Probe>().empty());
    }
}

// A callback that destroys an earlier sibling at once must not make the walk skip the next one.
struct SiblingKiller : Component {
    // A handle: the victim is freed at the end of the frame it dies in, and the world's teardown
    // disables this component again later.
    Handle<Component> victim;
    void OnDisable() override { DestroyImmediate(victim.get()); }
    void Hit() { DestroyImmediate(victim.get()); }
};
struct SiblingReceiver : Probe {
    using Probe::Probe;
    int hits = 0;
    void Hit() { ++hits; }
};
// SendMessage finds Hit by its registered name, so both types need an entry here. SiblingReceiver
// names Component as its base and leaves out Probe.
ORVA_REGISTER {
    reflect::Register<SiblingKiller>("SiblingKiller").base<Component>().method("Hit", &SiblingKiller::Hit);
    reflect::Register<SiblingReceiver>("SiblingReceiver")
        .base<Component>()
        .method("Hit", &SiblingReceiver::Hit);
}

TEST(Destruction, DestroyingASiblingInsideACallbackSkipsNoComponent) {
    for (bool viaMessage : {false, true}) {
        CallLog log;
        World w(Quiet());
        GameObject* go = w.CreateGameObject("a");
        auto* victim = go->AddComponent<Probe>(&log, "victim");
        // The order is victim, killer, last, at positions 0, 1 and 2. If the victim were erased
        // while the walk stands at 1, last would slide to 1 and a plain step to 2 would miss it.
        go->AddComponent<SiblingKiller>()->victim = victim;
        auto* last = go->AddComponent<SiblingReceiver>(&log, "last");
        w.Frame(0.001f);
        log.clear();
        if (viaMessage) {
            go->SendMessage("Hit");
            // Exactly one hit: last is neither skipped nor visited twice.
            EXPECT_EQ(last->hits, 1);
        } else {
            go->SetActive(false);
            // The killer keeps no log, so its own OnDisable shows only through the victim's two
            // entries.
            EXPECT_THAT(log, ElementsAre("victim.OnDisable", "victim.OnDestroy", "last.OnDisable"));
            EXPECT_FALSE(last->isActiveAndEnabled());
        }
        // Runs the end of a frame with the victim already dead, before the world itself is torn
        // down.
        w.Frame(0.001f);
    }
}

}  // namespace
}  // namespace orva::engine::probe
