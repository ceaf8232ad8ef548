// vg_KillCamUI.cpp -- fills the kill camera's panel at the local player's death.
#include "game/match_features/vg_KillCamUI.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/reflect/Registry.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_UIReferences.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "net/AsciiCase.h"

namespace orva::game {

namespace {

// A bot's health lives in the bot layer, which builds on this one: it is read by its registered name.
bool BotHealth(engine::GameObject* bot, float& health) {
    engine::Component* c = bot->GetComponent("vg_AIShooterHealth");
    // Every failed lookup returns false and leaves health untouched, so the caller can tell an
    // unknown health from a health of 0.
    if (!c || !c->reflectType()) return false;
    void* self = c;
    // self is handed over by address and then used to locate the field, so the lookup must come
    // before the read.
    const reflect::FieldInfo* f = c->reflectType()->FindField("Health", &self);
    if (!f || !f->type) return false;
    // Going through a net::Value avoids naming the field's C++ type here; a value that does not
    // convert reads as 0.
    net::Value v = f->type->Write(f->address(self));
    health = static_cast<float>(v.asDouble(0));
    return true;
}

}  // namespace

void vg_KillCamUI::Show(const std::string& killer, int gunID) {
    vg_GameData* data = vg_GameData::Instance();
    // GetWeapon is called only with a filled weapon list. Otherwise icon and name are cleared, so
    // the weapon of an earlier death does not stay on the panel.
    if (data && !data->AllWeapons.empty()) {
        const vg_GunInfo& gun = data->GetWeapon(gunID);
        GunIcon = gun.GunIcon;
        GunName = net::AsciiUpper(gun.Name);
    } else {
        GunIcon.clear();
        GunName.clear();
    }
    if (GunImage) GunImage->sprite = GunIcon;
    SetLabel(GunNameText, GunName);
    KillerName = killer;
    SetLabel(KillerNameText, killer);
    Spectating =
        Format("<size=8>{0}:</size>\n{1}", net::AsciiUpper(std::string(vg_GameTexts::Spectating)), killer);
    SetLabel(KillCamSpectatingText, Spectating);

    // Cleared first, so a killer who is not found, or whose health cannot be read, gives an empty
    // label instead of the previous killer's health.
    KillerHealth.clear();
    vg_GameManager* gm = vg_GameManager::Instance();
    const SceneActors* actor = gm ? gm->FindActor(killer) : nullptr;
    if (actor && actor->Actor) {
        engine::GameObject* go = actor->Actor->gameObject();
        float health = 0;
        bool known = false;
        // Players carry their health in a component known here; bots need the lookup by name.
        if (actor->isRealPlayer) {
            if (auto* damage = go->GetComponent<vg_PlayerDamageManager>()) {
                health = damage->health;
                known = true;
            }
        } else {
            known = BotHealth(go, health);
        }
        // Rounded down: 57.8 shows as 57, and 0.6 shows as 0.
        if (known) KillerHealth = Format("HEALTH: {0}", static_cast<int>(std::floor(health)));
    }
    SetLabel(KillerHealthText, KillerHealth);
}

void vg_KillCamUI::Bind() {
    using U = vg_KillCamUI;
    reflect::Register<U>("vg_KillCamUI")
        .base<engine::Component>()
        .field("KillerNameText", &U::KillerNameText)
        .field("KillerHealthText", &U::KillerHealthText)
        .field("GunNameText", &U::GunNameText)
        .field("GunImage", &U::GunImage)
        .field("KillCamSpectatingText", &U::KillCamSpectatingText)
        .method("Show", &U::Show);
}

}  // namespace orva::game
