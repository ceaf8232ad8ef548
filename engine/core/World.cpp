/*
 * Drives a world frame by frame and carries its objects from creation to release. Frame runs
 * systems and component ticks in a fixed phase order, with starts before ticks and destruction
 * after the end-of-frame work. Components enter and leave the tick lists through SetLive, which
 * RefreshComponent calls whenever activity and enabled state disagree with the current state. User
 * callbacks can re-enter nearly all of this, so lists are walked by index, removals leave gaps or
 * flags, and memory is released only once the walks are over.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "engine/core/CoreTypes.h"

namespace orva::engine {

namespace {
// Per thread, so worlds running on different threads do not disturb each other's current world.
thread_local World* gCurrent = nullptr;
// Shared by all worlds and threads; the atomic increment gives each caller a different id.
std::atomic<size_t> gNextStaticId{0};

// These values index kTickBit, ticks_ and each component's tickIndex_, so the order of all three
// must agree.
constexpr int kUpdate = 0, kFixed = 1, kLate = 2;
constexpr uint8_t kTickBit[3] = {TickUpdate, TickFixedUpdate, TickLateUpdate};
}  // namespace

World* World::Current() {
    return gCurrent;
}

// Remembers the previous world so that scopes nest, even across worlds; scopes must end in reverse
// order, as locals do.
World::Scope::Scope(World& w) : previous_(gCurrent) {
    gCurrent = &w;
}
World::Scope::~Scope() {
    gCurrent = previous_;
}

size_t World::NextStaticId() {
    return gNextStaticId++;
}

void FailNoCurrentWorld(const char* what) {
    throw std::logic_error(std::string(what) + " needs a current world (World::Frame or World::Scope)");
}

World::World(WorldOptions options)
    : options_(std::move(options)), random_(options_.seed), log_(options_.name) {
    tasks_ = std::make_unique<TaskScheduler>(*this);
    time_.setFixedDeltaTime(options_.fixedDeltaSeconds);
    if (options_.logToStderr) log_.AddSink(std::make_shared<StderrSink>());
    // Built by hand and kept in ddolScene_, because the scene queries and SetActiveScene exclude
    // it by comparing with that pointer.
    auto ddol = std::make_unique<Scene>();
    ddol->world_ = this;
    ddol->name_ = "DontDestroyOnLoad";
    ddol->handle_ = nextSceneHandle_++;
    ddolScene_ = ddol.get();
    scenes_.push_back(std::move(ddol));
    activeScene_ = CreateScene("Untitled");
    // A lone world is current from the start, so single-world code and tests need no scope.
    if (!gCurrent) gCurrent = this;
}

World::~World() {
    // The dying world is made current so that OnDestroy callbacks can still reach it through
    // Current.
    World* previous = gCurrent;
    gCurrent = this;
    tearingDown_ = true;
    // Objects first (their OnDestroy may still read statics), then the statics, newest first.
    for (int round = 0; round < 8 && !objects_.empty(); ++round) {
        // Roots are gathered first because DestroyObjectNow removes entries from objects_.
        // Callbacks may create new objects, hence the repeated rounds, capped at 8 so that
        // teardown ends.
        std::vector<GameObject*> roots;
        for (auto& go : objects_) {
            if (!go->transform()->parent()) roots.push_back(go.get());
        }
        for (GameObject* r : roots) {
            // A callback of an earlier root may already have destroyed this one.
            if (!r->destroyed()) DestroyObjectNow(r);
        }
    }
    // Tasks are stopped while the component memory they may refer to still exists.
    tasks_->StopEverything();
    graveyard_.clear();
    objects_.clear();
    pendingStarts_.clear();
    // Each slot is reset in turn while the vector keeps its size, so later statics can still use
    // earlier ones as they are destroyed.
    for (size_t i = statics_.size(); i-- > 0;) statics_[i].reset();
    statics_.clear();
    // Leaves no pointer to this world behind, but keeps another world current if one was.
    gCurrent = previous == this ? nullptr : previous;
}

// ---------------------------------------------------------------- frame

void World::Frame(float dtSeconds) {
    // Callbacks and systems in this frame resolve Current to this world, and the earlier one
    // returns on exit.
    Scope scope(*this);
    inFrame_ = true;
    time_.BeginFrame(dtSeconds);
    RunSystems(Phase::FrameStart, false, true);
    RunSystems(Phase::NetworkReceive, false, true);
    RunSystems(Phase::Input, false, true);
    // Runs zero or more times, depending on the time accumulated. Starts come first in each step
    // so that a component has started before its first FixedUpdate.
    while (time_.TakeFixedStep()) {
        time_.inFixedStep_ = true;
        RunStarts();
        // Systems with a negative order run before the components and the rest after them, so one
        // phase can both prepare and consume component work.
        RunSystems(Phase::FixedUpdate, true, false);
        Walk(kFixed);
        tasks_->RunFixed();
        RunSystems(Phase::FixedUpdate, false, false);
        RunSystems(Phase::PhysicsStep, false, true);
        RunSystems(Phase::PhysicsContacts, false, true);
        time_.inFixedStep_ = false;
    }
    // Needed again for frames without a fixed step and for components enabled during the last one.
    RunStarts();
    RunSystems(Phase::Update, true, false);
    Walk(kUpdate);
    RunSystems(Phase::Update, false, false);
    // Tasks resume after Update and before LateUpdate, so LateUpdate sees what they changed.
    tasks_->RunFrame();
    RunSystems(Phase::Tasks, false, true);
    RunSystems(Phase::LateUpdate, true, false);
    Walk(kLate);
    RunSystems(Phase::LateUpdate, false, false);
    RunSystems(Phase::NetworkSend, false, true);
    inEndOfFrame_ = true;
    tasks_->RunEndOfFrame();
    RunSystems(Phase::EndOfFrame, false, true);
    inEndOfFrame_ = false;
    // Comes after the last gameplay work and before Render, so objects destroyed in this frame are
    // not drawn.
    FlushDestroys();
    RunSystems(Phase::Render, false, true);
    // No walk over components is active any more, so dead components and objects can finally be
    // freed.
    SweepComponents();
    graveyard_.clear();
    inFrame_ = false;
}

// Runs one lifecycle call; an exception is logged and the frame goes on with the next component.
template <class Fn>
static void Guarded(World& w, Component* c, const char* what, Fn&& fn) {
    try {
        // Only exceptions derived from std::exception stop here; others pass on to the caller.
        fn();
    } catch (const std::exception& e) {
        w.log().Error(std::string(what) + " of " + c->name() + " threw: " + e.what());
    }
}

void World::RunStarts() {
    // The size is read on each pass because Start may enable more components; they are appended
    // and started in this same call.
    for (size_t i = 0; i < pendingStarts_.size(); ++i) {
        Component* c = pendingStarts_[i].get();
        if (!c) continue;
        // Cleared even when Start is skipped, so a component disabled before its Start can queue
        // again when it is next enabled.
        c->startQueued_ = false;
        if (c->live_ && !c->started_) {
            // Set before the call, so a Start that throws is not repeated.
            c->started_ = true;
            Guarded(*this, c, "Start", [c] { c->Start(); });
        }
    }
    pendingStarts_.clear();
}

void World::Walk(int which) {
    TickList& list = ticks_[which];
    // Gaps are closed only before a walk, as moving entries during one would skip or repeat
    // components.
    if (list.dirty) Compact(list, which);
    // Components enabled during the walk wait for the next one; removed ones leave a null slot.
    const size_t n = list.items.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list.items[i];
        // A component enabled since the last RunStarts is already listed but must not tick before
        // its Start.
        if (!c || !c->started_) continue;
        try {
            if (which == kUpdate) {
                c->Update();
            } else if (which == kFixed) {
                c->FixedUpdate();
            } else {
                c->LateUpdate();
            }
        } catch (const std::exception& e) {
            log_.Error("tick of " + c->name() + " threw: " + e.what());
        }
    }
}

// Keeps the order and rewrites each stored index: A, null, B becomes A, B, and B's index goes from
// 2 to 1. RemoveTick depends on those indexes being right.
void World::Compact(TickList& list, int which) {
    size_t j = 0;
    for (size_t i = 0; i < list.items.size(); ++i) {
        Component* c = list.items[i];
        if (!c) continue;
        c->tickIndex_[which] = static_cast<int32_t>(j);
        list.items[j++] = c;
    }
    list.items.resize(j);
    list.dirty = false;
}

void World::AddTick(int which, Component* c) {
    // An index of 0 or more means already listed, so repeated calls add no duplicate.
    if (!(c->tickMask_ & kTickBit[which]) || c->tickIndex_[which] >= 0) return;
    c->tickIndex_[which] = static_cast<int32_t>(ticks_[which].items.size());
    ticks_[which].items.push_back(c);
}

void World::RemoveTick(int which, Component* c) {
    int32_t i = c->tickIndex_[which];
    if (i < 0) return;
    // The slot is blanked and not erased, so a running walk keeps its position and the other
    // components' indexes stay valid.
    ticks_[which].items[i] = nullptr;
    ticks_[which].dirty = true;
    c->tickIndex_[which] = -1;
}

// When all is true the split by order is ignored and the entire list runs in one go.
void World::RunSystems(Phase phase, bool beforeComponents, bool all) {
    auto& list = systems_[static_cast<size_t>(phase)];
    // A counter and not a flag, since a system may itself cause another phase to run. While it is
    // above zero no entry is inserted or erased, which keeps the index and the entry pointer
    // valid.
    ++runningSystems_;
    for (size_t i = 0; i < list.size(); ++i) {
        SystemEntry* e = list[i].get();
        if (e->removed || (!all && (e->order < 0) != beforeComponents)) continue;
        e->fn(*this);
    }
    if (--runningSystems_ > 0) return;
    // Every phase is swept, because a system may have removed one that belongs to another phase.
    for (auto& l : systems_) {
        l.erase(std::remove_if(l.begin(), l.end(), [](auto& e) { return e->removed; }), l.end());
    }
    auto added = std::move(addedWhileRunning_);
    addedWhileRunning_.clear();
    // An entry removed while it was still waiting is inserted with its flag set; it is skipped,
    // then swept after a later run.
    for (auto& [p, e] : added) InsertSystem(p, std::move(e));
}

void World::InsertSystem(Phase phase, std::unique_ptr<SystemEntry> entry) {
    auto& list = systems_[static_cast<size_t>(phase)];
    // Finds the place after equal orders, so ties run in the order they were inserted: adding 0 to
    // -1, 0, 5 puts it just before the 5.
    auto at = std::upper_bound(list.begin(), list.end(), entry->order,
                               [](int o, const std::unique_ptr<SystemEntry>& e) { return o < e->order; });
    list.insert(at, std::move(entry));
}

SystemId World::AddSystem(Phase phase, SystemFn fn, int order) {
    SystemId id = nextSystemId_++;
    auto entry = std::make_unique<SystemEntry>(SystemEntry{id, order, std::move(fn)});
    // The id is valid at once even though the entry joins its phase only when the outermost run
    // ends, so a new system does not run in the phase that added it.
    if (runningSystems_ > 0) {
        addedWhileRunning_.emplace_back(phase, std::move(entry));
    } else {
        InsertSystem(phase, std::move(entry));
    }
    return id;
}

bool World::RemoveSystem(SystemId id) {
    for (auto& list : systems_) {
        for (auto& e : list) {
            if (e->id == id && !e->removed) {
                e->removed = true;  // swept once no phase is running
                return true;
            }
        }
    }
    // Also covers systems added and removed within the same run.
    for (auto& [p, e] : addedWhileRunning_) {
        if (e->id == id && !e->removed) return e->removed = true;
    }
    return false;
}

// ---------------------------------------------------------------- lifecycle

void World::SetLive(Component* c, bool live) {
    // The state changes before the callback, so a nested RefreshComponent sees the new value and
    // does not fire the same callback twice.
    c->live_ = live;
    if (live) {
        for (int i = 0; i < 3; ++i) AddTick(i, c);
        // Start happens once in a component's life, and the queued flag prevents a second entry
        // when it is toggled before the next RunStarts.
        if (!c->started_ && !c->startQueued_) {
            c->startQueued_ = true;
            pendingStarts_.emplace_back(c);
        }
        Guarded(*this, c, "OnEnable", [c] { c->OnEnable(); });
    } else {
        for (int i = 0; i < 3; ++i) RemoveTick(i, c);
        Guarded(*this, c, "OnDisable", [c] { c->OnDisable(); });
    }
}

void World::RefreshComponent(Component* c) {
    if (!c || c->destroyed() || c->dying_) return;
    GameObject* go = c->gameObject_;
    // Awake depends on the object's activity alone, so a disabled component on an active object
    // still gets it, once.
    if (go->activeInHierarchy_ && !c->awoken_) {
        c->awoken_ = true;
        Guarded(*this, c, "Awake", [c] { c->Awake(); });
        // Awake may destroy its own component, which must then not be enabled.
        if (c->destroyed() || c->dying_) return;
    }
    bool want = go->activeInHierarchy_ && c->enabled_ && c->awoken_ && !go->dying_;
    // Acts only on a difference, so repeated refreshes fire no extra callbacks.
    if (want != c->live_) SetLive(c, want);
    // Tasks end with their object's activation (disabling only the component keeps them).
    if (!go->activeInHierarchy_ && c->firstTask_ && !c->destroyed()) tasks_->StopAll(c);
}

// Parents come before their children, which RefreshHierarchy needs because each object reads its
// parent's fresh flag.
static void CollectPreOrder(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* child : go->transform()->children()) CollectPreOrder(child->gameObject(), out);
}

void World::RefreshHierarchy(GameObject* root) {
    // Pooled objects are switched on and off all the time, so the walk reuses one buffer per nesting
    // level (callbacks may activate other objects). Raw pointers are safe here: destroyed objects
    // keep their memory until the end of the frame, and destroyed() is checked before each use.
    if (activationBuffers_.size() <= activationDepth_) activationBuffers_.emplace_back();
    std::vector<GameObject*>& order = activationBuffers_[activationDepth_];
    order.clear();
    CollectPreOrder(root, order);
    // All flags are settled before any callback runs, so an Awake or OnEnable that looks at
    // another object in the subtree sees its final activity.
    for (GameObject* go : order) {
        Transform* parent = go->transform_->parent();
        bool parentActive = parent ? parent->gameObject()->activeInHierarchy_ : true;
        go->activeInHierarchy_ = go->activeSelf_ && parentActive && !go->destroyed();
    }
    // Raised before the callbacks so that a nested refresh takes the next buffer and leaves this
    // one intact.
    ++activationDepth_;
    // Indexes activationBuffers_ again each time, because a nested call may grow it and invalidate
    // the order reference above.
    for (size_t k = 0; k < activationBuffers_[activationDepth_ - 1].size(); ++k) {
        GameObject* go = activationBuffers_[activationDepth_ - 1][k];
        if (go->destroyed()) continue;
        // Callbacks may add components, so the size is read again on each pass.
        for (size_t i = 0; i < go->components_.size(); ++i) RefreshComponent(go->components_[i].get());
    }
    --activationDepth_;
}

// ---------------------------------------------------------------- objects

GameObject* World::CreateGameObject(std::string name, Transform* parent) {
    return CreateGameObject(std::move(name), nullptr, parent);
}

GameObject* World::CreateGameObject(std::string name, std::unique_ptr<Transform> transform, Transform* parent,
                                    const reflect::TypeInfo* transformType) {
    Scope scope(*this);
    if (parent && (parent->destroyed() || &parent->world() != this)) {
        log_.Error("CreateGameObject: parent is destroyed or in another world: " + name);
        // An unusable parent is logged and the object becomes a root, so the caller still gets an
        // object.
        parent = nullptr;
    }
    // The active scene can be null after the last one was unloaded; new objects need one to belong
    // to.
    if (!activeScene_) activeScene_ = CreateScene("Untitled");
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject* go = owned.get();
    go->indexSeq_ = nextIndexSeq_++;
    objects_.push_back(std::move(owned));
    go->scene_ = activeScene_;
    if (!transform) transform = std::make_unique<Transform>();
    Transform* t = transform.get();
    go->transform_ = t;
    if (parent) {
        // Both sides of the link and the activity flag are set before Attach, so the transform is
        // attached to an object that already has its place.
        t->parent_ = parent;
        parent->children_.push_back(t);
    }
    go->activeInHierarchy_ = parent ? parent->gameObject()->activeInHierarchy_ : true;
    go->Attach(std::move(transform), transformType ? transformType : &reflect::TypeOf<Transform>(), 0);
    return go;
}

void World::Destroy(Object* object, float delaySeconds) {
    // Queues the destruction; a zero delay still means the next FlushDestroys, so callers may use
    // the object for the rest of the frame.
    if (!object || object->destroyed()) return;
    if (dynamic_cast<Transform*>(object)) {
        log_.Error("a Transform cannot be destroyed on its own; destroy its object: " + object->name());
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        // Hands over to the owning world, whose clock and queue must be used.
        if (&go->world() != this) return go->world().Destroy(object, delaySeconds);
        go->destroyPending_ = true;
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (&c->world() != this) return c->world().Destroy(object, delaySeconds);
        c->destroyPending_ = true;
    } else {
        log_.Warning("Destroy of an object the world does not own: " + object->name());
        return;
    }
    // A negative delay counts as zero. With time 10 and delay 2 the entry falls due at 12.
    pendingDestroys_.push_back({Handle<Object>(object), time_.timeAsDouble() + std::max(0.0f, delaySeconds)});
}

void World::FlushDestroys() {
    // The small slack keeps rounding from pushing an entry that is due now into the next frame.
    const double now = time_.timeAsDouble() + 1e-9;
    // OnDestroy may queue more destroys; they are appended and, if already due, handled in this
    // same pass.
    for (size_t i = 0; i < pendingDestroys_.size(); ++i) {
        if (pendingDestroys_[i].dueTime > now) continue;
        Object* o = pendingDestroys_[i].object.get();
        // The handle is emptied first, which marks the entry as handled. The entry is not touched
        // after DestroyImmediate, because the vector may have been reallocated by then.
        pendingDestroys_[i].object.reset();
        if (o) DestroyImmediate(o);
    }
    pendingDestroys_.erase(std::remove_if(pendingDestroys_.begin(), pendingDestroys_.end(),
                                          [](const PendingDestroy& p) { return !p.object; }),
                           pendingDestroys_.end());
}

void World::DestroyImmediate(Object* object) {
    if (!object || object->destroyed()) return;
    Scope scope(*this);
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        DestroyObjectNow(go);
    } else if (dynamic_cast<Transform*>(object)) {
        log_.Error("a Transform cannot be destroyed on its own; destroy its object: " + object->name());
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        DestroyComponentNow(c);
    }
}

void World::DestroyComponentNow(Component* c) {
    if (c->dying_) return;
    // Marked first, so a callback that destroys the same component again returns at once and
    // RefreshComponent cannot bring it back.
    c->MarkDying();
    if (c->live_) SetLive(c, false);
    // A component that never had Awake gets no OnDestroy, so the two stay paired.
    if (c->awoken_) Guarded(*this, c, "OnDestroy", [c] { c->OnDestroy(); });
    for (int i = 0; i < 3; ++i) RemoveTick(i, c);
    c->live_ = false;
    if (c->firstTask_) tasks_->StopAll(c);
    tasks_->CancelInvoke(c);
    index_.Remove(c);
    // Set after the callbacks, so OnDestroy does not yet see its own component as destroyed.
    c->MarkDestroyed();
    // It stays in its object's list until the end of the frame: a callback may be walking that list
    // by index, and erasing now would make the walk skip the next sibling.
    componentSweeps_.emplace_back(c->gameObject_);
}

void World::SweepComponents() {
    for (auto& h : componentSweeps_) {
        GameObject* go = h.get();
        if (!go) continue;  // the whole object went; its list goes with it
        auto& comps = go->components_;
        // An object queued several times is harmless, as later passes find nothing left to erase.
        comps.erase(std::remove_if(comps.begin(), comps.end(), [](auto& c) { return c->destroyed(); }),
                    comps.end());
    }
    componentSweeps_.clear();
}

void World::CollectForDestroy(GameObject* go, std::vector<GameObject*>& out) {
    if (go->destroyed()) return;
    out.push_back(go);
    for (Transform* child : go->transform_->children()) CollectForDestroy(child->gameObject(), out);
}

void World::DestroyObjectNow(GameObject* root) {
    if (root->dying_) return;
    // OnDisable for the whole subtree, then OnDestroy; repeated for objects the callbacks attach.
    std::vector<GameObject*> done;
    // A callback may attach new children to the dying subtree. Each round handles only those not
    // yet marked, and the limit of 8 stops callbacks that keep adding.
    for (int round = 0; round < 8; ++round) {
        std::vector<GameObject*> subtree;
        CollectForDestroy(root, subtree);
        std::vector<GameObject*> fresh;
        for (GameObject* g : subtree) {
            if (!g->dying_) fresh.push_back(g);
        }
        if (fresh.empty()) break;
        // The whole batch is marked before any callback, so SetParent refuses to move a member out
        // and RefreshComponent enables nothing in it.
        for (GameObject* g : fresh) g->dying_ = true;
        for (GameObject* g : fresh) {
            for (size_t i = 0; i < g->components_.size(); ++i) {
                Component* c = g->components_[i].get();
                if (c->live_ && !c->dying_) SetLive(c, false);
            }
        }
        // A separate pass, so each OnDestroy runs when the live components of the batch have
        // already been disabled.
        for (GameObject* g : fresh) {
            for (size_t i = 0; i < g->components_.size(); ++i) {
                Component* c = g->components_[i].get();
                if (c->awoken_ && !c->dying_) {
                    c->MarkDying();
                    Guarded(*this, c, "OnDestroy", [c] { c->OnDestroy(); });
                }
            }
        }
        done.insert(done.end(), fresh.begin(), fresh.end());
    }
    // Detached only now so that callbacks could still reach the parent. Links inside the subtree
    // stay as they are.
    root->transform_->DetachFromParent();
    for (GameObject* g : done) {
        // Also covers components that never woke or were added during the callbacks. Repeating
        // RemoveTick does no harm, since it ignores an index of -1.
        for (auto& c : g->components_) {
            for (int i = 0; i < 3; ++i) RemoveTick(i, c.get());
            c->live_ = false;
            c->MarkDying();
            if (c->firstTask_) tasks_->StopAll(c.get());
            tasks_->CancelInvoke(c.get());
            if (!c->destroyed()) index_.Remove(c.get());
            c->MarkDestroyed();
        }
        g->activeInHierarchy_ = false;
        g->MarkDestroyed();
    }
    // Move the dead objects to the graveyard in one pass; memory goes after the frame.
    auto keep =
        std::stable_partition(objects_.begin(), objects_.end(), [](auto& g) { return !g->destroyed(); });
    // The stable partition keeps survivors in creation order, which the name and tag searches
    // follow when several objects match.
    for (auto it = keep; it != objects_.end(); ++it) graveyard_.push_back(std::move(*it));
    objects_.erase(keep, objects_.end());
}

void World::DontDestroyOnLoad(GameObject* go) {
    if (!IsAlive(go)) return;
    GameObject* root = go->transform_->root()->gameObject();
    if (root != go) log_.Warning("DontDestroyOnLoad applies to the root of " + go->name());
    // Only the root's scene_ is written, since the scene is assigned to a hierarchy through its
    // root.
    root->scene_ = ddolScene_;
}

GameObject* World::Find(std::string_view nameOrPath, bool includeInactive) const {
    size_t slash = nameOrPath.find('/');
    std::string_view first = nameOrPath.substr(0, slash);
    for (auto& go : objects_) {
        if (go->destroyed() || (!includeInactive && !go->activeInHierarchy()) || go->name() != first ||
            IsHidden(go.get())) {
            continue;
        }
        // A plain name matches an object at any depth, and the first in list order wins.
        if (slash == std::string_view::npos) return go.get();
        // A path must begin at a root: "UI/Panel" looks below root objects named UI. If one lacks
        // Panel, the search goes on with the next UI.
        if (go->transform()->parent()) continue;
        Transform* t = go->transform()->Find(nameOrPath.substr(slash + 1));
        if (t && (includeInactive || t->gameObject()->activeInHierarchy())) return t->gameObject();
    }
    return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
    for (auto& go : objects_) {
        if (!go->destroyed() && go->activeInHierarchy() && go->tag() == tag && !IsHidden(go.get()))
            return go.get();
    }
    return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& go : objects_) {
        if (!go->destroyed() && go->activeInHierarchy() && go->tag() == tag && !IsHidden(go.get()))
            out.push_back(go.get());
    }
    return out;
}

// ---------------------------------------------------------------- scenes

Scene* World::CreateHiddenScene(std::string name) {
    // The scene is ordinary apart from the flag, which keeps it out of the scene lists and stops
    // it from becoming active.
    Scene* s = CreateScene(std::move(name));
    s->hidden_ = true;
    return s;
}

void World::MoveToScene(GameObject* root, Scene* scene) {
    if (!IsAlive(root) || !scene || !scene->loaded_) return;
    // A child is refused, as moving it alone would separate it from its parent's scene.
    if (root->transform_->parent()) {
        log_.Warning("MoveToScene needs a root object: " + root->name());
        return;
    }
    root->scene_ = scene;
}

Object* World::FindByInstanceId(uint64_t id) const {
    // Scans each live object and its components, so the cost grows with the size of the world.
    for (auto& go : objects_) {
        if (go->destroyed()) continue;
        if (go->instanceId() == id) return go.get();
        for (auto& c : go->components_) {
            if (!c->destroyed() && c->instanceId() == id) return c.get();
        }
    }
    return nullptr;
}

Scene* World::CreateScene(std::string name, int buildIndex) {
    auto s = std::make_unique<Scene>();
    s->world_ = this;
    s->name_ = std::move(name);
    s->buildIndex_ = buildIndex;
    s->handle_ = nextSceneHandle_++;
    Scene* raw = s.get();
    // Unloading only clears loaded_ and leaves the entry here, so the returned pointer stays valid
    // while the world exists.
    scenes_.push_back(std::move(s));
    return raw;
}

void World::SetActiveScene(Scene* scene) {
    // An unsuitable scene is ignored silently and the current one stays active.
    if (scene && scene != ddolScene_ && scene->loaded_ && !scene->hidden_) activeScene_ = scene;
}

void World::UnloadScene(Scene* scene) {
    if (!scene || scene == ddolScene_ || !scene->loaded_) return;
    Scope scope(*this);
    for (GameObject* root : scene->GetRootGameObjects()) {
        // Callbacks of an earlier root may have destroyed this one.
        if (!root->destroyed()) DestroyObjectNow(root);
    }
    scene->loaded_ = false;
    if (activeScene_ == scene) {
        // The first loaded, visible scene takes over. If there is none, the pointer stays null
        // until CreateGameObject makes a new scene.
        activeScene_ = nullptr;
        for (auto& s : scenes_) {
            if (s->loaded_ && s.get() != ddolScene_ && !s->hidden_) {
                activeScene_ = s.get();
                break;
            }
        }
    }
}

std::vector<Scene*> World::loadedScenes() const {
    std::vector<Scene*> out;
    for (auto& s : scenes_) {
        if (s->loaded_ && s.get() != ddolScene_ && !s->hidden_) out.push_back(s.get());
    }
    return out;
}

Scene* World::FindScene(std::string_view name) const {
    for (auto& s : scenes_) {
        if (s->loaded_ && s.get() != ddolScene_ && !s->hidden_ && s->name_ == name) return s.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- free functions

Time& Time::Current() {
    World* w = World::Current();
    // Throws, so the dereference below is never reached with a null world.
    if (!w) FailNoCurrentWorld("Time::Current");
    return w->time();
}

Random& Random::Current() {
    World* w = World::Current();
    if (!w) FailNoCurrentWorld("Random::Current");
    return w->random();
}

// Objects and components name their own world; other kinds fall back to the current one, which may
// be null, so callers check.
static World* WorldOf(Object* o) {
    if (auto* go = dynamic_cast<GameObject*>(o)) return &go->world();
    if (auto* c = dynamic_cast<Component*>(o)) return &c->world();
    return World::Current();
}

void Destroy(Object* object, float delaySeconds) {
    if (!IsAlive(object)) return;
    // Uses the object's own world, so this works on objects and components even when no world, or
    // a different one, is current.
    if (World* w = WorldOf(object)) w->Destroy(object, delaySeconds);
}

void DestroyImmediate(Object* object) {
    if (!IsAlive(object)) return;
    if (World* w = WorldOf(object)) w->DestroyImmediate(object);
}

void DontDestroyOnLoad(GameObject* go) {
    if (IsAlive(go)) go->world().DontDestroyOnLoad(go);
}

}  // namespace orva::engine
