// vg_PlayerHud.h -- the local player's own HUD widgets: health bar and number, damage overlay, and the held
// weapon's rounds, reserve and fire mode. The crosshair, hit marker and damage indicator are game/hud's.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/ui/Image.h"

namespace orva::engine::ui {
class Text;
class Image;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_PlayerHud : public engine::Component {
  public:
    static void Bind();

    // ---- designer references ----
    engine::Handle<engine::ui::Text> HealthText, AmmoText;
    engine::Handle<engine::ui::Text> ClipText, FireModeText;  // without ClipText, AmmoText shows "30 / 90"
    engine::Handle<engine::ui::Image> HealthBar, DamageOverlay;

    // What the held weapon shows ("30 / 90"); empty shows "--".
    static void SetAmmo(const std::string& text);

    void Update() override;

  private:
    void ShowAmmo(engine::GameObject* player);
};

}  // namespace orva::game
