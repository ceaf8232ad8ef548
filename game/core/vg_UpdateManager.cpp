// vg_UpdateManager.cpp -- registration into exact-size arrays and the four walks.
#include "game/core/vg_UpdateManager.h"

#include "engine/core/World.h"
#include "net/client/NetworkSession.h"
#include "engine/reflect/Registry.h"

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

// Each walk re-reads the array and its count at every step, on purpose: a component that registers or
// unregisters during a walk changes the rest of that same walk (an addition is reached in it; a removal
// before the current index skips the next element this time).
void vg_UpdateManager::Update() {
    if (!Initializate) return;
    // The networking client's queued messages, once per frame, before the ticks that react to them.
    if (net::NetworkSession* session = net::NetworkSession::Current()) session->DispatchIncoming();
    const float now = world().time().time();
    if (slowUpdateArrayCount != 0 && now - lastSlowCall >= SlowUpdateTime) {
        lastSlowCall = now;
        for (int i = 0; i < slowUpdateArrayCount && i < static_cast<int>(slowArray.size()); ++i) {
            vg_GameComponent* c = slowArray[i].get();
            if (c && c->enabled()) c->OnSlowUpdate();
        }
    }
    for (int i = 0; i < regularUpdateArrayCount && i < static_cast<int>(regularArray.size()); ++i) {
        vg_GameComponent* c = regularArray[i].get();
        if (c && c->enabled()) c->OnUpdate();
    }
}

void vg_UpdateManager::FixedUpdate() {
    if (!Initializate) return;
    for (int i = 0; i < fixedUpdateArrayCount && i < static_cast<int>(fixedArray.size()); ++i) {
        if (vg_GameComponent* c = fixedArray[i].get()) c->OnFixedUpdate();
    }
}

void vg_UpdateManager::LateUpdate() {
    if (!Initializate) return;
    for (int i = 0; i < lateUpdateArrayCount && i < static_cast<int>(lateArray.size()); ++i) {
        if (vg_GameComponent* c = lateArray[i].get()) c->OnLateUpdate();
    }
}

void vg_UpdateManager::OnDestroy() {
    regularArray = {};
    fixedArray = {};
    lateArray = {};
    slowArray = {};
    regularUpdateArrayCount = fixedUpdateArrayCount = lateUpdateArrayCount = slowUpdateArrayCount = 0;
}

void vg_UpdateManager::Bind() {
    reflect::Register<vg_UpdateManager>("vg_UpdateManager")
        .base<engine::Component>()
        .field("SlowUpdateTime", &vg_UpdateManager::SlowUpdateTime);
}

}  // namespace orva::game
