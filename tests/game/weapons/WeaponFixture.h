// WeaponFixture.h -- the shipped player template standing on a floor, with the maps' object pools,
// and a probe that stands in for a bot's health (reached by method name, as bullets reach bots).
#pragma once

#include <vector>

#include "engine/assets/Assets.h"
#include "engine/physics/BoxCollider.h"
#include "game/weapons/WeaponsTypes.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_ObjectPooling.h"
#include "tests/game/player/PlayerFixture.h"

namespace orva::game::testing {

// Records DoDamage(damage, weapon, direction, viewID, fromBot, team, isHead) calls.
class BotHealthProbe : public engine::Component {
  public:
    std::vector<int> hits;
    void DoDamage(int damage, std::string, engine::Vector3, int, bool, Team, bool) { hits.push_back(damage); }
    static void Register() {
        static bool done = false;
        if (done) return;
        done = true;
        reflect::Register<BotHealthProbe>("BotHealthProbe")
            .base<engine::Component>()
            .method("DoDamage", &BotHealthProbe::DoDamage);
    }
};

class WeaponFixture : public PlayerFixture {
  protected:
    WeaponFixture() {
        BotHealthProbe::Register();
        Floor("Concrete");
        engine::GameObject* poolGo = world.CreateGameObject("ObjectPooling");
        poolGo->SetActive(false);
        pool = poolGo->AddComponent<vg_ObjectPooling>();
        const std::pair<const char*, const char*> pools[] = {
            {"bullet", "Bullet"}, {"blood", "BloodHit"}, {"decal", "BulletDecal"}, {"decalc", "BulletDecal"}};
        for (auto [name, tmpl] : pools)
            pool->RegistreOnStart.push_back({name, engine::Assets::Of(world).LoadTemplate(tmpl), 40});
        poolGo->SetActive(true);
        player = engine::Resources::Instantiate("Player1", {0, 1.1f, 0}, engine::Quaternion::identity());
        guns = player->GetComponentInChildren<vg_GunManager>(true);
        Seconds(1.5f);  // past the slowest fire period, so no weapon starts with a stale accumulator
    }

    vg_Gun* Gun(int gunID) const {
        for (auto& g : guns->AllGuns)
            if (g && g->GunID == gunID) return g.get();
        return nullptr;
    }

    // Puts the weapon in hand and waits for its draw.
    vg_Gun* Hold(int gunID) {
        guns->ChangeToInstant(gunID);
        Seconds(0.6f);
        return guns->GetCurrentWeapon();
    }

    void Seconds(float s) { Frame(static_cast<int>(s / kFrame + 0.5f)); }

    // A box tagged "AI" with a bot health probe, centred at the given point.
    BotHealthProbe* BotAt(engine::Vector3 center, engine::Vector3 size = {1, 2, 0.5f}) {
        engine::BoxCollider* box = Box("Bot", center, size, "AI");
        return box->gameObject()->AddComponent<BotHealthProbe>();
    }

    vg_ObjectPooling* pool = nullptr;
    engine::GameObject* player = nullptr;
    vg_GunManager* guns = nullptr;
};

}  // namespace orva::game::testing
