/*
 * Finds a weapon's record in the loaded game data by GunID, using record 0 for a negative or too
 * large index, and registers the shared weapon fields for reflection.
 */
#include "game/weapons/vg_GunBase.h"

#include "engine/reflect/Registry.h"

namespace orva::game {

vg_GunInfo* vg_GunBase::LookUpInfo() const {
    vg_GameData* data = vg_GameData::Instance();
    if (!data || data->AllWeapons.empty()) return nullptr;
    size_t i = GunID >= 0 && static_cast<size_t>(GunID) < data->AllWeapons.size() ? GunID : 0;
    return &data->AllWeapons[i];
}

void vg_GunBase::Bind() {
    reflect::Register<vg_GunBase>("vg_GunBase")
        .base<vg_GameComponent>()
        .field("GunID", &vg_GunBase::GunID)
        .field("bulletsLeft", &vg_GunBase::bulletsLeft);
}

}  // namespace orva::game
