#include "game/account/vg_DataBase.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

namespace {

struct DataBaseStatics {
    engine::Handle<vg_DataBase> instance;
    Event<const LoginUserInfo&> onUpdateData;
};

DataBaseStatics& Statics() {
    return engine::WorldStatic<DataBaseStatics>::Get();
}

}  // namespace

Event<const LoginUserInfo&>& vg_DataBase::OnUpdateData() {
    return Statics().onUpdateData;
}

vg_DataBase* vg_DataBase::Instance() {
    auto& s = Statics();
    if (!s.instance) {
        engine::World* w = engine::World::Current();
        if (w) s.instance = w->FindObjectOfType<vg_DataBase>();
    }
    return s.instance.get();
}

vg_DataBase* vg_DataBase::CreateGuest(engine::World& world) {
    engine::World::Scope scope(world);
    if (vg_DataBase* existing = Instance()) return existing;
    auto* db = world.CreateGameObject("DataBase")->AddComponent<vg_DataBase>();
    db->setIsGuest(true);
    Statics().instance = db;
    return db;
}

void vg_DataBase::Awake() {
    world().DontDestroyOnLoad(gameObject());
}

void vg_DataBase::OnLogin(const LoginUserInfo& info) {
    isLogged_ = true;
    isGuest_ = false;
    LocalUser = std::make_unique<LoginUserInfo>(info);
}

void vg_DataBase::RecordTime() {
    StartPlayTime = world().time().time();
    world().log().Info("Start track play time on : " + std::to_string(StartPlayTime));
}

void vg_DataBase::FireUpdateData() {
    if (LocalUser && OnUpdateData().HasHandlers()) OnUpdateData().Invoke(*LocalUser);
}

void vg_DataBase::Bind() {
    reflect::Register<vg_DataBase>("vg_DataBase")
        .base<engine::Component>()
        .field("StartPlayTime", &vg_DataBase::StartPlayTime)
        .field("isSavingData", &vg_DataBase::isSavingData)
        .method("RecordTime", &vg_DataBase::RecordTime)
        .method("FireUpdateData", &vg_DataBase::FireUpdateData);
}

}  // namespace orva::game
