#include "game/match/vg_SpawnPoint.h"

#include "engine/reflect/Registry.h"
#include "game/match/vg_GameManager.h"

namespace orva::game {

void vg_SpawnPoint::Start() {
    // Points are visible only while the scene is designed; the match flow has no renderer to hide.
}

void vg_SpawnPoint::OnEnable() {
    vg_GameManager* m = Manager ? Manager.get() : vg_GameManager::Instance();
    if (m) m->RegisterSpawnPoint(this);
}

void vg_SpawnPoint::Bind() {
    reflect::Register<vg_SpawnPoint>("vg_SpawnPoint")
        .base<vg_NetworkHelper>()
        .field("m_Team", &vg_SpawnPoint::m_Team)
        .field("SpawnSpace", &vg_SpawnPoint::SpawnSpace)
        .field("Manager", &vg_SpawnPoint::Manager);
}

}  // namespace orva::game
