/*
 * Drives whole worlds through Frame and checks what can be observed afterwards: call order, clock
 * values, random draws, lookups, captured log lines and scene membership. Call order comes from
 * one string log that Probe components and registered systems both append to, while other tests
 * use counters or lists captured by reference. Each test builds its own World or worlds, so seeds,
 * statics and clocks start afresh.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "tests/engine/core/Probe.h"

namespace orva::engine::probe {
namespace {

using ::testing::ElementsAre;

// The fixed default seed keeps random sequences repeatable between runs; the test that compares
// sequences passes its own.
WorldOptions Opts(uint64_t seed = 1) {
    WorldOptions o;
    o.logToStderr = false;
    o.seed = seed;
    return o;
}

TEST(WorldFrame, SystemsRunInPhaseOrderAroundTheComponentCalls) {
    CallLog log;
    World w(Opts());
    w.CreateGameObject("a")->AddComponent<Probe>(&log, "");
    // The phases are registered out of order, Render first, so the expected sequence can only come
    // from the phase values and not from the order of registration.
    const std::pair<Phase, const char*> phases[] = {
        {Phase::Render, "render"},  {Phase::FrameStart, "start"},    {Phase::NetworkReceive, "recv"},
        {Phase::Input, "input"},    {Phase::PhysicsStep, "physics"}, {Phase::PhysicsContacts, "contacts"},
        {Phase::Tasks, "tasks"},    {Phase::NetworkSend, "send"},    {Phase::EndOfFrame, "eof"},
        {Phase::Update, "update+"}, {Phase::LateUpdate, "late+"},    {Phase::FixedUpdate, "fixed+"}};
    for (auto& [phase, label] : phases) {
        // The label is captured by value because the system runs long after this loop iteration's
        // string is gone.
        std::string l = label;
        w.AddSystem(phase, [&log, l](World&) { log.push_back(l); });
    }
    // The order of -1 puts this system ahead of the components' own Update, while systems added
    // with the default order run after it. That is why "update-" and "update+" end up on either
    // side of "Update".
    w.AddSystem(
        Phase::Update, [&log](World&) { log.push_back("update-"); }, -1);
    // Drops anything logged during setup, so the list below covers exactly one frame.
    log.clear();
    // A frame of 0.02 equals one fixed step, so the fixed and physics entries appear once each.
    // Start is held back until this first frame and comes before the first FixedUpdate.
    w.Frame(0.02f);
    EXPECT_THAT(log, ElementsAre("start", "recv", "input", "Start", "FixedUpdate", "fixed+", "physics",
                                 "contacts", "update-", "Update", "update+", "tasks", "LateUpdate", "late+",
                                 "send", "eof", "render"));
}

TEST(WorldFrame, SystemsMayAddAndRemoveSystemsWhileRunning) {
    World w(Opts());
    int selfRemoving = 0, added = 0;
    // The id is declared before the lambda and captured by reference, because AddSystem returns it
    // only after the lambda has been built. By the time the system runs, it holds the real value.
    SystemId id = 0;
    id = w.AddSystem(Phase::Update, [&](World& world) {
        ++selfRemoving;
        world.RemoveSystem(id);
        // Many additions force the list to grow while this system is running.
        for (int i = 0; i < 50; ++i)
            world.AddSystem(
                Phase::Update, [&](World&) { ++added; }, -5);
    });
    w.Frame(0.01f);
    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(added, 0);  // additions join after the phase
    // The 50 additions now run once each, and the system that removed itself is not called again.
    w.Frame(0.01f);
    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(added, 50);
}

TEST(WorldTime, FixedStepAccumulatesScaledTimeAndRealTimeRunsOn) {
    CallLog log;
    World w(Opts());
    w.CreateGameObject("a")->AddComponent<Probe>(&log, "");
    auto fixedSteps = [&] { return std::count(log.begin(), log.end(), "FixedUpdate"); };
    w.Frame(0.05f);  // 2 steps, 0.01 carried
    EXPECT_EQ(fixedSteps(), 2);
    w.Frame(0.01f);  // carried + 0.01 = one more
    EXPECT_EQ(fixedSteps(), 3);
    EXPECT_NEAR(w.time().time(), 0.06f, 1e-6);
    EXPECT_EQ(w.time().frameCount(), 2);

    w.time().setTimeScale(0.5f);
    // 0.04 at half speed is 0.02 of game time. The earlier frames left nothing carried over, so
    // this gives exactly one more fixed step.
    w.Frame(0.04f);
    EXPECT_NEAR(w.time().deltaTime(), 0.02f, 1e-6);
    EXPECT_NEAR(w.time().unscaledDeltaTime(), 0.04f, 1e-6);
    EXPECT_EQ(fixedSteps(), 4);

    w.time().setTimeScale(0);
    w.Frame(1.0f);  // paused: no fixed steps; the long frame is capped for game time only
    EXPECT_EQ(fixedSteps(), 4);
    // Game time stays at 0.05 + 0.01 + 0.02 = 0.08. The unscaled delta is cut to a third of a
    // second, but the real-time clock counts the full frame: 0.05 + 0.01 + 0.04 + 1 = 1.1.
    EXPECT_NEAR(w.time().time(), 0.08f, 1e-6);
    EXPECT_NEAR(w.time().unscaledDeltaTime(), 1.0f / 3.0f, 1e-6);
    EXPECT_NEAR(w.time().realtimeSinceStartup(), 1.1, 1e-6);
}

TEST(WorldTime, ALongFrameAtAHighTimeScaleIsCappedAfterScaling) {
    CallLog log;
    World w(Opts());
    w.CreateGameObject("a")->AddComponent<Probe>(&log, "");
    // With a cap applied only before scaling, a third of a second would become over 33 seconds of
    // game time, and more than 1600 fixed steps in a single frame.
    w.time().setTimeScale(100);
    w.Frame(1.0f);
    const float cap = w.time().maximumDeltaTime();
    EXPECT_LE(w.time().deltaTime(), cap + 1e-6f);
    // The extra 1 leaves room for a step gained through rounding.
    EXPECT_LE(std::count(log.begin(), log.end(), "FixedUpdate"), static_cast<long>(cap / 0.02f) + 1);
    log.clear();
    w.Frame(0.001f);  // a short frame at the same scale is not capped
    EXPECT_NEAR(w.time().deltaTime(), 0.1f, 1e-6);
}

TEST(WorldTime, DeltaInsideFixedStepIsTheFixedStep) {
    World w(Opts());
    float seen = -1;
    w.AddSystem(Phase::PhysicsStep, [&](World& world) { seen = world.time().deltaTime(); });
    // 0.033 holds one fixed step of 0.02. The delta reads 0.02 while that step runs and is back to
    // the frame's own value once the frame ends.
    w.Frame(0.033f);
    EXPECT_FLOAT_EQ(seen, 0.02f);
    EXPECT_NEAR(w.time().deltaTime(), 0.033f, 1e-6);
}

TEST(WorldRandom, SeededSequencesRepeatAndRangesKeepTheirBounds) {
    World a(Opts(42)), b(Opts(42)), c(Opts(43));
    // Differences are gathered over 20 draws because two seeds may agree on a single draw by
    // chance.
    bool differs = false;
    for (int i = 0; i < 20; ++i) {
        int x = a.random().Range(0, 1000);
        EXPECT_EQ(x, b.random().Range(0, 1000));
        differs |= x != c.random().Range(0, 1000);
    }
    EXPECT_TRUE(differs);

    std::set<int> seen;
    // 500 draws over three possible values make it practically certain that each one turns up, and
    // the seed makes the outcome repeatable.
    for (int i = 0; i < 500; ++i) seen.insert(a.random().Range(-1, 2));
    EXPECT_EQ(seen, (std::set<int>{-1, 0, 1}));  // max excluded
    EXPECT_EQ(a.random().Range(5, 5), 5);
    // A reversed range returns its first argument.
    EXPECT_EQ(a.random().Range(7, 3), 7);
    for (int i = 0; i < 500; ++i) {
        float f = a.random().Range(2.0f, 3.0f);
        EXPECT_GE(f, 2.0f);
        EXPECT_LE(f, 3.0f);
    }
    EXPECT_EQ(a.random().Range(1.5f, 1.5f), 1.5f);  // both ends included
}

struct Counter {
    int value = 0;
};

TEST(WorldStatics, EachWorldHasItsOwnAndCurrentFollowsTheRunningWorld) {
    World a(Opts()), b(Opts());
    // Static creates the object on first use and keeps one per type in each world, so the two
    // values do not overwrite each other.
    a.Static<Counter>().value = 1;
    b.Static<Counter>().value = 2;
    std::vector<int> seen;
    // The same lambda serves both worlds and ignores its argument, so the value it reads depends
    // solely on which world is current while it runs.
    auto probe = [&](World&) { seen.push_back(WorldStatic<Counter>::Get().value); };
    a.AddSystem(Phase::Update, probe);
    b.AddSystem(Phase::Update, probe);
    a.Frame(0.01f);
    b.Frame(0.01f);
    // Going back to a shows that the current world is switched for each frame, not just once.
    a.Frame(0.01f);
    EXPECT_THAT(seen, ElementsAre(1, 2, 1));
    {
        // A Scope makes a world current outside of Frame, for as long as the block lasts.
        World::Scope scope(b);
        EXPECT_EQ(World::Current(), &b);
    }
    // FindStatic only looks: a type that was never requested gives null and is not created.
    EXPECT_EQ(b.FindStatic<std::string>(), nullptr);
}

TEST(WorldLog, CaptureSinkSeesLevelsAndFreeFunctionsReachTheCurrentWorld) {
    World w(Opts());
    auto capture = std::make_shared<CaptureSink>();
    w.log().AddSink(capture);
    w.AddSystem(Phase::Update, [](World&) { Log::Warning("Player connected: bob"); });
    w.Frame(0.01f);
    w.log().Error("boom");
    EXPECT_TRUE(capture->Contains("Player connected: bob", LogLevel::Warning));
    // The error is not found under Info, so the level passed to Contains is not treated as a
    // minimum.
    EXPECT_FALSE(capture->Contains("boom", LogLevel::Info));
    EXPECT_EQ(capture->Count(LogLevel::Error), 1u);
}

TEST(WorldLog, AThrowingComponentIsLoggedAndOthersStillTick) {
    CallLog log;  // before the world: its destructor still records OnDisable/OnDestroy here
    World w(Opts());
    auto capture = std::make_shared<CaptureSink>();
    w.log().AddSink(capture);
    auto* bad = w.CreateGameObject("bad")->AddComponent<Probe>(&log, "bad");
    w.CreateGameObject("good")->AddComponent<Probe>(&log, "good");
    // The exception ends only this component's call and turns into an Error entry, so Frame itself
    // returns normally.
    bad->onUpdate = [] { throw std::runtime_error("oops"); };
    w.Frame(0.01f);
    EXPECT_TRUE(capture->Contains("oops", LogLevel::Error));
    EXPECT_NE(std::find(log.begin(), log.end(), "good.Update"), log.end());
}

TEST(WorldLookups, ByTypeNameTagAndPathWithInactiveOnRequest) {
    World w(Opts());
    GameObject* root = w.CreateGameObject("Root");
    GameObject* arm = w.CreateGameObject("Arm", root->transform());
    GameObject* hand = w.CreateGameObject("Hand", arm->transform());
    hand->setTag("Player");
    auto* probe = hand->AddComponent<Probe>();
    // Switching off the middle object makes Hand inactive through its ancestor, without touching
    // Hand's own setting.
    arm->SetActive(false);

    EXPECT_EQ(w.FindObjectOfType<Probe>(), nullptr);
    EXPECT_EQ(w.FindObjectOfType<Probe>(true), probe);
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Probe>(true), probe);
    EXPECT_EQ(w.FindWithTag("Player"), nullptr);
    EXPECT_EQ(w.Find("Root/Arm/Hand"), nullptr);
    EXPECT_EQ(w.Find("Root/Arm/Hand", true), hand);
    // A name without a slash matches at any depth, not just among the roots.
    EXPECT_EQ(w.Find("Arm", true), arm);
    arm->SetActive(true);
    EXPECT_EQ(w.Find("Root/Arm/Hand"), hand);
    EXPECT_EQ(w.Find("Hand"), hand);
    EXPECT_EQ(w.FindWithTag("Player"), hand);
    // The search towards the parents starts at the object itself, so Hand's own Transform is the
    // first match.
    EXPECT_EQ(hand->GetComponentInParent<Transform>(), hand->transform());
    // The path is relative to the transform searched from, so it leaves out "Root".
    EXPECT_EQ(root->transform()->Find("Arm/Hand"), hand->transform());
    EXPECT_EQ(hand->GetComponent("Transform"), hand->transform());
}

TEST(WorldTicks, ComponentsWithoutTicksAreNeverDispatched) {
    World w(Opts());
    // The masks are worked out from the type at compile time, so a wrong one stops the build.
    static_assert(TickMaskOf<Quiet>() == 0);
    static_assert(TickMaskOf<Probe>() == (TickUpdate | TickFixedUpdate | TickLateUpdate));
    w.CreateGameObject("q")->AddComponent<Quiet>();
    w.Frame(0.01f);
    SUCCEED();
}

TEST(WorldScenes, UnloadKeepsSurvivorsAndDestroysTheRest) {
    World w(Opts());
    Scene* first = w.activeScene();
    GameObject* keeper = w.CreateGameObject("keeper");
    GameObject* keeperChild = w.CreateGameObject("child", keeper->transform());
    GameObject* gone = w.CreateGameObject("gone");
    w.DontDestroyOnLoad(keeperChild);  // applies to the root
    // Handles can still be tested after their object is destroyed, which the raw pointer to gone
    // could not.
    Handle<GameObject> hk(keeper), hg(gone);
    // The next scene exists and is active before the first one is unloaded, so the world has an
    // active scene throughout.
    Scene* next = w.CreateScene("Next", 1);
    w.SetActiveScene(next);
    w.UnloadScene(first);
    EXPECT_TRUE(hk);
    EXPECT_FALSE(hg);
    EXPECT_EQ(keeper->scene(), w.dontDestroyOnLoadScene());
    EXPECT_EQ(w.activeScene(), next);
    EXPECT_EQ(w.CreateGameObject("new")->scene(), next);
    // Only next is counted; the scene that holds the survivors is not in this list.
    EXPECT_EQ(w.loadedScenes().size(), 1u);
}

}  // namespace
}  // namespace orva::engine::probe
