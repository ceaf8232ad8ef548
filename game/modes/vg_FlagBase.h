// vg_FlagBase.h -- base of objects a player can take: who may take it and what taking it does.
#pragma once

#include "engine/physics/Contacts.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_PlayerSettings;

class vg_FlagBase : public vg_GameComponent, public engine::PhysicsListener {
  public:
    static void Bind();

    virtual bool CanBePickedUpBy(vg_PlayerSettings* logic) = 0;
    virtual void OnPickup(vg_PlayerSettings* logic) = 0;

  protected:
    vg_FlagBase() = default;
    // The flag's networked object, looked up on first use.
    net::NetworkView* FlagView();

  private:
    engine::Handle<net::NetworkView> view_;
};

}  // namespace orva::game
