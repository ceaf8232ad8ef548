#include "engine/core/TaskScheduler.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/reflect/TypeInfo.h"

namespace orva::engine {

// ---- coroutine plumbing ----

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) {
        if (p.root) p.root->leaf = p.continuation;
        return p.continuation;
    }
    if (p.root) p.root->finished = true;
    return std::noop_coroutine();
}

std::coroutine_handle<> Task::ChildAwaiter::await_suspend(Handle parent) noexcept {
    auto& cp = child.promise();
    cp.root = parent.promise().root;
    cp.continuation = parent;
    if (cp.root) cp.root->leaf = child;
    return child;
}

namespace detail {

static void BeginWait(TaskState* s, WaitKind kind) {
    s->wait = kind;
    s->frame = s->world->time().frameCount();
    s->pred = nullptr;
    s->predArg = nullptr;
}

void SetWait(Task::Handle h, WaitKind kind, double seconds) {
    TaskState* s = h.promise().root;
    if (!s) return;
    s->leaf = h;
    BeginWait(s, kind);
    const Time& t = s->world->time();
    if (kind == WaitKind::Seconds) s->due = t.timeAsDouble() + seconds;
    if (kind == WaitKind::RealSeconds) s->due = t.realtimeSinceStartup() + seconds;
    // Waiting for the end of the frame from inside the end of the frame means the next one.
    if (kind == WaitKind::EndOfFrame && s->world->inEndOfFrame()) s->frame = t.frameCount() + 1;
    if (kind == WaitKind::EndOfFrame && !s->world->inEndOfFrame()) s->frame = t.frameCount();
}

void SetPredicateWait(Task::Handle h, WaitKind kind, bool (*pred)(void*), void* arg) {
    TaskState* s = h.promise().root;
    if (!s) return;
    s->leaf = h;
    BeginWait(s, kind);
    s->pred = pred;
    s->predArg = arg;
}

}  // namespace detail

// ---- tasks ----

TaskScheduler::~TaskScheduler() {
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
    s.owner = owner;
    s.hasOwner = owner != nullptr;
    s.root = std::move(task);
    s.root.h_.promise().root = &s;
    s.leaf = s.root.h_;
    if (owner) ++owner->taskCount_, s.counted = true;
    tasks_.push_back(std::move(state));
    Resume(s);
    return {s.id};
}

void TaskScheduler::Resume(TaskState& s) {
    s.running = true;
    s.wait = WaitKind::None;
    World::Scope scope(world_);
    s.leaf.resume();
    s.running = false;
    if (s.finished) {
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

// Each task leaves its owner's count exactly once, when it is stopped or ends, so a task started after
// a stop-all from inside a running task is still counted (deactivation stops only counted owners).
void TaskScheduler::Uncount(TaskState& s) {
    if (!s.counted) return;
    s.counted = false;
    if (Component* o = s.owner.get(); o && o->taskCount_ > 0) --o->taskCount_;
}

void TaskScheduler::Finish(TaskState& s) {
    Uncount(s);
    if (s.running) {  // stopped from inside itself: end once it suspends
        s.stopRequested = true;
        return;
    }
    if (!s.root.valid()) return;
    s.finished = true;
    s.wait = WaitKind::None;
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
    for (size_t i = 0; i < tasks_.size(); ++i) {
        TaskState& s = *tasks_[i];
        if (s.hasOwner && s.owner.get() == owner && s.root.valid()) Finish(s);
    }
}

void TaskScheduler::StopEverything() {
    for (size_t i = 0; i < tasks_.size(); ++i) Finish(*tasks_[i]);
    invokes_.clear();
}

bool TaskScheduler::IsRunning(TaskHandle handle) const {
    for (auto& s : tasks_) {
        if (s->id == handle.id) return s->root.valid() && !s->stopRequested;
    }
    return false;
}

size_t TaskScheduler::runningCount() const {
    return std::count_if(tasks_.begin(), tasks_.end(),
                         [](auto& s) { return s->root.valid() && !s->stopRequested; });
}

bool TaskScheduler::Ready(const TaskState& s, WaitKind pass) const {
    const Time& t = world_.time();
    if (pass == WaitKind::EndOfFrame) return s.wait == WaitKind::EndOfFrame && t.frameCount() >= s.frame;
    if (pass == WaitKind::FixedUpdate) return s.wait == WaitKind::FixedUpdate && t.frameCount() >= s.frame;
    if (t.frameCount() <= s.frame) return false;  // every frame wait spans at least one frame boundary
    switch (s.wait) {
        case WaitKind::NextFrame:
            return true;
        case WaitKind::Seconds:
            return t.timeAsDouble() + 1e-9 >= s.due;
        case WaitKind::RealSeconds:
            return t.realtimeSinceStartup() + 1e-9 >= s.due;
        case WaitKind::Until:
            return s.pred(s.predArg);
        case WaitKind::While:
            return !s.pred(s.predArg);
        default:
            return false;
    }
}

void TaskScheduler::Pass(WaitKind pass) {
    ++passDepth_;
    const size_t n = tasks_.size();
    for (size_t i = 0; i < n; ++i) {
        TaskState& s = *tasks_[i];
        if (!s.root.valid() || s.running || s.stopRequested) continue;
        // An owner deactivated without its tasks being stopped still gets none resumed.
        if (s.hasOwner && (!IsAlive(s.owner.get()) || !s.owner->gameObject()->activeInHierarchy())) {
            Finish(s);
            continue;
        }
        bool ready;
        try {
            ready = Ready(s, pass);
        } catch (const std::exception& e) {
            world_.log().Error(std::string("task wait condition threw: ") + e.what());
            Finish(s);
            continue;
        }
        if (ready) Resume(s);
    }
    --passDepth_;
    Sweep();
}

void TaskScheduler::Sweep() {
    if (passDepth_ > 0) return;
    tasks_.erase(
        std::remove_if(tasks_.begin(), tasks_.end(), [](auto& s) { return !s->root.valid() && !s->running; }),
        tasks_.end());
}

void TaskScheduler::RunFrame() {
    Pass(WaitKind::NextFrame);
    RunInvokes();
}

void TaskScheduler::RunEndOfFrame() {
    Pass(WaitKind::EndOfFrame);
}

void TaskScheduler::RunFixed() {
    Pass(WaitKind::FixedUpdate);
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
    e.key = target;
    e.method = m;
    e.self = self;
    e.name = std::string(method);
    e.due = world_.time().timeAsDouble() + std::max(0.0f, delaySeconds);
    e.repeat = repeatSeconds;
    e.frame = world_.time().frameCount();
    invokes_.push_back(std::move(e));
    return true;
}

void TaskScheduler::CancelInvoke(const Component* target, std::string_view method) {
    for (auto& e : invokes_) {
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
        std::string name = invokes_[i].name;
        if (invokes_[i].repeat >= 0) {
            // At most one call per frame; the schedule itself does not drift.
            invokes_[i].due += std::max(invokes_[i].repeat, 1e-4f);
            if (invokes_[i].due <= now) invokes_[i].due = now;
        } else {
            invokes_[i].cancelled = true;
        }
        std::string error;
        try {
            if (!target->CallMethod(*m, self, {}, nullptr, &error))
                world_.log().Error("Invoke " + name + " failed: " + error);
        } catch (const std::exception& ex) {
            world_.log().Error("Invoke " + name + " threw: " + ex.what());
        }
    }
    invokes_.erase(
        std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeEntry& e) { return e.cancelled; }),
        invokes_.end());
}

}  // namespace orva::engine
