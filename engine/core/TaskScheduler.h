// TaskScheduler.h -- a world's running tasks and delayed / repeated calls by method name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Task.h"

namespace orva::reflect {
struct MethodInfo;
}

namespace orva::engine {

class Component;
class World;

struct TaskState {
    uint64_t id = 0;
    World* world = nullptr;
    Handle<Component> owner;
    bool hasOwner = false;
    Task root;
    std::coroutine_handle<> leaf;  // the innermost suspended frame, resumed next
    WaitKind wait = WaitKind::None;
    double due = 0;
    int64_t frame = 0;  // frame count when the wait began
    bool (*pred)(void*) = nullptr;
    void* predArg = nullptr;
    bool running = false, finished = false, stopRequested = false;
    bool counted = false;  // still in its owner's task count
};

class TaskScheduler {
  public:
    explicit TaskScheduler(World& world) : world_(world) {}
    ~TaskScheduler();

    // Runs the task at once up to its first wait. With an owner, the task is stopped when the owner's
    // object is deactivated or destroyed; an owner that is not active refuses the task (logged).
    TaskHandle Start(Task task, Component* owner = nullptr);
    bool Stop(TaskHandle handle);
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

    void Resume(TaskState& s);
    void Finish(TaskState& s);
    static void Uncount(TaskState& s);
    bool Ready(const TaskState& s, WaitKind pass) const;
    void Pass(WaitKind pass);
    void Sweep();
    void RunInvokes();

    World& world_;
    std::vector<std::unique_ptr<TaskState>> tasks_;
    std::vector<InvokeEntry> invokes_;
    uint64_t nextId_ = 1;
    int passDepth_ = 0;
};

}  // namespace orva::engine
