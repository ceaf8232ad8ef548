/*
 * Fades the scope overlay by easing m_alpha toward 1 while the gun is aimed and not reloading, and
 * toward 0 otherwise. The objects in OnScopeDisable go off as soon as aiming starts but return
 * only once the fade is nearly done, with returnedAim making that return happen once per aim.
 */
#include "game/weapons/vg_SniperScope.h"

#include <cstdio>

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/weapons/vg_Gun.h"

namespace orva::game {

void vg_SniperScope::Awake() {
    vg_GameComponent::Awake();
    if (!Gun) Gun = gameObject()->GetComponentInParent<vg_Gun>(true);
    m_alpha = 0;
    overlayShown = false;
}

void vg_SniperScope::OnDisable() {
    // The fade is cut short here but returnedAim is left alone, so objects hidden at this moment
    // come back on the first unaimed update.
    m_alpha = 0;
    overlayShown = false;
    vg_GameComponent::OnDisable();
}

void vg_SniperScope::OnUpdate() {
    if (!Gun || Scope.empty()) return;
    float k = world().time().deltaTime() * FadeSpeed;
    if (Gun->isAimed && !Gun->isReloading) {
        if (ShowDistance) {
            engine::Transform* cam = Gun->PlayerCamera ? Gun->PlayerCamera->transform() : transform();
            engine::RaycastHit h;
            // Leaves out the player layer, so the ray does not measure to a player; a miss within
            // 1000 units reads as 0.
            uint32_t mask = engine::LayerMask::DefaultRaycastLayers & ~(1u << engine::Layer::Player);
            m_dist =
                engine::PhysicsWorld::Of(world()).Raycast(cam->position(), cam->forward(), &h, 1000, mask)
                    ? h.distance
                    : 0;
        }
        m_alpha = engine::Mathf::Lerp(m_alpha, 1, k);
        for (auto& o : OnScopeDisable)
            if (o) o->SetActive(false);
        returnedAim = false;
    } else {
        m_alpha = engine::Mathf::Lerp(m_alpha, 0, k);
        if (m_alpha < 0.1f && !returnedAim) {
            Gun->SetToAim();
            returnedAim = true;
            for (auto& o : OnScopeDisable)
                if (o) o->SetActive(true);
        }
    }
    if (ShowDistance) {
        char buf[32];
        // Rounds to whole units with at least two digits: 7.4 gives 07.
        std::snprintf(buf, sizeof buf, "%02.0f", m_dist);
        DistanceText = std::string(buf) + "<size=10>m</size>";
    }
    // The eased alpha only approaches 0, so a small threshold decides when the overlay is gone.
    overlayShown = m_alpha > 0.001f;
}

void vg_SniperScope::Bind() {
    reflect::Register<vg_SniperScope>("vg_SniperScope")
        .base<vg_GameComponent>()
        .field("Scope", &vg_SniperScope::Scope)
        .field("OnScopeDisable", &vg_SniperScope::OnScopeDisable)
        .field("ShowDistance", &vg_SniperScope::ShowDistance)
        .field("FadeSpeed", &vg_SniperScope::FadeSpeed);
}

}  // namespace orva::game
