// NamePlateView.h -- the widgets that draw one name plate on screen: the name, the health bar, the
// talking icon beside the name, or the far icon; all on one overlay canvas shared by every plate.
#pragma once

#include <string>

#include "engine/core/Color.h"
#include "engine/core/Object.h"
#include "engine/core/Vector2.h"

namespace orva::engine {
class GameObject;
class World;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace orva::engine

namespace orva::game {

// What one plate shows this frame; sizes in screen pixels.
struct NamePlateLook {
    std::string name;
    engine::Color nameColor = engine::Color::white();
    bool far = false;  // the far icon instead of the name and bar
    std::string farIcon, talkingIcon;
    float farIconSize = 20;
    bool talking = false;
    bool healthBar = false;
    float barHeight = 4, barBackWidth = 100, barFillWidth = 0;
    engine::Color barBack, barFill;
};

class NamePlateView {
  public:
    // The widgets live on the scene's name-plate canvas (made on first use; drawn under every screen).
    // `at` is the point the plate stands on, in pixels from the screen's lower-left corner.
    void Show(engine::World& world, const NamePlateLook& look, engine::Vector2 at);
    void Hide();
    void Destroy();

    static constexpr int kCanvasOrder = -100;

  private:
    void Build(engine::World& world);

    engine::Handle<engine::GameObject> root_;
    engine::Handle<engine::ui::Text> name_;
    engine::Handle<engine::ui::Image> barBack_, barFill_, talking_, far_;
};

}  // namespace orva::game
