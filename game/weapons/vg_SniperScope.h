// vg_SniperScope.h -- the scope overlay of a sniper: fades in while aimed (with the distance to what
// the view ray hits) and hides the weapon model meanwhile; the model returns once it has faded out.
#pragma once

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_Gun;

class vg_SniperScope : public vg_GameComponent {
  public:
    std::string Scope;                                               // sprite name of the overlay
    std::vector<engine::Handle<engine::GameObject>> OnScopeDisable;  // hidden while scoped
    bool ShowDistance = true;
    float FadeSpeed = 12;
    float m_alpha = 0;  // the overlay's alpha
    float m_dist = 0;
    bool returnedAim = false;
    bool overlayShown = false;
    std::string DistanceText;
    engine::Handle<vg_Gun> Gun;

    void Awake() override;
    void OnDisable() override;
    void OnUpdate() override;

    static void Bind();
};

}  // namespace orva::game
