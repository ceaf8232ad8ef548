// vg_AIHitBox.h -- one body part of a bot: a hit on it becomes a health call, the head with a fixed damage.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Vector3.h"
#include "game/core/Enums.h"

namespace orva::engine {
class Collider;
}

namespace orva::game {

class vg_AIShooterHealth;

class vg_AIHitBox : public engine::Component {
  public:
    static void Bind();
    static constexpr int kHeadDamage = 100;
    engine::Handle<vg_AIShooterHealth> AI;
    engine::Handle<engine::Collider> m_Collider;
    bool isHead = false;

    void DoDamage(int damage, const std::string& wn, engine::Vector3 direction, int viewID, bool fromBot, int team);
    void Awake() override;
};

}  // namespace orva::game
