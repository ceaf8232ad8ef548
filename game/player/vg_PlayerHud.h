// vg_PlayerHud.h -- the local player's own HUD widgets: health bar and number, damage overlay and the
// direction of the last hit, the hit marker, and the held weapon's rounds, reserve and fire mode.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/ui/Image.h"

namespace orva::engine::ui {
class Text;
class Image;
class RectTransform;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_PlayerHud : public engine::Component {
  public:
    static void Bind();

    // ---- designer references ----
    engine::Handle<engine::ui::Text> HealthText, AmmoText;
    engine::Handle<engine::ui::Text> ClipText, FireModeText;  // without ClipText, AmmoText shows "30 / 90"
    engine::Handle<engine::ui::Image> HealthBar, DamageOverlay;
    engine::Handle<engine::GameObject> HitMarker;
    engine::Handle<engine::ui::RectTransform> DamageIndicator;  // turned towards the last hit
    float HitMarkerSeconds = 0.25f;

    // What the held weapon shows ("30 / 90"); empty shows "--".
    static void SetAmmo(const std::string& text);

    void Update() override;

  private:
    void ShowHits();
    void ShowAmmo(engine::GameObject* player);
    // Per match: the hits the local player made so far, and how long the marker stays.
    int hitsSeen_ = 0;
    float markerLeft_ = 0;
};

}  // namespace orva::game
