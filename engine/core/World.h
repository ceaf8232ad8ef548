// World.h -- one simulated device: its objects, scenes, clock, random, log, systems and world-local statics.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ComponentIndex.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/TaskScheduler.h"
#include "engine/core/Time.h"

namespace orva::engine {

// Steps of World::Frame, in order. Other layers hook in with AddSystem; engine/core knows none of them.
enum class Phase : uint8_t {
    FrameStart,       // after time has advanced
    NetworkReceive,   // take in traffic
    Input,            // sample / inject input
    FixedUpdate,      // once per fixed step: components' FixedUpdate, then these systems
    PhysicsStep,      // once per fixed step, after FixedUpdate
    PhysicsContacts,  // once per fixed step: trigger and contact callbacks
    Update,           // components' Update (Start first for new ones)
    Tasks,            // resumed tasks and due invokes
    LateUpdate,       // components' LateUpdate
    NetworkSend,
    EndOfFrame,  // end-of-frame tasks
    Render,      // after deferred destruction (front end only)
    Count
};

struct WorldOptions {
    std::string name = "world";
    uint64_t seed = 1;
    float fixedDeltaSeconds = 0.02f;
    bool logToStderr = true;
};

using SystemId = uint32_t;

class World {
  public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world running a frame or a scoped block; world-local statics live there.
    static World* Current();
    class Scope {
      public:
        explicit Scope(World& w);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        World* previous_;
    };

    const std::string& name() const { return options_.name; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    Logger& log() { return log_; }
    TaskScheduler& tasks() { return *tasks_; }

    // Runs one frame of dtSeconds of real time through every phase.
    void Frame(float dtSeconds);
    bool inFrame() const { return inFrame_; }
    bool inEndOfFrame() const { return inEndOfFrame_; }

    // ---- objects ----
    // New objects go to the active scene (or under parent, into the parent's scene).
    GameObject* CreateGameObject(std::string name = "GameObject", Transform* parent = nullptr);
    // With a Transform subtype (e.g. a rect transform); transformType is its registered type, if any.
    GameObject* CreateGameObject(std::string name, std::unique_ptr<Transform> transform,
                                 Transform* parent = nullptr,
                                 const reflect::TypeInfo* transformType = nullptr);
    template <class T>
    GameObject* CreateGameObjectWith(std::string name, Transform* parent = nullptr) {
        static_assert(std::is_base_of_v<Transform, T>, "the transform type must derive from Transform");
        return CreateGameObject(std::move(name), std::make_unique<T>(), parent, &reflect::TypeOf<T>());
    }
    // Destroys at the end of this frame (or after delaySeconds of game time); components or objects.
    void Destroy(Object* object, float delaySeconds = 0);
    // Destroys now: OnDisable, OnDestroy, handles read as none; memory is reclaimed after the frame.
    void DestroyImmediate(Object* object);
    // Moves the object's root into the scene that survives scene loads.
    void DontDestroyOnLoad(GameObject* go);

    // Active object by name, or by path "a/b" from a root.
    GameObject* Find(std::string_view nameOrPath, bool includeInactive = false) const;
    GameObject* FindWithTag(std::string_view tag) const;  // active objects only
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    // The object with this instance id (components too), or nullptr; a linear search.
    Object* FindByInstanceId(uint64_t id) const;
    // Every live object in creation order (children included), hidden ones too.
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    // ---- scenes ----
    Scene* CreateScene(std::string name, int buildIndex = -1);
    Scene* CreateHiddenScene(std::string name);
    // Moves a root object (and its children) into another loaded scene.
    void MoveToScene(GameObject* root, Scene* scene);
    Scene* activeScene() const { return activeScene_; }
    void SetActiveScene(Scene* scene);
    // Destroys the scene's objects at once and forgets the scene.
    void UnloadScene(Scene* scene);
    Scene* dontDestroyOnLoadScene() const { return ddolScene_; }
    std::vector<Scene*> loadedScenes() const;  // the survivors' and hidden scenes excluded
    Scene* FindScene(std::string_view name) const;

    // ---- systems: hooks for other layers, run in phase order, then by order ----
    // Within FixedUpdate, Update and LateUpdate, order < 0 runs before the components' calls.
    using SystemFn = std::function<void(World&)>;
    SystemId AddSystem(Phase phase, SystemFn fn, int order = 0);
    bool RemoveSystem(SystemId id);

    // ---- world-local statics: one T per world, created on first use ----
    template <class T>
    T& Static();
    template <class T>
    T* FindStatic() const;

  private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    struct StaticSlot {
        virtual ~StaticSlot() = default;
    };
    template <class T>
    struct StaticHolder : StaticSlot {
        T value{};
    };
    static size_t NextStaticId();
    template <class T>
    static size_t StaticId() {
        static const size_t id = NextStaticId();
        return id;
    }

    struct TickList {
        std::vector<Component*> items;
        bool dirty = false;
    };
    struct SystemEntry {
        SystemId id;
        int order;
        SystemFn fn;
        bool removed = false;
    };
    struct PendingDestroy {
        Handle<Object> object;
        double dueTime;
    };

    // Lifecycle plumbing.
    void RefreshComponent(Component* c);
    void RefreshHierarchy(GameObject* root);
    void SetLive(Component* c, bool live);
    void AddTick(int list, Component* c);
    void RemoveTick(int list, Component* c);
    void Compact(TickList& list, int which);
    void RunStarts();
    void Walk(int which);
    void RunSystems(Phase phase, bool beforeComponents, bool all);
    void InsertSystem(Phase phase, std::unique_ptr<SystemEntry> entry);
    void FlushDestroys();
    void DestroyObjectNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    void CollectForDestroy(GameObject* go, std::vector<GameObject*>& out);
    void Bury(GameObject* go);
    void SweepComponents();

    WorldOptions options_;
    Time time_;
    Random random_;
    Logger log_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<std::unique_ptr<Object>> graveyard_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* activeScene_ = nullptr;
    Scene* ddolScene_ = nullptr;
    int nextSceneHandle_ = 1;
    TickList ticks_[3];
    std::vector<Handle<Component>> pendingStarts_;
    std::vector<PendingDestroy> pendingDestroys_;
    std::vector<Handle<GameObject>> componentSweeps_;  // objects with destroyed components still listed
    // Entries are heap-stable so a running system may add or remove systems; additions made while a
    // phase runs join after it.
    std::vector<std::unique_ptr<SystemEntry>> systems_[static_cast<size_t>(Phase::Count)];
    std::vector<std::pair<Phase, std::unique_ptr<SystemEntry>>> addedWhileRunning_;
    int runningSystems_ = 0;
    SystemId nextSystemId_ = 1;
    std::vector<std::unique_ptr<StaticSlot>> statics_;
    std::unique_ptr<TaskScheduler> tasks_;
    std::vector<std::vector<GameObject*>> activationBuffers_;  // reused by RefreshHierarchy
    size_t activationDepth_ = 0;
    bool inFrame_ = false;
    bool inEndOfFrame_ = false;
    bool tearingDown_ = false;
    mutable ComponentIndex index_;  // look-ups by type; kept as components come and go
    uint64_t nextIndexSeq_ = 1;
};

// A value of type T that exists once per world: WorldStatic<Events>::Get() in the current world.
template <class T>
struct WorldStatic {
    static T& Get();
    static T& In(World& w) { return w.Static<T>(); }
};

// ---- templates ----

template <class T>
T& World::Static() {
    size_t id = StaticId<T>();
    if (statics_.size() <= id) statics_.resize(id + 1);
    if (!statics_[id]) statics_[id] = std::make_unique<StaticHolder<T>>();
    return static_cast<StaticHolder<T>*>(statics_[id].get())->value;
}

template <class T>
T* World::FindStatic() const {
    size_t id = StaticId<T>();
    if (id >= statics_.size() || !statics_[id]) return nullptr;
    return &static_cast<StaticHolder<T>*>(statics_[id].get())->value;
}

[[noreturn]] void FailNoCurrentWorld(const char* what);

template <class T>
T& WorldStatic<T>::Get() {
    World* w = World::Current();
    if (!w) FailNoCurrentWorld("WorldStatic::Get");
    return w->Static<T>();
}

inline bool IsHidden(const GameObject* go) {
    const Scene* s = go->scene();
    return s && s->hidden();
}

// What a look-up by type may return: a living component on a living object of a scene that is not
// hidden, active unless inactive ones are asked for.
inline bool Findable(const ComponentIndex::Entry& e, bool includeInactive) {
    const Component* c = e.component;
    if (!c || c->destroyed()) return false;
    const GameObject* go = c->gameObject();
    return !go->destroyed() && (includeInactive || go->activeInHierarchy()) && !IsHidden(go);
}

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
    for (const ComponentIndex::Entry& e : index_.Of<T>())
        if (Findable(e, includeInactive)) return static_cast<T*>(e.typed);
    return nullptr;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (const ComponentIndex::Entry& e : index_.Of<T>())
        if (Findable(e, includeInactive)) out.push_back(static_cast<T*>(e.typed));
    return out;
}

// Free functions for code that reaches the world through its objects.
void Destroy(Object* object, float delaySeconds = 0);
void DestroyImmediate(Object* object);
void DontDestroyOnLoad(GameObject* go);

}  // namespace orva::engine
