// vg_ClampIcon.h -- an icon over a point of the world for a while (a team-mate's death), drawn on screen
// where that point shows; it puts its pooled object away when its time is up.
#pragma once

#include <string>

#include "game/core/vg_GameComponent.h"
#include "game/hud/ScreenIconView.h"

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

    void OnDisable() override;
    void OnDestroy() override;
    // After the cameras have moved: the icon follows its point on screen.
    void OnLateUpdate() override;

  private:
    ScreenIconView view_;
};

}  // namespace orva::game
