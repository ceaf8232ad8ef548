// TaskScheduler.h -- a world's running tasks and delayed / repeated calls by method name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/BlockPool.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"

namespace orva::reflect {
struct MethodInfo;
}

namespace orva::engine {

class Component;
class TaskScheduler;
class World;

class TaskScheduler {
  public:
    explicit TaskScheduler(World& world) : world_(world) {}
    ~TaskScheduler();

    // Runs the task at once up to its first wait. With an owner, the task is stopped when the owner's
    // object is deactivated or destroyed; an owner that is not active refuses the task (logged).
    TaskHandle Start(Task task, Component* owner = nullptr);
    bool Stop(TaskHandle handle);
    // Every task the component owns, including one started by a task that is being stopped.
    void StopAll(Component* owner);
    void StopEverything();
    bool IsRunning(TaskHandle handle) const;
    size_t runningCount() const;

    // Calls a registered no-argument method of target after delaySeconds of game time, then every
    // repeatSeconds when repeatSeconds >= 0. False (logged) when the method does not exist.
    bool Invoke(Component* target, std::string_view method, float delaySeconds, float repeatSeconds = -1);
    // Empty method name: every call of that target.
    void CancelInvoke(const Component* target, std::string_view method = {});
    bool IsInvoking(const Component* target, std::string_view method = {}) const;

    // Driven by the world's frame.
    void RunFrame();
    void RunEndOfFrame();
    void RunFixed();

    // Called by a task as it suspends: files it in the queue of its wait.
    void Enqueue(TaskState& s);

  private:
    struct InvokeEntry {
        Handle<Component> target;
        const Component* key = nullptr;
        const reflect::MethodInfo* method = nullptr;
        void* self = nullptr;
        std::string name;
        double due = 0;
        float repeat = -1;
        int64_t frame = 0;
        bool cancelled = false;
    };

    // A timed wait in a min-heap by due time; a stopped task's entry stays until it is due or the heap
    // is rebuilt.
    struct TimedWait {
        double due;
        uint64_t order;  // equal due times resume in the order they began waiting
        TaskState* task;
        bool operator<(const TimedWait& o) const { return due != o.due ? due > o.due : order > o.order; }
    };

    void Resume(TaskState& s);
    void Finish(TaskState& s);
    static void Unlink(TaskState& s);
    // Whether a queued task may still run (its owner's deactivation or destruction stops it at once).
    static bool Runnable(const TaskState& s) { return s.root.valid() && !s.stopRequested; }
    // Resumes the tasks of one list queue that `due` accepts; entries added meanwhile wait. A resumed
    // task that waits on `kind` again keeps its place, with `stamp` as the frame its wait began.
    template <class Due>
    void RunList(std::vector<TaskState*>& list, WaitKind kind, int64_t stamp, Due&& due);
    void RunTimed(std::vector<TimedWait>& heap, double now);
    void RebuildTimed(std::vector<TimedWait>& heap);
    void Sweep();
    void RunInvokes();

    World& world_;
    std::vector<std::unique_ptr<TaskState>> tasks_;
    // Each waiting task sits in exactly one queue, so a pass touches only the tasks it may resume.
    std::vector<TaskState*> nextFrame_, predicates_, endOfFrame_, fixed_;
    std::vector<TimedWait> seconds_, realSeconds_;
    std::vector<TimedWait> notYet_;  // scratch: due entries that began this frame
    std::vector<TaskState*> stopping_;  // scratch of StopAll (a stopped task's frames may stop others)
    uint64_t waitOrder_ = 0;
    size_t staleTimed_ = 0;  // entries of stopped tasks still in the heaps
    size_t finished_ = 0;    // tasks ended since the last sweep
    std::vector<InvokeEntry> invokes_;
    uint64_t nextId_ = 1;
    int passDepth_ = 0;
};

}  // namespace orva::engine
