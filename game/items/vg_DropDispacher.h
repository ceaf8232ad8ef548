// vg_DropDispacher.h -- the scene's supply-drop hub (spelled so): turns a marker's call into one delivery
// that every peer plays ("RpcKitDelivery").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

struct DropInfo {
    std::string Name;
    engine::Handle<engine::GameObject> Template;  // the kit left on the ground
};

class vg_DropDispacher : public vg_GameComponent {
  public:
    // Receipt bounds: a marker lands within this of its thrower, and a character calls at most this many.
    static constexpr float kMarkerReach = 40;
    static constexpr int kCallsPerCharacter = 3;

    engine::Handle<engine::GameObject> DropDeliveryTemplate;
    float DeliveryTime = 10;
    std::vector<DropInfo> AvailableDrops;
    int Deliveries = 0;  // deliveries started on this peer (a counter for reports)

    void RpcKitDelivery(engine::Vector3 position, int index);

    void OnEnable() override;
    void OnDisable() override;

    static void Bind();

  private:
    void OnKitAir(engine::Vector3 position, int kit);
    std::string Check(engine::Vector3 position, int index);
    EventToken airToken_;
    std::map<int, int> callsByCharacter_;  // view id -> deliveries it called
};

}  // namespace orva::game
