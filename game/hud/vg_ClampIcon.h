// vg_ClampIcon.h -- an icon over a point of the world for a while (a team-mate's death): what it shows is
// read by the HUD each frame; it puts its pooled object away when its time is up.
#pragma once

#include <string>

#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_ClampIcon : public vg_GameComponent {
  public:
    static void Bind();

    // ---- what the icon shows ----
    std::string Icon;
    float Size = 20;
    bool Visible = false;

    // Shows icon at size for seconds, then hides it and deactivates the object (back to its pool).
    void SetTempIcon(const std::string& icon, float seconds, float size);
    void Hide();
};

}  // namespace orva::game
