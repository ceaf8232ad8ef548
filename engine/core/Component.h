// Component.h -- base of every component: enabled flag, owner links and the lifecycle calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/BlockPool.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

class GameObject;
class Transform;
class World;

// Which per-frame calls a component class overrides; only those are dispatched to it.
enum TickBits : uint8_t { TickUpdate = 1, TickFixedUpdate = 2, TickLateUpdate = 4 };

class Component : public Object {
  public:
    static void Bind();
    ~Component() override;

    // Components come from pooled lanes, one per component type when created through AddComponent
    // or by type name, so those of one type are walked from one stretch of memory; the virtual
    // destructor hands the real size to the sized delete.
    static void* operator new(std::size_t bytes) { return BlockPool::Allocate(bytes); }
    static void* operator new(std::size_t bytes, BlockPool::Lane lane) { return BlockPool::Allocate(bytes, lane.key); }
    static void operator delete(void* p, std::size_t bytes) noexcept { BlockPool::Free(p, bytes); }
    static void operator delete(void* p, BlockPool::Lane lane) noexcept { BlockPool::Free(p, lane.bytes); }

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    World& world() const;
    const std::string& name() const override;  // the object's name
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;

    // A disabled component gets no OnEnable/Update/...; its object still counts it.
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, on an object that is active in the hierarchy, and not destroyed.
    bool isActiveAndEnabled() const { return live_; }
    // Destruction has begun (OnDisable/OnDestroy may be running); read from the component itself, so
    // a hot walk over raw pointers can skip it without touching its handle.
    bool beingDestroyed() const { return dying_; }
    bool started() const { return started_; }

    // Registered type (set when created through AddComponent<T> of a registered T, or by type name).
    const reflect::TypeInfo* reflectType() const { return type_; }

    template <class T>
    T* GetComponent() const;

    // Calls a registered method of this component's class (or a base) by name, converting args.
    // A method that returns a Task is started as a task of this component. False, with *error
    // filled, when the method is unknown or the arguments do not fit.
    bool CallMethod(std::string_view method, std::span<const net::Value> args, net::Value* result = nullptr,
                    std::string* error = nullptr);
    // The same with a method already looked up (callers that dispatch often cache m and self).
    bool CallMethod(const reflect::MethodInfo& m, void* self, std::span<const net::Value> args,
                    net::Value* result = nullptr, std::string* error = nullptr);
    // The registered method and the pointer to pass it as self; nullptr when there is none.
    const reflect::MethodInfo* FindMethod(std::string_view method, void** self) const;

    // ---- tasks and calls by name (see Task.h) ----
    // Starts a task owned by this component: it runs at once up to its first wait and is stopped
    // when the object is deactivated or destroyed.
    TaskHandle StartTask(Task task);
    // Starts the registered Task-returning method of that name (invalid handle, logged, if none).
    TaskHandle StartTask(std::string_view method, std::span<const net::Value> args = {});
    void StopTask(TaskHandle handle);
    void StopAllTasks();
    bool IsTaskRunning(TaskHandle handle) const;
    // Calls the registered no-argument method by name after delaySeconds (game time), optionally
    // repeating every repeatSeconds; stopped by CancelInvoke or destruction.
    void Invoke(std::string_view method, float delaySeconds);
    void InvokeRepeating(std::string_view method, float delaySeconds, float repeatSeconds);
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    bool IsInvoking() const;
    bool IsInvoking(std::string_view method) const;

    // ---- lifecycle, called by the world; a class overrides only what it needs ----
    // Awake: once, when the object is first active. OnEnable/OnDisable: each time the component
    // becomes live / stops being live. Start: once, before the first Update (or FixedUpdate).
    // OnDestroy: once, when destroyed, if Awake was called.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

  protected:
    Component() = default;
    // Called by the engine right after enabled() or beingDestroyed() changes, before any lifecycle call
    // that follows, so a class that caches what it may call (a dispatcher's list) stays exact even when
    // a subclass's OnDisable/OnDestroy skips its base.
    virtual void OnEnabledOrDyingChanged() {}

  private:
    friend class GameObject;
    friend class World;
    friend class TaskScheduler;
    friend class ComponentIndex;
    void MarkDying() {
        if (dying_) return;
        dying_ = true;
        OnEnabledOrDyingChanged();
    }
    GameObject* gameObject_ = nullptr;
    TaskState* firstTask_ = nullptr;  // the tasks it owns, linked through TaskState
    const reflect::TypeInfo* type_ = nullptr;
    uint8_t tickMask_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool live_ = false;
    bool destroyPending_ = false;
    bool dying_ = false;
    int32_t tickIndex_[3] = {-1, -1, -1};
    uint64_t indexSeq_ = 0;  // attach order in its world, for the type index
};

// Set in TypeInfo::userFlags of every registered component type (with its TickBits).
inline constexpr uint32_t kComponentTypeFlag = 1u << 8;

// Ticks a class overrides, found at compile time: &T::Update names Component::Update unless T (or a
// class between) overrides it.
template <class T>
constexpr uint8_t TickMaskOf() {
    static_assert(std::is_base_of_v<Component, T>);
    uint8_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= TickUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= TickFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= TickLateUpdate;
    return m;
}

}  // namespace orva::engine

namespace orva::reflect {
// Registering a component class records that it is one, and which ticks it overrides.
template <class T>
struct RegistrationHook<T, std::enable_if_t<std::is_base_of_v<engine::Component, T>>> {
    static void Apply(TypeInfo& t) {
        t.userFlags |= engine::kComponentTypeFlag | engine::TickMaskOf<T>();
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            t.create = []() -> void* { return new (engine::BlockPool::Lane{&TypeOf<T>(), sizeof(T)}) T(); };
    }
};
}  // namespace orva::reflect
