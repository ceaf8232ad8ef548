// vg_KillFeedUI.h -- one kill-feed line on the HUD: killer, weapon or event, victim; fades out after 10 s.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/match_features/KillFeed.h"

namespace orva::game {

class vg_KillFeedUI : public engine::Component {
  public:
    static constexpr float kShowSeconds = 10;

    engine::Handle<engine::ui::Text> KillerText, KilledText, WeaponText;
    engine::Handle<engine::GameObject> KillTypeImage;  // head-shot icon
    engine::Handle<engine::ui::CanvasGroup> Alpha;
    KillFeed Line;  // what the line shows

    static void Bind();
    void Init(const KillFeed& feed);

  private:
    engine::Task Fade();
};

}  // namespace orva::game
