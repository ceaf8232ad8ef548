// vg_GameComponent.cpp -- registration with the dispatcher follows the component's enabled life.
#include "game/core/vg_GameComponent.h"

#include "engine/reflect/Registry.h"
#include "game/core/vg_UpdateManager.h"

namespace orva::game {

uint8_t vg_GameComponent::OverriddenTicks() const {
    const reflect::TypeInfo* t = reflectType();
    return t ? static_cast<uint8_t>((t->userFlags >> kGameTickShift) & 0xF) : 0;
}

// A component still listed when it is freed (a subclass that skipped the base OnDisable/OnDestroy)
// leaves its dispatcher here, so the dispatcher's raw slots never point at freed memory.
vg_GameComponent::~vg_GameComponent() {
    if (vg_UpdateManager* m = manager_.get()) m->ForgetSlots(this);
}

void vg_GameComponent::Register() {
    if (isRegister) return;
    vg_UpdateManager* m = vg_UpdateManager::instance();
    if (m) m->AddItemToArray(this);
    manager_ = m;
    isRegister = true;
}

void vg_GameComponent::Unregister() {
    if (!isRegister) return;
    if (vg_UpdateManager* m = manager_ ? manager_.get() : vg_UpdateManager::instance())
        m->RemoveSpecificItemFromArray(this);
    manager_.reset();
    isRegister = false;
}

void vg_GameComponent::OnEnabledOrDyingChanged() {
    if (!isRegister) return;
    if (vg_UpdateManager* m = manager_.get()) m->RefreshSlotsOf(this);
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
