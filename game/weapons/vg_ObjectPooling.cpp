/*
 * Keeps a ring of ready-made copies for each registered name and hands them out in turn. Awake
 * fills the rings through RegisterObject, and Instantiate then places and re-enables the next
 * copy. Callers do not hand copies back: one is reclaimed when its turn comes round, so the ring's
 * size limits how many can be in use at once.
 */
#include "game/weapons/vg_ObjectPooling.h"

#include "engine/assets/Assets.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

namespace {
struct PoolStatics {
    engine::Handle<vg_ObjectPooling> instance;
};
}  // namespace

vg_ObjectPooling* vg_ObjectPooling::Instance() {
    auto& s = engine::WorldStatic<PoolStatics>::Get();
    // The search is repeated while the handle is empty. The result can still be null, so callers
    // must check it.
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_ObjectPooling>();
    return s.instance.get();
}

void vg_ObjectPooling::Awake() {
    for (const PreRegister& r : RegistreOnStart) RegisterObject(r.Name, r.Template.get(), r.Lenght);
}

engine::GameObject* vg_ObjectPooling::MakeCopy(PoolObject& pool) {
    engine::GameObject* copy = engine::Instantiate(pool.Template.get(), transform());
    if (copy) copy->SetActive(false);
    return copy;
}

void vg_ObjectPooling::RegisterObject(const std::string& name, engine::GameObject* templateObject,
                                      int count) {
    if (!templateObject) {
        world().log().Warning("Pool entry " + name + ": its template has not been assigned");
        return;
    }
    PoolObject pool;
    pool.Name = name;
    pool.Template = templateObject;
    // A count of 0 still registers the name, but Instantiate then returns null without logging.
    for (int i = 0; i < count; ++i) pool.PoolList.push_back(MakeCopy(pool));
    // Names are not checked for duplicates; Instantiate stops at the first match, so a later entry
    // of the same name is not used.
    PoolObjectList.push_back(std::move(pool));
}

engine::GameObject* vg_ObjectPooling::Instantiate(std::string_view objectName, engine::Vector3 position,
                                                  engine::Quaternion rotation) {
    for (PoolObject& pool : PoolObjectList) {
        if (pool.Name != objectName) continue;
        if (pool.PoolList.empty()) return nullptr;
        auto& slot = pool.PoolList[pool.CurrentPool];
        // A copy destroyed elsewhere while in use is replaced when its slot comes up.
        if (!slot) slot = MakeCopy(pool);
        engine::GameObject* go = slot.get();
        // With 3 copies the slots run 0, 1, 2, 0, so the fourth request takes back the first copy
        // even if it is still showing. Advancing before the null test keeps a failed copy from
        // blocking the ring.
        pool.CurrentPool = (pool.CurrentPool + 1) % static_cast<int>(pool.PoolList.size());
        if (!go) return nullptr;
        // A decal or blood left under a hit collider comes back to the pool when reused.
        if (go->transform()->parent() != transform()) go->transform()->SetParent(transform(), true);
        go->transform()->SetPositionAndRotation(position, rotation);
        if (go->activeSelf()) go->SetActive(false);  // re-armed from the start, as a fresh copy
        // Enabled only after placement, so code that runs on enable sees the new position.
        go->SetActive(true);
        return go;
    }
    world().log().Error("Object " + std::string(objectName) + " has not been register for pooling.");
    return nullptr;
}

void vg_ObjectPooling::Bind() {
    reflect::Register<PreRegister>("PreRegister")
        .field("Name", &PreRegister::Name)
        .field("Template", &PreRegister::Template)
        .field("Lenght", &PreRegister::Lenght);
    reflect::Register<vg_ObjectPooling>("vg_ObjectPooling")
        .base<engine::Component>()
        .field("RegistreOnStart", &vg_ObjectPooling::RegistreOnStart);
}

}  // namespace orva::game
