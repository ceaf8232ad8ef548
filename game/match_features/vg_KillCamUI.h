// vg_KillCamUI.h -- the kill camera's HUD panel: the killer's name and remaining health and the weapon.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace orva::game {

class vg_KillCamUI : public engine::Component {
  public:
    static void Bind();

    engine::Handle<engine::ui::Text> KillerNameText, KillerHealthText, GunNameText;
    engine::Handle<engine::ui::Image> GunImage;
    engine::Handle<engine::ui::Text> KillCamSpectatingText;

    // What the panel shows (kept when a widget is missing; read by tests and the headless front end).
    std::string KillerName, KillerHealth, GunName, GunIcon, Spectating;

    void Show(const std::string& killer, int gunID);
};

}  // namespace orva::game
