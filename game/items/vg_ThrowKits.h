// vg_ThrowKits.h -- on the local player: throws the marker that calls a supply drop (key "J" or the touch
// kit button), a few times per life.
#pragma once

#include "engine/input/KeyCode.h"
#include "game/core/Enums.h"
#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_ThrowKits : public vg_GameComponent {
  public:
    engine::KeyCode ThrowKey = engine::KeyCode::J;
    int AmountOfKits = 3;
    float ForceImpulse = 500;
    float CallDelay = 1.4f;
    engine::Handle<engine::GameObject> DropCallerTemplate;
    engine::Handle<engine::Transform> InstancePoint;
    std::string SpawnSound;
    PlayerClass m_class = PlayerClass::Assault;

    void Throw();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

    static void Bind();

  private:
    bool Mine() const;
    EventToken kitToken_;
};

}  // namespace orva::game
