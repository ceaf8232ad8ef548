// vg_DropDelivery.h -- one supply drop on its way: marks the spot, lowers the package from the sky and
// leaves the kit where it lands.
#pragma once

#include <string>

#include "game/core/vg_GameComponent.h"

namespace orva::engine::ui {
class Text;
}

namespace orva::game {

class vg_DropDelivery : public vg_GameComponent {
  public:
    engine::Handle<engine::Transform> PackageHolder;
    engine::Handle<engine::Transform> CircleTransform;
    engine::Handle<engine::GameObject> DeliveryEffect;
    engine::Handle<engine::ui::Text> TimeText;
    std::string DropSound;
    float DeliveryTime = 4;
    engine::Handle<engine::GameObject> InstaceTemplate;  // the kit (spelled so)
    std::string TimeLabel;                               // what the timer shows
    bool landed = false;

    void Dispatch(engine::Vector3 position, float deliveryTime, engine::GameObject* kit);

    static void Bind();

  private:
    engine::Task Deliver(engine::Vector3 position);
};

}  // namespace orva::game
