/*
 * Copies the local player's health and weapon state into the HUD widgets once a frame. Update
 * finds the player through the game manager, fills the health widgets from its damage manager, and
 * then calls ShowAmmo even when no player exists, so the weapon texts fall back instead of going
 * stale. The text passed to SetAmmo is kept in a WorldStatic and not in the component, and it
 * shows only when no gun supplies its own text. Each widget handle is tested before use, so a HUD
 * may leave any of them unassigned.
 */
#include "game/player/vg_PlayerHud.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/match/vg_GameManager.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"

namespace orva::game {
namespace {
struct AmmoLine {
    std::string text;
};
}  // namespace

void vg_PlayerHud::Bind() {
    using H = vg_PlayerHud;
    reflect::Register<H>("vg_PlayerHud")
        .base<engine::Component>()
        .field("HealthText", &H::HealthText)
        .field("AmmoText", &H::AmmoText)
        .field("ClipText", &H::ClipText)
        .field("FireModeText", &H::FireModeText)
        .field("HealthBar", &H::HealthBar)
        .field("DamageOverlay", &H::DamageOverlay);
}

void vg_PlayerHud::SetAmmo(const std::string& text) {
    engine::WorldStatic<AmmoLine>::Get().text = text;
}

void vg_PlayerHud::Update() {
    vg_GameManager* gm = vg_GameManager::Instance();
    engine::GameObject* player = gm ? gm->OurPlayer.get() : nullptr;
    vg_PlayerDamageManager* self = player ? player->GetComponent<vg_PlayerDamageManager>() : nullptr;
    // Without a damage manager the health widgets keep their last values; the ammo texts below are
    // still refreshed.
    if (self) {
        // Rounding up keeps a living player from reading 0: a health of 0.3 shows as 1. A
        // non-empty HealthLabel replaces the number.
        if (auto* t = HealthText.get())
            t->setText(self->HealthLabel.empty() ? std::to_string(static_cast<int>(std::ceil(self->health)))
                                                 : self->HealthLabel);
        if (auto* bar = HealthBar.get()) {
            bar->setFillAmount(self->HealthFill);
            // Green when healthy, through yellow to red.
            const float f = std::clamp(self->HealthFill, 0.0f, 1.0f);
            // A fill of 0.75 gives red 0.5 and green 1, 0.5 gives full yellow, and 0.25 gives red
            // 1 and green 0.5.
            bar->color = engine::Color(std::min(1.0f, 2 - 2 * f), std::min(1.0f, 2 * f), 0.15f, 1);
        }
        if (auto* overlay = DamageOverlay.get())
            overlay->color.a = std::clamp(self->DamageOverlayAlpha, 0.0f, 0.6f);
    }
    ShowAmmo(player);
}

// The held weapon's texts, coloured from white (full magazine) to red (empty); "--" without a weapon.
void vg_PlayerHud::ShowAmmo(engine::GameObject* player) {
    const vg_GunManager* guns = player ? player->GetComponentInChildren<vg_GunManager>() : nullptr;
    const vg_Gun* gun = guns ? guns->GetCurrentWeapon() : nullptr;
    // Dropping the gun here also blanks the reserve and fire mode and leaves the colour white.
    if (gun && gun->AmmoText.empty()) gun = nullptr;  // not drawn yet
    std::string rounds = gun ? gun->AmmoText : engine::WorldStatic<AmmoLine>::Get().text;
    std::string reserve = gun ? gun->ClipText : std::string();
    engine::Color color(1, 1, 1, 1);
    // The bulletsPerClip test also prevents a division by zero below.
    if (gun && gun->Type() != GunType::Knife && gun->bulletsPerClip > 0) {
        // The cast forces a float division: 15 of 30 rounds gives 0.5, so green and blue become
        // 0.625.
        const float f = std::clamp(static_cast<float>(gun->bulletsLeft) / gun->bulletsPerClip, 0.0f, 1.0f);
        color = engine::Color(1, 0.25f + 0.75f * f, 0.25f + 0.75f * f, 1);
    }
    if (rounds.empty()) rounds = "--";
    if (auto* t = ClipText.get()) {
        t->setText(reserve.empty() ? "/ --" : reserve);
        t->color = color;
    } else if (!reserve.empty()) {
        // With no separate reserve widget, the reserve is joined onto the rounds text, which is
        // why AmmoText is written after this.
        rounds += " " + reserve;
    }
    if (auto* t = AmmoText.get()) {
        t->setText(rounds);
        t->color = color;
    }
    if (auto* t = FireModeText.get()) t->setText(gun ? gun->FireModeText : std::string());
}

}  // namespace orva::game
