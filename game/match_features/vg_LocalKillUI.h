// vg_LocalKillUI.h -- the local player's kill notice: the victim, "KILLED IN ACTION" or "HeadShot!", the
// score.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/core/LocalKillInfo.h"

namespace orva::game {

class vg_KillFeed;

class vg_LocalKillUI : public engine::Component {
  public:
    engine::Handle<engine::ui::Text> NameText, ValueText, ExtraText;
    engine::Handle<engine::Animator> CircleAnim;
    engine::Handle<engine::ui::CanvasGroup> Alpha;
    engine::Handle<vg_KillFeed> KillFeed;
    engine::Handle<engine::Animator> Anim;
    int NoticesShown = 0;

    static void Bind();

    // The single notice of the Individual display; the feed times it and calls Hide.
    void ShowIndividual();
    // Starts the hide animation; returns how long it lasts.
    float Hide();
    // A row of the Multiple display: fades after 7 s and removes itself.
    void ShowRow();

  private:
    engine::Task Row();
};

}  // namespace orva::game
