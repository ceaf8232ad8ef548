/*
 * Plays a kill notice in one of two ways. ShowIndividual reuses one widget and leaves its timing
 * to the caller, who ends it with Hide; ShowRow starts a coroutine that waits, fades the row and
 * destroys it.
 */
#include "game/match_features/vg_LocalKillUI.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

void vg_LocalKillUI::Bind() {
    using U = vg_LocalKillUI;
    reflect::Register<U>("vg_LocalKillUI")
        .base<engine::Component>()
        .field("NameText", &U::NameText)
        .field("ValueText", &U::ValueText)
        .field("ExtraText", &U::ExtraText)
        .field("CircleAnim", &U::CircleAnim)
        .field("Alpha", &U::Alpha)
        .method("Row", &U::Row);
}

void vg_LocalKillUI::ShowIndividual() {
    gameObject()->SetActive(true);
    ++NoticesShown;
    if (CircleAnim) CircleAnim->Play("play");
    if (!Anim) Anim = GetComponent<engine::Animator>();
    if (Anim) {
        Anim->SetBool("show", true);
        Anim->Play("show");
    }
}

// Returns 0 without an Animator, so the caller has nothing to wait for. Otherwise the length is
// that of the state layer 0 is in at the moment of the call.
float vg_LocalKillUI::Hide() {
    if (!Anim) return 0;
    Anim->SetBool("show", false);
    return Anim->GetCurrentAnimatorStateInfo(0).length;
}

void vg_LocalKillUI::ShowRow() {
    gameObject()->SetActive(true);
    StartTask(Row());
}

engine::Task vg_LocalKillUI::Row() {
    co_await engine::WaitForSeconds(7);
    float alpha = 1;
    while (alpha > 0) {
        alpha -= world().time().deltaTime();
        if (Alpha) Alpha->alpha = alpha > 0 ? alpha : 0;
        co_await engine::NextFrame();
    }
    world().Destroy(gameObject());
}

}  // namespace orva::game
