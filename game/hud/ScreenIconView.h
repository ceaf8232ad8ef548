// ScreenIconView.h -- one icon drawn on screen over a point of the world (a team-mate's death mark, a flag),
// on an overlay canvas that every such icon shares, drawn over the name plates and under the HUD.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Color.h"
#include "engine/core/Object.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace orva::engine {
class World;
namespace ui {
class Image;
}  // namespace ui
}  // namespace orva::engine

namespace orva::game {

// What one icon shows; its size in screen pixels.
struct ScreenIconLook {
    std::string sprite;
    engine::Color color = engine::Color::white();
    float size = 20;
};

class ScreenIconView {
  public:
    // Where a world point shows on the screen through the camera the match renders (else the one the
    // window draws), in pixels from the lower-left corner; none behind that camera or without one.
    static std::optional<engine::Vector2> ScreenPointOf(engine::World& world, engine::Vector3 point);

    // `name` names the icon's widget (its first show only). `centre` is in pixels from the lower-left.
    void Show(engine::World& world, const std::string& name, const ScreenIconLook& look,
              engine::Vector2 centre);
    // Shown over the point while it is in front of the camera, hidden otherwise.
    void Follow(engine::World& world, const std::string& name, const ScreenIconLook& look,
                engine::Vector3 point);
    void Hide();
    void Destroy();

    static constexpr int kCanvasOrder = -90;

  private:
    engine::Handle<engine::ui::Image> image_;
};

}  // namespace orva::game
