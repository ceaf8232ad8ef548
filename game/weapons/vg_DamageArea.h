// vg_DamageArea.h -- a burning area (a fire bomb's, or placed in a level): every peer lets its own local
// player take the burn while he stands in it; bots burn on the thrower's peer only.
#pragma once

#include <string>
#include <vector>

#include "engine/physics/Contacts.h"
#include "game/core/DamageData.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_PlayerDamageManager;

enum class AreaType { Repeting = 0, OneTime = 1 };  // (spelled so)

class vg_DamageArea : public vg_GameComponent, public engine::PhysicsListener {
  public:
    // ---- designer settings ----
    AreaType m_Type = AreaType::OneTime;
    int Damage = 5;
    float LifeTime = 0;  // seconds before the area goes out; 0 keeps it (a level's fire)

    // ---- life of the area ----
    bool isPlayerCaused = false;
    std::optional<DamageData> cacheInformation;
    std::vector<engine::Handle<vg_PlayerDamageManager>> AllHitted;  // (spelled so)
    std::vector<engine::Handle<engine::Component>> AIHitted;
    bool isNetwork = false;
    int WeaponID = -1;  // the fire bomb's gun ID, when it came from one

    void SetInfo(const std::string& from, bool isNetwork);

    void Start() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

    static void Bind();

  private:
    int FireGunID() const;
    engine::Component* BotHealth(engine::Collider* c) const;
    void StopBot(engine::Component* bot);
};

}  // namespace orva::game
