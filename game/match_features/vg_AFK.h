// vg_AFK.h -- removes a player who gives no input for the configured time: a countdown warning in the last
// seconds, then the player leaves the room by himself and the lobby tells him why.
#pragma once

#include "engine/core/Vector2.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_UIReferences;

class vg_AFK : public vg_GameComponent {
  public:
    static void Bind();
    static constexpr float kWarnSeconds = 10;

    float lastInput = 0;
    engine::Vector2 oldMousePosition;
    bool Leaving = false;
    bool Watching = false;
    engine::Handle<vg_UIReferences> UIReferences;
    float AFKTimeLimit = 60;
    // What the HUD's AFK text shows (empty when hidden).
    std::string WarningLabel;

    void Awake() override;
    void OnUpdate() override;

  private:
    void ShowWarning(const std::string& text);
};

}  // namespace orva::game
