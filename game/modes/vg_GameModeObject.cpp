/*
 * Awake turns the object off unless the peer is connected, the room is ready and the room's mode
 * equals m_GameMode, FFA when unset.
 */
#include "game/modes/vg_GameModeObject.h"

#include "engine/core/GameObject.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

void vg_GameModeObject::Bind() {
    reflect::Register<vg_GameModeObject>("vg_GameModeObject")
        .base<vg_NetworkHelper>()
        .field("m_GameMode", &vg_GameModeObject::m_GameMode);
}

void vg_GameModeObject::Awake() {
    bool on = isConnected() && isRoomReady() && GetGameMode() == m_GameMode;
    gameObject()->SetActive(on);
}

}  // namespace orva::game
