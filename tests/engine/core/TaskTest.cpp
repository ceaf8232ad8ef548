/*
 * Checks coroutine tasks owned by a component: when each kind of wait resumes, what stops a task,
 * and how methods are called by name. The TaskTest fixture builds a world with one Runner whose
 * coroutines write to a log, and the tests step that world with fixed frame times, so resumption
 * can be counted in frames. Runner also logs LateUpdate, which marks where in the frame a task
 * resumed. Guard and OnExit sit inside coroutine frames and reveal when those are destroyed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/core/Probe.h"

namespace orva::engine::probe {
namespace {

using ::testing::ElementsAre;

WorldOptions Opts() {
    WorldOptions o;
    o.logToStderr = false;
    // Two of the fixture's default 0.05 s frames make one fixed step.
    o.fixedDeltaSeconds = 0.1f;
    return o;
}

// Counts live instances so a test can see that stopping a task destroys its frame's locals.
struct Guard {
    // Shared by all tests in the program, so a test that leaked a task frame would upset the
    // counts of later ones.
    static inline int alive = 0;
    Guard() { ++alive; }
    ~Guard() { --alive; }
};

// Runs its action when a task's frame is destroyed (the task ended or was stopped).
struct OnExit {
    std::function<void()> action;
    ~OnExit() {
        if (action) action();
    }
};

class Runner : public Component {
  public:
    // Must be set before the first frame or task, because LateUpdate and most of the coroutines
    // use it without a null check.
    CallLog* log = nullptr;
    bool flag = false;
    int pings = 0;
    int total = 0;
    std::string lastWord;

    void Ping() { ++pings; }
    void Add(int n) { total += n; }
    void Say(std::string w, float) { lastWord = std::move(w); }
    void LateUpdate() override { log->push_back("LateUpdate"); }

    Task Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Logged before the wait, so frame0 appears as soon as the task is started and "frames
            // done" comes after n resumptions.
            log->push_back("frame" + std::to_string(i));
            co_await NextFrame();
        }
        log->push_back("frames done");
    }
    Task Seconds(float s, bool real) {
        // Lives in the coroutine frame across the wait, so it is released when the task ends or is
        // stopped halfway.
        Guard g;
        if (real) {
            co_await WaitForSecondsRealtime(s);
        } else {
            co_await WaitForSeconds(s);
        }
        log->push_back("waited at " + std::to_string(world().time().frameCount()));
    }
    Task UntilFlag() {
        co_await WaitUntil{[this] { return flag; }};
        log->push_back("until");
        co_await WaitWhile{[this] { return flag; }};
        log->push_back("while");
    }
    Task EndOfFrame() {
        co_await WaitForEndOfFrame();
        log->push_back("eof");
        co_await WaitForEndOfFrame();
        log->push_back("eof2");
    }
    Task Fixed() {
        co_await WaitForFixedUpdate();
        // The flag is a bool and to_string prints it as a number, so "fixed 1" means the task
        // resumed inside a fixed step.
        log->push_back("fixed " + std::to_string(world().time().inFixedTimeStep()));
    }
    Task Child(bool fail) {
        co_await NextFrame();
        co_await NextFrame();
        // Thrown after two waits, so the exception starts in a later frame and not in the call
        // that created the task.
        if (fail) throw std::runtime_error("child broke");
        log->push_back("child done");
    }
    int counted = 0;
    Task Counting() {
        for (;;) {
            ++counted;
            co_await NextFrame();
        }
    }
    // Logs its name once per frame until stopped; onTick runs after the log line.
    Task Named(std::string name, std::function<void()> onTick = {}, std::function<void()> atExit = {}) {
        // The loop below never ends by itself, so atExit runs only when the frame is destroyed
        // from outside. The parameters are taken by value because the coroutine outlives the
        // caller's arguments.
        OnExit exit{std::move(atExit)};
        for (;;) {
            log->push_back(name);
            if (onTick) onTick();
            co_await NextFrame();
        }
    }
    Task StopAllThenRestart() {
        // The calling task belongs to the same owner, so it stops itself while it is still
        // running. Execution goes on to the next line, and the task started there must not be
        // lost.
        StopAllTasks();
        StartTask(Counting());
        co_await NextFrame();
    }
    Task Parent(bool fail) {
        log->push_back("parent start");
        try {
            // An exception from the child is rethrown at this await, which is why an ordinary try
            // block can catch it.
            co_await Child(fail);
        } catch (const std::exception& e) {
            log->push_back(std::string("caught ") + e.what());
        }
        log->push_back("parent done");
    }
};

// Invoke, SendMessage and StartTask by name look methods up here. Frames returns a Task, while
// Ping, Add and Say are plain calls.
ORVA_REGISTER {
    reflect::Register<Runner>("Runner")
        .base<Component>()
        .method("Frames", &Runner::Frames)
        .method("Ping", &Runner::Ping)
        .method("Add", &Runner::Add)
        .method("Say", &Runner::Say);
}

// Members are built in declaration order and destroyed in reverse: go needs w, r needs go and log,
// and log outlives the world whose components point to it.
struct TaskTest : ::testing::Test {
    CallLog log;
    World w{Opts()};
    GameObject* go = w.CreateGameObject("runner");
    Runner* r = [this] {
        auto* c = go->AddComponent<Runner>();
        c->log = &log;
        return c;
    }();
    void Frames(int n, float dt = 0.05f) {
        for (int i = 0; i < n; ++i) w.Frame(dt);
    }
    std::vector<std::string> Without(const char* noise) {
        std::vector<std::string> out;
        for (auto& l : log) {
            if (l != noise) out.push_back(l);
        }
        return out;
    }
};

TEST_F(TaskTest, NextFrameRunsAtOnceThenOncePerFrameAfterUpdate) {
    TaskHandle h = r->StartTask(r->Frames(2));
    EXPECT_THAT(log, ElementsAre("frame0"));  // ran synchronously to its first wait
    EXPECT_TRUE(r->IsTaskRunning(h));
    Frames(2);
    // Each resumption is logged ahead of that frame's LateUpdate, and the second one runs the task
    // to its end.
    EXPECT_THAT(log, ElementsAre("frame0", "frame1", "LateUpdate", "frames done", "LateUpdate"));
    EXPECT_FALSE(r->IsTaskRunning(h));
}

TEST_F(TaskTest, SecondsFollowGameTimeAndRealSecondsIgnoreTheScale) {
    w.time().setTimeScale(0.5f);
    r->StartTask(r->Seconds(0.1f, false));  // 0.1 s of game time = 4 frames of 0.05 s at half speed
    r->StartTask(r->Seconds(0.1f, true));   // 2 frames
    Frames(5);
    // The real-time wait was started second but finishes first, because it counts the unscaled
    // 0.05 s of each frame.
    EXPECT_THAT(Without("LateUpdate"), ElementsAre("waited at 2", "waited at 4"));
    EXPECT_EQ(Guard::alive, 0);
    log.clear();
    r->StartTask(r->Seconds(0, false));  // zero still waits for the next frame
    EXPECT_TRUE(log.empty());
    Frames(1);
    // Five frames have passed already, so the next one is number 6.
    EXPECT_THAT(Without("LateUpdate"), ElementsAre("waited at 6"));
}

TEST_F(TaskTest, WaitUntilAndWhileCheckEachFrame) {
    r->StartTask(r->UntilFlag());
    Frames(3);
    EXPECT_TRUE(Without("LateUpdate").empty());
    r->flag = true;
    Frames(2);
    // The first frame passes WaitUntil. The second leaves the task in WaitWhile, since the flag is
    // still true.
    EXPECT_THAT(Without("LateUpdate"), ElementsAre("until"));
    r->flag = false;
    Frames(1);
    EXPECT_THAT(Without("LateUpdate"), ElementsAre("until", "while"));
}

TEST_F(TaskTest, EndOfFrameComesAfterLateUpdateAndBeforeDeferredDestruction) {
    GameObject* doomed = w.CreateGameObject("doomed");
    Handle<GameObject> hd(doomed);
    // Reads the handle in the same phase, so the log shows whether the object has been removed by
    // then.
    w.AddSystem(Phase::EndOfFrame, [&](World&) { log.push_back(hd ? "alive at eof" : "gone at eof"); });
    w.Destroy(doomed);
    r->StartTask(r->EndOfFrame());
    Frames(2);
    // In the first frame the task and the system both run before the destruction. In the second
    // the handle is already empty.
    EXPECT_THAT(log, ElementsAre("LateUpdate", "eof", "alive at eof", "LateUpdate", "eof2", "gone at eof"));
}

TEST_F(TaskTest, FixedUpdateWaitResumesInsideTheNextFixedStep) {
    r->StartTask(r->Fixed());
    // Only half a fixed step has built up, so no fixed step runs and the task keeps waiting.
    w.Frame(0.05f);
    EXPECT_TRUE(Without("LateUpdate").empty());
    w.Frame(0.05f);  // accumulates one 0.1 s step
    EXPECT_THAT(Without("LateUpdate"), ElementsAre("fixed 1"));
}

TEST_F(TaskTest, NestedTaskRunsToItsEndAndItsExceptionReachesTheParent) {
    r->StartTask(r->Parent(false));
    Frames(3);
    EXPECT_THAT(Without("LateUpdate"), ElementsAre("parent start", "child done", "parent done"));
    log.clear();
    r->StartTask(r->Parent(true));
    Frames(3);
    // "child done" is missing because the throw comes before it, yet the parent goes on after its
    // catch.
    EXPECT_THAT(Without("LateUpdate"), ElementsAre("parent start", "caught child broke", "parent done"));
}

TEST_F(TaskTest, StopRules) {
    // By handle, and stop-all; a stopped task's locals are destroyed at once.
    TaskHandle a = r->StartTask(r->Seconds(10, false));
    TaskHandle b = r->StartTask(r->Seconds(10, true));
    // Both tasks have already run up to their first wait, so each frame holds a live Guard.
    EXPECT_EQ(Guard::alive, 2);
    r->StopTask(a);
    EXPECT_EQ(Guard::alive, 1);
    EXPECT_FALSE(r->IsTaskRunning(a));
    EXPECT_TRUE(r->IsTaskRunning(b));
    r->StopAllTasks();
    EXPECT_EQ(Guard::alive, 0);

    // Disabling the component keeps its tasks; deactivating the object stops them for good.
    TaskHandle c = r->StartTask(r->Frames(100));
    r->setEnabled(false);
    EXPECT_TRUE(r->IsTaskRunning(c));
    r->setEnabled(true);
    go->SetActive(false);
    EXPECT_FALSE(r->IsTaskRunning(c));
    go->SetActive(true);
    // Activating the object again does not revive a task that its deactivation stopped.
    EXPECT_FALSE(r->IsTaskRunning(c));

    // Deactivating a parent counts too, and an inactive owner refuses new tasks.
    GameObject* parent = w.CreateGameObject("parent");
    go->transform()->SetParent(parent->transform());
    TaskHandle d = r->StartTask(r->Frames(100));
    parent->SetActive(false);
    EXPECT_FALSE(r->IsTaskRunning(d));
    // The refused start returns an empty handle, which tests as false.
    EXPECT_FALSE(r->StartTask(r->Frames(1)));
    parent->SetActive(true);

    // Destroying the owner stops its tasks.
    TaskHandle e = r->StartTask(r->Seconds(10, false));
    w.Destroy(go);
    Frames(1);
    // Asks the world's scheduler, because r was destroyed together with its object.
    EXPECT_FALSE(w.tasks().IsRunning(e));
    EXPECT_EQ(Guard::alive, 0);
    EXPECT_EQ(w.tasks().runningCount(), 0u);
}

TEST_F(TaskTest, ATaskStartedAfterStopAllFromInsideATaskEndsWithItsObject) {
    r->StartTask(r->StopAllThenRestart());
    // Counting runs to its first wait inside StartTask, so the count is 1 before any frame.
    EXPECT_EQ(r->counted, 1);
    Frames(1);
    EXPECT_EQ(r->counted, 2);
    // Only Counting is left, and it must still be tied to its owner for the deactivation below to
    // end it.
    EXPECT_EQ(w.tasks().runningCount(), 1u);
    go->SetActive(false);
    EXPECT_EQ(w.tasks().runningCount(), 0u);
    Frames(3);
    // Three more frames without a tick prove that the task is gone and not merely uncounted.
    EXPECT_EQ(r->counted, 2);
}

TEST_F(TaskTest, FrameWaitersKeepTheirOrderAndOneStoppedDuringThePassIsNotResumed) {
    // Declared ahead of the tasks because b's callback captures both by reference, and c gets its
    // handle only after b has started.
    TaskHandle a, c;
    int frame = 0;
    a = r->StartTask(r->Named("a"));
    r->StartTask(r->Named("b", [&] {
        if (frame == 2) r->StopTask(a), r->StopTask(c);  // a already ran this frame, c has not
    }));
    c = r->StartTask(r->Named("c"));
    for (frame = 1; frame <= 3; ++frame) Frames(1);
    // Three entries come from starting, when frame is still 0, and three from frame 1. In frame 2
    // a runs, then b stops a and c before c's turn. Frame 3 has only b.
    EXPECT_THAT(Without("LateUpdate"), ElementsAre("a", "b", "c", "a", "b", "c", "a", "b", "b"));
    EXPECT_EQ(w.tasks().runningCount(), 1u);
}

TEST_F(TaskTest, StopAllEndsTasksWhoseEndingStopsOrStartsOthersOfTheSameOwner) {
    // Started last, so it is the first of the owner's tasks to end; its frame's destructor stops the
    // task next to it and starts a new one, and every task still ends.
    TaskHandle middle;
    r->StartTask(r->Named("first"));
    middle = r->StartTask(r->Named("middle"));
    // The new task is started while StopAllTasks is still going through the owner's tasks, so a
    // pass over a list copied beforehand would leave it running.
    r->StartTask(r->Named("last", {}, [&] {
        r->StopTask(middle);
        r->StartTask(r->Named("started while stopping"));
    }));
    EXPECT_EQ(w.tasks().runningCount(), 3u);
    r->StopAllTasks();
    EXPECT_EQ(w.tasks().runningCount(), 0u);
    log.clear();
    Frames(2);
    EXPECT_THAT(Without("LateUpdate"), ::testing::IsEmpty());
}

TEST_F(TaskTest, InvokeAndInvokeRepeatingByName) {
    r->Invoke("Ping", 0.12f);
    EXPECT_TRUE(r->IsInvoking("Ping"));
    Frames(2);  // t = 0.10
    // Due at 0.12, so the call is made in the first frame at or past that time, the one at 0.15.
    EXPECT_EQ(r->pings, 0);
    Frames(1);  // t = 0.15
    EXPECT_EQ(r->pings, 1);
    EXPECT_FALSE(r->IsInvoking());

    r->InvokeRepeating("Ping", 0, 0.08f);  // due at 0.15, 0.23, 0.31, 0.39
    Frames(4);                             // frames at 0.20, 0.25, 0.30, 0.35
    // One ping was counted before, and three follow: the call due at 0.15 runs at 0.20, 0.23 at
    // 0.25 and 0.31 at 0.35. The frame at 0.30 is too early for the one due at 0.31.
    EXPECT_EQ(r->pings, 4);
    r->CancelInvoke("Ping");
    EXPECT_FALSE(r->IsInvoking("Ping"));
    Frames(4);
    EXPECT_EQ(r->pings, 4);

    // Unknown methods and methods with parameters are refused; a destroyed target is never called.
    auto capture = std::make_shared<CaptureSink>();
    w.log().AddSink(capture);
    r->Invoke("Fly", 0);
    r->Invoke("Add", 0);
    // One error for the unknown name Fly and one for Add, which needs an argument that Invoke
    // cannot supply.
    EXPECT_EQ(capture->Count(LogLevel::Error), 2u);
    r->InvokeRepeating("Ping", 0.1f, 0.1f);
    // The repeating call is still pending here, so the frames that follow would reach a dead
    // component if it were kept.
    w.DestroyImmediate(r);
    Frames(4);
}

TEST_F(TaskTest, TaskMethodsCalledByNameRunAsTasksOfTheComponent) {
    net::Value two[] = {net::Value(2)};
    TaskHandle h = r->StartTask("Frames", two);
    EXPECT_TRUE(r->IsTaskRunning(h));
    // A Task returned by a method called through SendMessage is started on the component, not
    // dropped.
    EXPECT_TRUE(go->SendMessage("Frames", two));  // a second one, started the same way
    EXPECT_EQ(w.tasks().runningCount(), 2u);
    Frames(2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "frames done"), 2);
    // Ping exists but returns no Task, so the handle comes back empty.
    EXPECT_FALSE(r->StartTask("Ping"));  // not a task method
}

TEST_F(TaskTest, SendMessageReachesEveryComponentWithTheMethod) {
    auto* second = go->AddComponent<Runner>();
    second->log = &log;
    net::Value args[] = {net::Value(5)};
    EXPECT_TRUE(go->SendMessage("Add", args));
    EXPECT_EQ(r->total, 5);
    EXPECT_EQ(second->total, 5);
    EXPECT_TRUE(go->SendMessage("Say", std::vector<net::Value>{net::Value("hi"), net::Value(1.0)}));
    EXPECT_EQ(r->lastWord, "hi");

    auto capture = std::make_shared<CaptureSink>();
    w.log().AddSink(capture);
    EXPECT_FALSE(go->SendMessage("Nothing"));
    EXPECT_TRUE(capture->Contains("no receiver", LogLevel::Error));
    // The option only silences the error. The result is still false, and the error count below
    // stays at 1.
    EXPECT_FALSE(go->SendMessage("Nothing", {}, SendMessageOptions::DontRequireReceiver));
    EXPECT_EQ(capture->Count(LogLevel::Error), 1u);
    net::Value five[] = {net::Value("five")};
    // The result says that a receiver was found, not that the call went through. total stays at 5
    // and the mismatch is only logged.
    EXPECT_TRUE(go->SendMessage("Add", five));  // received, but the argument does not fit
    EXPECT_EQ(r->total, 5);
    EXPECT_TRUE(capture->Contains("expected int"));

    GameObject* child = w.CreateGameObject("child", go->transform());
    auto* c = child->AddComponent<Runner>();
    c->log = &log;
    EXPECT_TRUE(go->BroadcastMessage("Ping"));
    EXPECT_EQ(c->pings, 1);
    EXPECT_TRUE(child->SendMessageUpwards("Ping"));
    // r is pinged once by the broadcast from its own object and once by the message climbing up
    // from child.
    EXPECT_EQ(r->pings, 2);
    go->SetActive(false);
    // An inactive object receives no messages, even though its Runner has the method.
    EXPECT_FALSE(go->SendMessage("Ping", {}, SendMessageOptions::DontRequireReceiver));
}

}  // namespace
}  // namespace orva::engine::probe
