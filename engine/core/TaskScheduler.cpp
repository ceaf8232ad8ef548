/*
 * Runs coroutine tasks and delayed method calls for one world. A started task runs until a
 * co_await files its TaskState in the queue for that kind of wait; RunFrame, RunEndOfFrame and
 * RunFixed later resume it through its leaf, the innermost suspended frame. Finish destroys a
 * task's frames, but the TaskState stays while a queue still points at it, and Sweep frees it
 * outside any pass. Resumed tasks and invoked methods can start, stop or queue more work, so the
 * loops go by index and leave new entries for a later pass.
 */
#include "engine/core/TaskScheduler.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/reflect/TypeInfo.h"

namespace orva::engine {

// ---- coroutine plumbing ----

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    // A nested task hands control straight to its awaiting parent, which becomes the leaf again. A
    // root task has no parent: it is marked finished and control returns to Resume, which reads
    // the error and destroys the frame.
    if (p.continuation) {
        if (p.root) p.root->leaf = p.continuation;
        return p.continuation;
    }
    if (p.root) p.root->finished = true;
    return std::noop_coroutine();
}

std::coroutine_handle<> Task::ChildAwaiter::await_suspend(Handle parent) noexcept {
    auto& cp = child.promise();
    // The child must know its root before it runs, because each wait finds the TaskState through
    // the promise. Returning the child's handle then starts it in place of the parent.
    cp.root = parent.promise().root;
    cp.continuation = parent;
    if (cp.root) cp.root->leaf = child;
    return child;
}

namespace detail {

static TaskState* BeginWait(Task::Handle h, WaitKind kind) {
    TaskState* s = h.promise().root;
    if (!s) return nullptr;
    s->leaf = h;
    s->wait = kind;
    // The starting frame lets the passes refuse to resume a wait too early.
    s->frame = s->world->time().frameCount();
    s->pred = nullptr;
    s->predArg = nullptr;
    return s;
}

void SetWait(Task::Handle h, WaitKind kind, double seconds) {
    TaskState* s = BeginWait(h, kind);
    if (!s) return;
    const Time& t = s->world->time();
    // The due time is absolute: a 5 second wait begun at 12.0 is due at 17.0.
    if (kind == WaitKind::Seconds) s->due = t.timeAsDouble() + seconds;
    if (kind == WaitKind::RealSeconds) s->due = t.realtimeSinceStartup() + seconds;
    // Waiting for the end of the frame from inside the end of the frame means the next one.
    if (kind == WaitKind::EndOfFrame && s->world->inEndOfFrame()) s->frame = t.frameCount() + 1;
    s->scheduler->Enqueue(*s);
}

void SetPredicateWait(Task::Handle h, WaitKind kind, bool (*pred)(void*), void* arg) {
    TaskState* s = BeginWait(h, kind);
    if (!s) return;
    s->pred = pred;
    // The argument points at the predicate inside the awaiter, which lives in the suspended
    // coroutine frame, so it holds until that frame resumes or is destroyed.
    s->predArg = arg;
    s->scheduler->Enqueue(*s);
}

}  // namespace detail

// ---- tasks ----

TaskScheduler::~TaskScheduler() {
    // Frames are destroyed while the queues still exist, since destructors in them may call back
    // into the scheduler.
    StopEverything();
}

TaskHandle TaskScheduler::Start(Task task, Component* owner) {
    if (!task.valid() || task.done()) return {};
    if (owner && (owner->destroyed() || !owner->gameObject()->activeInHierarchy())) {
        world_.log().Warning("task not started: object is inactive or destroyed: " + owner->name());
        return {};
    }
    auto state = std::make_unique<TaskState>();
    TaskState& s = *state;
    s.id = nextId_++;
    s.world = &world_;
    s.scheduler = this;
    s.root = std::move(task);
    // Set before the first resume, or the task's first wait would find no state to file.
    s.root.h_.promise().root = &s;
    s.leaf = s.root.h_;
    if (owner) {
        s.owner = owner;
        s.nextOfOwner = owner->firstTask_;
        if (owner->firstTask_) owner->firstTask_->prevOfOwner = &s;
        owner->firstTask_ = &s;
    }
    // Stored before it runs, so the task can already be found and stopped by its handle during its
    // first stretch. The state is on the heap, so s stays valid when tasks_ grows.
    tasks_.push_back(std::move(state));
    World::Scope scope(world_);
    Resume(s);
    // The id is returned even when the task has already ended; IsRunning then gives false.
    return {s.id};
}

void TaskScheduler::Enqueue(TaskState& s) {
    s.queued = true;
    switch (s.wait) {
        case WaitKind::NextFrame:
            nextFrame_.push_back(&s);
            break;
        case WaitKind::Until:
        case WaitKind::While:
            predicates_.push_back(&s);
            break;
        case WaitKind::EndOfFrame:
            endOfFrame_.push_back(&s);
            break;
        case WaitKind::FixedUpdate:
            fixed_.push_back(&s);
            break;
        case WaitKind::Seconds:
            // TimedWait's operator< is reversed, so the standard max-heap keeps the earliest due
            // time in front, with the lower order number first among equal times.
            seconds_.push_back({s.due, waitOrder_++, &s});
            std::push_heap(seconds_.begin(), seconds_.end());
            break;
        case WaitKind::RealSeconds:
            realSeconds_.push_back({s.due, waitOrder_++, &s});
            std::push_heap(realSeconds_.begin(), realSeconds_.end());
            break;
        default:
            s.queued = false;
            break;
    }
}

// The caller holds a World::Scope for this world.
void TaskScheduler::Resume(TaskState& s) {
    // While this is set, Finish only records a stop request, because destroying a frame that is
    // executing is undefined behaviour.
    s.running = true;
    s.wait = WaitKind::None;
    s.leaf.resume();
    s.running = false;
    if (s.finished) {
        // A nested task's exception is rethrown in its parent by ChildAwaiter, so one that nobody
        // caught ends up in the root promise.
        if (auto& e = s.root.h_.promise().error) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                world_.log().Error(std::string("task failed: ") + ex.what());
            } catch (...) {
                world_.log().Error("task failed with an unknown exception");
            }
        }
        Finish(s);
    } else if (s.stopRequested) {
        Finish(s);
    }
}

// Each task leaves its owner's list exactly once, when it is stopped or ends, so a task started after
// a stop-all from inside a running task is still listed and stopped with its owner.
void TaskScheduler::Unlink(TaskState& s) {
    Component* o = s.owner;
    // A cleared owner makes a second call harmless, so Finish and StopAll may both unlink the same
    // task.
    if (!o) return;
    if (s.prevOfOwner) s.prevOfOwner->nextOfOwner = s.nextOfOwner;
    else o->firstTask_ = s.nextOfOwner;
    if (s.nextOfOwner) s.nextOfOwner->prevOfOwner = s.prevOfOwner;
    s.owner = nullptr;
    s.prevOfOwner = s.nextOfOwner = nullptr;
}

void TaskScheduler::Finish(TaskState& s) {
    Unlink(s);
    if (s.running) {  // stopped from inside itself: end once it suspends
        s.stopRequested = true;
        return;
    }
    // An empty root means the task has already ended, so repeated calls neither count it nor
    // destroy it twice.
    if (!s.root.valid()) return;
    // Must come before wait is reset, which would hide that a heap still holds an entry for this
    // task.
    if (s.queued && (s.wait == WaitKind::Seconds || s.wait == WaitKind::RealSeconds)) ++staleTimed_;
    s.finished = true;
    s.wait = WaitKind::None;
    ++finished_;
    // Moving the root out first makes the task read as ended while its frames' destructors run, so
    // a Stop from one of them does not end it again.
    Task dead = std::move(s.root);  // frames (and nested frames) are destroyed here
}

bool TaskScheduler::Stop(TaskHandle handle) {
    for (auto& s : tasks_) {
        if (s->id == handle.id && s->root.valid() && !s->stopRequested) {
            Finish(*s);
            return true;
        }
    }
    return false;
}

void TaskScheduler::StopAll(Component* owner) {
    // Collected first: ending a task destroys its frames, whose destructors may stop tasks (so the links
    // change under the walk) or start new ones for the same owner (stopped in the next round).
    for (int round = 0; round < 8 && owner->firstTask_; ++round) {
        // The scratch vector works as a stack: if the outer call holds 3 entries, a nested StopAll
        // starts at index 3 and cuts back to 3, leaving the outer ones intact.
        const size_t begin = stopping_.size();
        for (TaskState* t = owner->firstTask_; t; t = t->nextOfOwner) stopping_.push_back(t);
        for (size_t i = begin; i < stopping_.size(); ++i) {
            TaskState* t = stopping_[i];
            if (t->root.valid() && !t->stopRequested) Finish(*t);
            else Unlink(*t);
        }
        stopping_.resize(begin);
    }
}

void TaskScheduler::StopEverything() {
    // The size is read on each turn, so tasks started by a dying frame's destructor are ended too.
    for (size_t i = 0; i < tasks_.size(); ++i) Finish(*tasks_[i]);
    invokes_.clear();
}

bool TaskScheduler::IsRunning(TaskHandle handle) const {
    for (auto& s : tasks_) {
        // A task that was stopped from inside itself reads as not running, though its code goes on
        // until it next suspends.
        if (s->id == handle.id) return s->root.valid() && !s->stopRequested;
    }
    return false;
}

size_t TaskScheduler::runningCount() const {
    return std::count_if(tasks_.begin(), tasks_.end(),
                         [](auto& s) { return s->root.valid() && !s->stopRequested; });
}

// Compacts the list while running it: kept is the write position and never passes i. With n = 4,
// two tasks leaving and one added at index 4, kept ends at 2 and erasing [2, 4) leaves three
// entries, the new one last.
template <class Due>
void TaskScheduler::RunList(std::vector<TaskState*>& list, WaitKind kind, int64_t stamp, Due&& due) {
    ++passDepth_;
    const size_t n = list.size();
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        TaskState* s = list[i];  // re-read: a resumed task may grow the list
        // Finish already counted this task, but a sweep since then may have reset the count while
        // the queue still held the state.
        if (!Runnable(*s)) {
            s->queued = false;
            ++finished_;  // its state can go at the next sweep
            continue;
        }
        bool ready;
        try {
            ready = due(*s);
        } catch (const std::exception& e) {
            world_.log().Error(std::string("task wait condition threw: ") + e.what());
            // The entry is dropped from the list here, so the flag must go too, or Sweep would
            // keep the state forever.
            s->queued = false;
            Finish(*s);
            continue;
        }
        if (!ready) {
            list[kept++] = s;
            continue;
        }
        // Cleared before the resume because Enqueue sets it again if the task files itself in a
        // queue.
        s->queued = false;
        s->inPlaceKind = kind;
        Resume(*s);
        s->inPlaceKind = WaitKind::None;
        if (s->keptInPlace) {
            s->keptInPlace = false;
            if (Runnable(*s)) {
                // KeepInPlace skips BeginWait, so the frame of the new wait is recorded here.
                s->frame = stamp;
                s->queued = true;
                list[kept++] = s;
            } else {
                ++finished_;
            }
        }
    }
    // Entries added by the resumed tasks follow the kept ones.
    list.erase(list.begin() + static_cast<ptrdiff_t>(kept), list.begin() + static_cast<ptrdiff_t>(n));
    --passDepth_;
}

void TaskScheduler::RunTimed(std::vector<TimedWait>& heap, double now) {
    ++passDepth_;
    const int64_t frame = world_.time().frameCount();
    // The margin absorbs rounding: a wait due at 1.0 is taken when now is 0.9999999995.
    while (!heap.empty() && heap.front().due <= now + 1e-9) {
        std::pop_heap(heap.begin(), heap.end());
        TimedWait w = heap.back();
        heap.pop_back();
        TaskState& s = *w.task;
        if (!s.root.valid() || s.stopRequested) {
            s.queued = false;
            ++finished_;
            if (staleTimed_ > 0) --staleTimed_;
            continue;
        }
        if (frame <= s.frame) {  // began this frame: never resumed on the same frame
            // Set aside until the loop ends; pushed back at once, a zero-second wait would come to
            // the front again and the loop would never finish. The entry keeps its order number,
            // so ties still resolve as before.
            notYet_.push_back(w);
            continue;
        }
        s.queued = false;
        Resume(s);
    }
    for (const TimedWait& w : notYet_) {
        heap.push_back(w);
        std::push_heap(heap.begin(), heap.end());
    }
    notYet_.clear();
    --passDepth_;
}

void TaskScheduler::RebuildTimed(std::vector<TimedWait>& heap) {
    auto stale = [](const TimedWait& w) {
        bool dead = !w.task->root.valid() || w.task->stopRequested;
        if (dead) w.task->queued = false;  // swept right after
        return dead;
    };
    heap.erase(std::remove_if(heap.begin(), heap.end(), stale), heap.end());
    // Removing entries from the middle breaks the heap order, so it is built again.
    std::make_heap(heap.begin(), heap.end());
}

void TaskScheduler::Sweep() {
    // Inside a pass, a list or heap being walked may still point at ended tasks, so freeing waits
    // for the outermost pass to end.
    if (passDepth_ > 0 || finished_ == 0) return;
    finished_ = 0;
    // Rebuilds only when stale entries are many and more than half: 40 of 70 qualifies, 40 of 100
    // does not. It comes before the erase because it clears the queued flags that hold those
    // states.
    if (staleTimed_ > 32 && staleTimed_ * 2 > seconds_.size() + realSeconds_.size()) {
        RebuildTimed(seconds_);
        RebuildTimed(realSeconds_);
        staleTimed_ = 0;
    }
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                                [](auto& s) { return !s->root.valid() && !s->running && !s->queued; }),
                 tasks_.end());
}

void TaskScheduler::RunFrame() {
    World::Scope scope(world_);
    const Time& t = world_.time();
    const int64_t frame = t.frameCount();
    // Every frame wait spans at least one frame boundary.
    RunList(nextFrame_, WaitKind::NextFrame, frame, [frame](const TaskState& s) { return frame > s.frame; });
    RunTimed(seconds_, t.timeAsDouble());
    RunTimed(realSeconds_, t.realtimeSinceStartup());
    // Predicate waits always file anew (each wait brings its own predicate).
    RunList(predicates_, WaitKind::None, frame, [frame](const TaskState& s) {
        // The predicate is not called at all on the frame where its wait began.
        if (frame <= s.frame) return false;
        return s.wait == WaitKind::Until ? s.pred(s.predArg) : !s.pred(s.predArg);
    });
    Sweep();
    RunInvokes();
}

void TaskScheduler::RunEndOfFrame() {
    World::Scope scope(world_);
    const int64_t frame = world_.time().frameCount();
    // Waiting for the end of the frame from inside it means the next one.
    RunList(endOfFrame_, WaitKind::EndOfFrame, frame + 1, [frame](const TaskState& s) { return frame >= s.frame; });
    Sweep();
}

void TaskScheduler::RunFixed() {
    World::Scope scope(world_);
    const int64_t frame = world_.time().frameCount();
    // The test accepts the same frame, so a task can resume once in each of several fixed steps of
    // one frame. A wait filed during this pass is left for the next step, as RunList stops at the
    // old size.
    RunList(fixed_, WaitKind::FixedUpdate, frame, [frame](const TaskState& s) { return frame >= s.frame; });
    Sweep();
}

// ---- invokes ----

bool TaskScheduler::Invoke(Component* target, std::string_view method, float delaySeconds,
                           float repeatSeconds) {
    if (!IsAlive(target)) return false;
    void* self = nullptr;
    const reflect::MethodInfo* m = target->FindMethod(method, &self);
    if (!m) {
        world_.log().Error("Invoke: no method " + std::string(method) + " on " + target->name());
        return false;
    }
    if (!m->params.empty()) {
        world_.log().Error("Invoke: method " + std::string(method) + " takes arguments");
        return false;
    }
    InvokeEntry e;
    e.target = target;
    // The raw pointer is only compared, never followed, to match entries in CancelInvoke and
    // IsInvoking.
    e.key = target;
    e.method = m;
    e.self = self;
    e.name = std::string(method);
    e.due = world_.time().timeAsDouble() + std::max(0.0f, delaySeconds);
    e.repeat = repeatSeconds;
    e.frame = world_.time().frameCount();
    // The same method may be scheduled more than once; each call adds its own entry, and
    // CancelInvoke by name marks them all.
    invokes_.push_back(std::move(e));
    return true;
}

void TaskScheduler::CancelInvoke(const Component* target, std::string_view method) {
    for (auto& e : invokes_) {
        // Only marks the entry, since erasing it would shift the indexes of a RunInvokes that is
        // calling this; the next clean-up there removes it.
        if (e.key == target && (method.empty() || e.name == method)) e.cancelled = true;
    }
}

bool TaskScheduler::IsInvoking(const Component* target, std::string_view method) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](const InvokeEntry& e) {
        return !e.cancelled && e.key == target && e.target && (method.empty() || e.name == method);
    });
}

void TaskScheduler::RunInvokes() {
    const double now = world_.time().timeAsDouble() + 1e-9;
    // Calls scheduled by the invoked methods lie past n and wait for the next frame, even with no
    // delay.
    const size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled || !invokes_[i].target) {
            invokes_[i].cancelled = true;
            continue;
        }
        if (invokes_[i].due > now) continue;
        const reflect::MethodInfo* m = invokes_[i].method;
        void* self = invokes_[i].self;
        Component* target = invokes_[i].target.get();
        if (invokes_[i].repeat >= 0) {
            // At most one call per frame; the schedule itself does not drift.
            invokes_[i].due += std::max(invokes_[i].repeat, 1e-4f);
            // Missed calls are not made up: with due 2.0, repeat 0.5 and now 3.2, the sum 2.5 is
            // already past, so due becomes 3.2 and the next frame makes one call.
            if (invokes_[i].due <= now) invokes_[i].due = now;
        } else {
            // Marked before the call, so a method that schedules itself again adds a fresh entry
            // that survives the clean-up below.
            invokes_[i].cancelled = true;
        }
        // Calls made meanwhile may grow the list, so the entry is read again by index afterwards.
        std::string error;
        // An exception is logged here so the remaining entries still run; a repeating call stays
        // scheduled after a failure.
        try {
            if (!target->CallMethod(*m, self, {}, nullptr, &error))
                world_.log().Error("Invoke " + invokes_[i].name + " failed: " + error);
        } catch (const std::exception& ex) {
            world_.log().Error("Invoke " + invokes_[i].name + " threw: " + ex.what());
        }
    }
    invokes_.erase(
        std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeEntry& e) { return e.cancelled; }),
        invokes_.end());
}

}  // namespace orva::engine
