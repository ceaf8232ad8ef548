// vg_DrawName.h -- the name plate over a player or bot: the name, or an icon when far, and a health bar.
#pragma once

#include <string>

#include "engine/core/Color.h"
#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"
#include "game/player/NamePlateView.h"

namespace orva::game {

class vg_DrawName : public vg_GameComponent {
  public:
    bool isBot = false;
    float LargeIconSize = 20;
    float HealthBarHeight = 4;
    engine::Color HealthBackColor = engine::Color(0, 0, 0, 0.5f);
    engine::Color HealthBarColor = engine::Color(0, 1, 0, 1);
    float m_HideDistance = 40;
    std::string m_HideTexture = "MateFar", TalkingIcon = "Talking", BarTexture;
    std::string m_PlayerName;
    engine::Handle<engine::Transform> m_Target;
    float m_dist = 0;
    bool ShowHealthBar = true;
    bool isFinish = false;

    // ---- what the plate shows this frame (read by tests and the window) ----
    bool Visible = false;
    bool ShowsIcon = false;
    bool Talking = false;  // the talking icon shows while this player's voice plays
    float BarBackWidth = 0, BarFillWidth = 0;
    engine::Color NameColor = engine::Color::white();  // the team's colour, set by whoever names the plate

    static void Bind();
    void SetName(const std::string& name) { m_PlayerName = name; }
    void SetTeamColor(engine::Color c) { NameColor = c; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnUpdate() override;
    // After the cameras have moved: the widgets follow the target on screen.
    void OnLateUpdate() override;

  private:
    EventToken roundEnd_;
    NamePlateView view_;
};

}  // namespace orva::game
