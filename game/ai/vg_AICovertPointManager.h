// vg_AICovertPointManager.h -- the scene's cover points and the look-ups bots choose cover with.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace orva::game {

class vg_AICoverPoint;

class vg_AICovertPointManager : public engine::Component {
  public:
    static void Bind();
    float MaxDistance = 50;
    bool ShowGizmos = true;  // editor display only

    // Every cover point of the scene, in registration order (world-local).
    static std::vector<engine::Handle<vg_AICoverPoint>>& AllCovers();
    static void Register(vg_AICoverPoint* point);
    static void Unregister(vg_AICoverPoint* point);
    static vg_AICovertPointManager* Instance();

    // Nearest point strictly closer than MaxDistance (skipping `overrdidePoint`); ties keep the earlier.
    vg_AICoverPoint* GetCloseCover(engine::Transform* target, vg_AICoverPoint* overrdidePoint = nullptr) const;
    vg_AICoverPoint* GetCloseCoverForced(engine::Transform* target) const;
    // A random point within radius (inclusive); a random one of all when none is that close.
    vg_AICoverPoint* GetCoverOnRadius(engine::Transform* target, float radius) const;

    void OnDestroy() override;

  private:
    vg_AICoverPoint* Nearest(engine::Vector3 from, float below, vg_AICoverPoint* skip) const;
};

}  // namespace orva::game
