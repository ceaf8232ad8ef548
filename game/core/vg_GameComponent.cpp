// vg_GameComponent.cpp -- registration with the dispatcher follows the component's enabled life.
#include "game/core/vg_GameComponent.h"

#include "game/core/vg_UpdateManager.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

uint8_t vg_GameComponent::OverriddenTicks() const {
    const reflect::TypeInfo* t = reflectType();
    return t ? static_cast<uint8_t>((t->userFlags >> kGameTickShift) & 0xF) : 0;
}

void vg_GameComponent::Register() {
    if (isRegister) return;
    vg_UpdateManager::AddItem(this);
    isRegister = true;
}

void vg_GameComponent::Unregister() {
    if (!isRegister) return;
    vg_UpdateManager::RemoveSpecificItem(this);
    isRegister = false;
}

void vg_GameComponent::Awake() {
    Register();
}
void vg_GameComponent::OnEnable() {
    Register();
}
void vg_GameComponent::OnDisable() {
    Unregister();
}
void vg_GameComponent::OnDestroy() {
    Unregister();
}

void vg_GameComponent::Bind() {
    reflect::Register<vg_GameComponent>("vg_GameComponent").base<vg_NetworkHelper>();
}

}  // namespace orva::game
