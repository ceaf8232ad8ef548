#include "game/match/TeamTint.h"

#include "engine/core/GameObject.h"
#include "engine/render/ModelRenderer.h"
#include "game/lobby/PlayerProperties.h"

namespace orva::game {

void TintCharacter(engine::GameObject& root, Team team) {
    if (team != Team::Delta && team != Team::Recon) return;
    const engine::Color colour = PlayerProperties::GetTeamColor(team);
    const engine::Color white = engine::Color::white();
    for (engine::ModelRenderer* r : root.GetComponentsInChildren<engine::ModelRenderer>(true)) {
        // Weapons and props stay white; the body and arms are what the templates colour.
        if (r->color.r == white.r && r->color.g == white.g && r->color.b == white.b) continue;
        r->color = engine::Color(colour.r, colour.g, colour.b, r->color.a);
    }
}

}  // namespace orva::game
