// vg_GunPickUp.h -- a weapon lying in the scene: offers itself to the local player who touches or looks at
// it and sends the request to take it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Vector3.h"
#include "engine/physics/Contacts.h"
#include "game/core/vg_GameComponent.h"

namespace orva::net {
class NetworkView;
}

namespace orva::game {

class vg_PickGunManager;
struct vg_GunInfo;

enum class DetectMode { Raycast = 0, Trigger = 1 };

struct m_Info {
    int Clips = 0;
    int Bullets = 0;
};

class vg_GunPickUp : public vg_GameComponent, public engine::PhysicsListener {
  public:
    // ---- designer settings ----
    int GunID = 0;
    DetectMode m_DetectMode = DetectMode::Trigger;
    bool PickupOnCollide = true;
    bool AutoDestroy = true;
    float DestroyIn = 15;
    m_Info Info;

    // ---- life of the pick-up ----
    bool SentPickup = false;
    bool Into = false;
    bool Equiped = false;  // the player already carries this knife (spelled so)
    bool isFocus = false;
    engine::Handle<vg_PickGunManager> PUM;
    engine::Handle<net::NetworkView> localPlayerIn;
    uint8_t uniqueLocal = 0;
    std::string Prompt;  // what the HUD prompt says while offered; empty when hidden
    engine::Vector3 Origin;  // where it was placed or dropped: the same on every peer, unlike where it rolled

    void Pickup();
    void FocusThis(bool focus);
    void IsFocus(bool focus) { isFocus = focus; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnUpdate() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

    static void Bind();

  private:
    void SetPrompt(bool show);
    engine::Task AllowCollide();
};

}  // namespace orva::game
