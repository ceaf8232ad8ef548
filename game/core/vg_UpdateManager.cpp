// vg_UpdateManager.cpp -- registration into exact-size arrays and the four walks.
#include "game/core/vg_UpdateManager.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {
struct UpdateManagerStatics {
    engine::Handle<vg_UpdateManager> _instance;
};
}  // namespace

vg_UpdateManager* vg_UpdateManager::instance() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    auto& s = w->Static<UpdateManagerStatics>();
    if (!s._instance) s._instance = w->FindObjectOfType<vg_UpdateManager>();
    return s._instance.get();
}

void vg_UpdateManager::AddItem(vg_GameComponent* behaviour) {
    if (vg_UpdateManager* m = instance()) m->AddItemToArray(behaviour);
}

void vg_UpdateManager::RemoveSpecificItem(vg_GameComponent* behaviour) {
    if (vg_UpdateManager* m = instance()) m->RemoveSpecificItemFromArray(behaviour);
}

void vg_UpdateManager::AddItemToArray(vg_GameComponent* behaviour) {
    if (!engine::IsAlive(behaviour)) return;
    const uint8_t ticks = behaviour->OverriddenTicks();
    if (ticks & GameTickUpdate) {
        regularArray = ExtendAndAddItemToArray(regularArray, behaviour);
        ++regularUpdateArrayCount;
    }
    if (ticks & GameTickFixedUpdate) {
        fixedArray = ExtendAndAddItemToArray(fixedArray, behaviour);
        ++fixedUpdateArrayCount;
    }
    if (ticks & GameTickSlowUpdate) {
        slowArray = ExtendAndAddItemToArray(slowArray, behaviour);
        ++slowUpdateArrayCount;
    }
    if (ticks & GameTickLateUpdate) {
        lateArray = ExtendAndAddItemToArray(lateArray, behaviour);
        ++lateUpdateArrayCount;
    }
    RebuildSlots();
}

void vg_UpdateManager::ForgetSlots(const vg_GameComponent* c) {
    for (auto* slots : {&regularSlots_, &fixedSlots_, &lateSlots_, &slowSlots_})
        std::replace(slots->begin(), slots->end(), const_cast<vg_GameComponent*>(c),
                     static_cast<vg_GameComponent*>(nullptr));
}

namespace {
// Whether a walk may call c: the regular and slow walks skip disabled components, every walk skips
// destroyed ones.
vg_GameComponent* Callable(vg_GameComponent* c, bool needsEnabled) {
    if (!c || c->beingDestroyed() || (needsEnabled && !c->enabled())) return nullptr;
    return c;
}
}  // namespace

void vg_UpdateManager::RebuildSlots() {
    auto rebuild = [](const Array& array, std::vector<vg_GameComponent*>& slots, bool needsEnabled) {
        slots.clear();
        for (const auto& h : array) slots.push_back(Callable(h.get(), needsEnabled));  // same indices
    };
    rebuild(regularArray, regularSlots_, true);
    rebuild(fixedArray, fixedSlots_, false);
    rebuild(lateArray, lateSlots_, false);
    rebuild(slowArray, slowSlots_, true);
}

void vg_UpdateManager::RefreshSlotsOf(const vg_GameComponent* c) {
    auto refresh = [c](const Array& array, std::vector<vg_GameComponent*>& slots, bool needsEnabled) {
        for (size_t i = 0; i < array.size() && i < slots.size(); ++i) {
            vg_GameComponent* listed = array[i].get();
            if (listed == c) slots[i] = Callable(listed, needsEnabled);
        }
    };
    refresh(regularArray, regularSlots_, true);
    refresh(fixedArray, fixedSlots_, false);
    refresh(lateArray, lateSlots_, false);
    refresh(slowArray, slowSlots_, true);
}

void vg_UpdateManager::RemoveSpecificItemFromArray(vg_GameComponent* behaviour) {
    // The count follows the array's length so the two never disagree (removing a destroyed item
    // drops every destroyed element, as they all compare equal to none).
    auto removeFrom = [behaviour](Array& array, int& count) {
        if (!CheckIfArrayContainsItem(array, behaviour)) return;
        array = ShrinkAndRemoveItemToArray(array, behaviour);
        count = static_cast<int>(array.size());
    };
    removeFrom(regularArray, regularUpdateArrayCount);
    removeFrom(fixedArray, fixedUpdateArrayCount);
    removeFrom(slowArray, slowUpdateArrayCount);
    removeFrom(lateArray, lateUpdateArrayCount);
    RebuildSlots();
}

void vg_UpdateManager::RemoveSpecificItemAndDestroyIt(vg_GameComponent* behaviour) {
    if (!engine::IsAlive(behaviour)) return;
    RemoveSpecificItemFromArray(behaviour);
    engine::Destroy(behaviour->gameObject());
}

vg_UpdateManager::Array vg_UpdateManager::ExtendAndAddItemToArray(const Array& original,
                                                                  vg_GameComponent* itemToAdd) {
    size = static_cast<int>(original.size());
    Array grown;
    grown.reserve(original.size() + 1);
    grown.insert(grown.end(), original.begin(), original.end());
    grown.emplace_back(itemToAdd);
    return grown;
}

namespace {
// A destroyed (or null) item is none, and none equals every destroyed element.
const vg_GameComponent* AsNone(const vg_GameComponent* item) {
    return engine::IsAlive(item) ? item : nullptr;
}
}  // namespace

bool vg_UpdateManager::CheckIfArrayContainsItem(const Array& array, const vg_GameComponent* item) {
    const vg_GameComponent* wanted = AsNone(item);
    for (const auto& h : array)
        if (h.get() == wanted) return true;
    return false;
}

vg_UpdateManager::Array vg_UpdateManager::ShrinkAndRemoveItemToArray(const Array& original,
                                                                     const vg_GameComponent* itemToRemove) {
    const vg_GameComponent* unwanted = AsNone(itemToRemove);
    Array shrunk;
    shrunk.reserve(original.size() > 0 ? original.size() - 1 : 0);
    for (const auto& h : original)
        if (h.get() != unwanted) shrunk.push_back(h);
    return shrunk;
}

void vg_UpdateManager::Start() {
    Initializate = true;
}

namespace {
// How many slots ahead a walk asks for the component it will call: the components of a walk sit in
// memory the cache has usually lost since the last frame, and the call needs each one's first line.
constexpr int kPrefetchAhead = 8;

// Each walk re-reads the slots and the count at every step, on purpose: a component that registers or
// unregisters during a walk changes the rest of that same walk (an addition is reached in it; a removal
// before the current index skips the next element this time). A null slot is one the walk skips.
template <class Call>
void Walk(const std::vector<vg_GameComponent*>& slots, const int& count, Call&& call) {
    for (int i = 0; i < count && i < static_cast<int>(slots.size()); ++i) {
        if (i + kPrefetchAhead < static_cast<int>(slots.size())) __builtin_prefetch(slots[i + kPrefetchAhead]);
        if (vg_GameComponent* c = slots[i]) call(c);
    }
}
}  // namespace

void vg_UpdateManager::Update() {
    if (!Initializate) return;
    // The networking client's queued messages, once per frame, before the ticks that react to them.
    if (net::NetworkSession* session = net::NetworkSession::Current()) session->DispatchIncoming();
    const float now = world().time().time();
    if (slowUpdateArrayCount != 0 && now - lastSlowCall >= SlowUpdateTime) {
        lastSlowCall = now;
        Walk(slowSlots_, slowUpdateArrayCount, [](vg_GameComponent* c) { c->OnSlowUpdate(); });
    }
    Walk(regularSlots_, regularUpdateArrayCount, [](vg_GameComponent* c) { c->OnUpdate(); });
}

void vg_UpdateManager::FixedUpdate() {
    if (!Initializate) return;
    Walk(fixedSlots_, fixedUpdateArrayCount, [](vg_GameComponent* c) { c->OnFixedUpdate(); });
}

void vg_UpdateManager::LateUpdate() {
    if (!Initializate) return;
    Walk(lateSlots_, lateUpdateArrayCount, [](vg_GameComponent* c) { c->OnLateUpdate(); });
}

void vg_UpdateManager::OnDestroy() {
    regularArray = {};
    fixedArray = {};
    lateArray = {};
    slowArray = {};
    RebuildSlots();
    regularUpdateArrayCount = fixedUpdateArrayCount = lateUpdateArrayCount = slowUpdateArrayCount = 0;
}

void vg_UpdateManager::Bind() {
    reflect::Register<vg_UpdateManager>("vg_UpdateManager")
        .base<engine::Component>()
        .field("SlowUpdateTime", &vg_UpdateManager::SlowUpdateTime);
}

}  // namespace orva::game
