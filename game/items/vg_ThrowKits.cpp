/*
 * Throws a marker that calls in a kit, from either the key polled in OnUpdate or the touch
 * button's event. Both paths end in Throw, which checks ownership and the remaining count, spawns
 * the marker and hands it the kit number and delay. The kit number follows from the class read
 * once in Start.
 */
#include "game/items/vg_ThrowKits.h"

#include "engine/assets/Assets.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Registry.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/core/vg_GameData.h"
#include "game/items/vg_DropCaller.h"
#include "game/match/vg_RoomMenu.h"
#include "net/client/NetworkView.h"

namespace orva::game {

// The view sits on the root of the hierarchy, not on this object. With no view there is no other
// owner, so the player counts as local.
bool vg_ThrowKits::Mine() const {
    auto* view = transform()->root()->gameObject()->GetComponent<net::NetworkView>();
    return !view || view->isMine();
}

void vg_ThrowKits::Start() {
    m_class = vg_RoomMenu::playerClass();
}

void vg_ThrowKits::OnEnable() {
    vg_GameComponent::OnEnable();
    kitToken_ = vg_TouchHelper::OnKit().Add([this] { Throw(); });
}

void vg_ThrowKits::OnDisable() {
    // The callback captures this, so it must be gone before the component stops being active.
    vg_TouchHelper::OnKit().Remove(&kitToken_);
    vg_GameComponent::OnDisable();
}

void vg_ThrowKits::OnUpdate() {
    vg_GameData* data = vg_GameData::Instance();
    // While the player types in the chat, the throw key is just a letter.
    if (data && data->isChating) return;
    if (engine::Input::Of(world()).GetKeyDown(ThrowKey)) Throw();
}

// Assault and Recon call ammunition (kit 1), Support and Engineer medical kits (kit 0).
void vg_ThrowKits::Throw() {
    if (!Mine() || AmountOfKits <= 0 || !DropCallerTemplate) return;
    --AmountOfKits;
    engine::Vector3 at = InstancePoint ? InstancePoint->position() : transform()->position();
    engine::GameObject* marker =
        engine::Instantiate(DropCallerTemplate.get(), at, engine::Quaternion::identity());
    if (!marker) return;
    int kit = m_class == PlayerClass::Assault || m_class == PlayerClass::Recon ? 1 : 0;
    if (auto* caller = marker->GetComponent<vg_DropCaller>()) caller->SetUp(kit, CallDelay);
    // The push follows this object's facing; a marker without a body simply stays where it was
    // spawned.
    if (auto* rb = marker->GetComponent<engine::Rigidbody>())
        rb->AddForce(transform()->forward() * ForceImpulse);
}

void vg_ThrowKits::Bind() {
    using T = vg_ThrowKits;
    reflect::Register<T>("vg_ThrowKits")
        .base<vg_GameComponent>()
        .field("ThrowKey", &T::ThrowKey)
        .field("AmountOfKits", &T::AmountOfKits)
        .field("ForceImpulse", &T::ForceImpulse)
        .field("CallDelay", &T::CallDelay)
        .field("DropCallerTemplate", &T::DropCallerTemplate)
        .field("InstancePoint", &T::InstancePoint)
        .field("SpawnSound", &T::SpawnSound)
        .method("Throw", &T::Throw);
}

}  // namespace orva::game
