/*
 * Fills one kill-feed line and runs its life: Init writes the texts and colours, then starts Fade,
 * which holds the line, dims it and destroys its object. Each widget handle is optional, so a line
 * with no parts assigned still times out and is removed.
 */
#include "game/match_features/vg_KillFeedUI.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

void vg_KillFeedUI::Bind() {
    using U = vg_KillFeedUI;
    reflect::Register<U>("vg_KillFeedUI")
        .base<engine::Component>()
        .field("KillerText", &U::KillerText)
        .field("KilledText", &U::KilledText)
        .field("WeaponText", &U::WeaponText)
        .field("KillTypeImage", &U::KillTypeImage)
        .field("Alpha", &U::Alpha)
        .method("Fade", &U::Fade);
}

void vg_KillFeedUI::Init(const KillFeed& feed) {
    Line = feed;
    if (KillerText) {
        KillerText->setText(feed.Killer);
        KillerText->color = feed.KillerColor;
    }
    if (KilledText) {
        KilledText->setText(feed.Killed);
        KilledText->color = feed.KilledColor;
    }
    if (WeaponText) WeaponText->setText(feed.HowKill);
    if (KillTypeImage) KillTypeImage->SetActive(feed.HeatShot);
    StartTask(Fade());
}

engine::Task vg_KillFeedUI::Fade() {
    co_await engine::WaitForSeconds(kShowSeconds);
    // Alpha drops by the frame's delta time, so fading from 1 to 0 takes about one second at any
    // frame rate.
    float alpha = 1;
    while (alpha > 0) {
        alpha -= world().time().deltaTime();
        if (Alpha) Alpha->alpha = alpha > 0 ? alpha : 0;
        co_await engine::NextFrame();
    }
    world().Destroy(gameObject());
}

}  // namespace orva::game
