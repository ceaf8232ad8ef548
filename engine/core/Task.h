// Task.h -- timed work as C++20 coroutines: a Task is started on a component and waits with co_await.
//
//   Task Respawn() {
//       co_await WaitForSeconds(5);        // game time
//       co_await WaitUntil([this] { return ready; });
//       co_await FadeIn();                 // a nested Task runs to its end first
//   }
//   TaskHandle h = StartTask(Respawn());   // runs at once up to its first wait
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/core/BlockPool.h"

namespace orva::engine {

class Component;
class TaskScheduler;
class World;
struct TaskState;

// Identifies a started task; stays valid (and reads as not running) after the task ends.
struct TaskHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const TaskHandle&) const = default;
};

enum class WaitKind : uint8_t {
    None,
    NextFrame,
    Seconds,
    RealSeconds,
    Until,
    While,
    EndOfFrame,
    FixedUpdate
};

class Task {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        TaskState* root = nullptr;             // the started task this frame runs under
        std::coroutine_handle<> continuation;  // the awaiting parent, for nested tasks
        std::exception_ptr error;

        // Frames come from the block pool: a resume then touches frames that sit together.
        static void* operator new(std::size_t bytes) { return BlockPool::Allocate(bytes); }
        static void operator delete(void* p, std::size_t bytes) noexcept { BlockPool::Free(p, bytes); }

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Task() = default;
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Task() { Reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return !h_ || h_.done(); }

    // co_await on a Task runs it as a child of the awaiting task; its exception passes up.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const {
            if (child && child.promise().error) std::rethrow_exception(child.promise().error);
        }
    };
    ChildAwaiter operator co_await() const& noexcept { return {h_}; }
    ChildAwaiter operator co_await() && noexcept { return {h_}; }

  private:
    friend class TaskScheduler;
    explicit Task(Handle h) : h_(h) {}
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// One started task. Fields read at every resume come first, so a resume touches one line of it.
struct TaskState : Pooled {
    std::coroutine_handle<> leaf;  // the innermost suspended frame, resumed next
    int64_t frame = 0;             // frame count when the wait began
    TaskScheduler* scheduler = nullptr;
    WaitKind wait = WaitKind::None;
    // Set while the scheduler resumes the task from the queue of this kind: waiting on that kind again
    // keeps the task's place in the queue instead of filing it anew (None: file it).
    WaitKind inPlaceKind = WaitKind::None;
    bool keptInPlace = false;  // it did so during this resume
    bool running = false, finished = false, stopRequested = false;
    bool queued = false;  // held by one of the scheduler's wait queues (memory kept until it leaves)
    Task root;
    bool (*pred)(void*) = nullptr;
    void* predArg = nullptr;
    double due = 0;
    uint64_t id = 0;
    World* world = nullptr;
    // The owning component while the task runs. Each component links its tasks, so deactivating or
    // destroying it stops exactly those; an owner never outlives the link, so no resume checks it.
    Component* owner = nullptr;
    TaskState* prevOfOwner = nullptr;
    TaskState* nextOfOwner = nullptr;
};

namespace detail {
void SetWait(Task::Handle h, WaitKind kind, double seconds);
void SetPredicateWait(Task::Handle h, WaitKind kind, bool (*pred)(void*), void* arg);
// The common case, inline: a task resumed from a queue waits on that queue again and keeps its place.
inline bool KeepInPlace(Task::Handle h, WaitKind kind) noexcept {
    TaskState* s = h.promise().root;
    if (!s || s->inPlaceKind != kind) return false;
    s->leaf = h;
    s->wait = kind;
    s->keptInPlace = true;
    return true;
}

struct SimpleWait {
    WaitKind kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        if (!KeepInPlace(h, kind)) SetWait(h, kind, seconds);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Resume on the next frame, after Update.
inline detail::SimpleWait NextFrame() {
    return {WaitKind::NextFrame, 0};
}
// Resume once this much game time (scaled) has passed; never on the same frame.
inline detail::SimpleWait WaitForSeconds(float seconds) {
    return {WaitKind::Seconds, seconds};
}
// Same in real time, unaffected by the time scale.
inline detail::SimpleWait WaitForSecondsRealtime(float seconds) {
    return {WaitKind::RealSeconds, seconds};
}
// Resume at the end of this frame (after LateUpdate and sending), before deferred destruction.
inline detail::SimpleWait WaitForEndOfFrame() {
    return {WaitKind::EndOfFrame, 0};
}
// Resume after the next fixed step's FixedUpdate calls.
inline detail::SimpleWait WaitForFixedUpdate() {
    return {WaitKind::FixedUpdate, 0};
}

// Resume on the first later frame where pred() is true (WaitUntil) or false (WaitWhile).
template <class F>
struct WaitUntil {
    F pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) noexcept {
        detail::SetPredicateWait(
            h, WaitKind::Until, [](void* p) { return static_cast<bool>((*static_cast<F*>(p))()); }, &pred);
    }
    void await_resume() const noexcept {}
};
template <class F>
WaitUntil(F) -> WaitUntil<F>;

template <class F>
struct WaitWhile {
    F pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) noexcept {
        detail::SetPredicateWait(
            h, WaitKind::While, [](void* p) { return static_cast<bool>((*static_cast<F*>(p))()); }, &pred);
    }
    void await_resume() const noexcept {}
};
template <class F>
WaitWhile(F) -> WaitWhile<F>;

}  // namespace orva::engine
