/*
 * Starts burns on what enters a trigger volume and ends them on leaving or when the area is
 * disabled. SetInfo marks the area as thrown by someone and caches the attacker, which
 * OnTriggerEnter then passes on with each burn. AllHitted and AIHitted remember who is burning, so
 * OnDisable can stop them.
 */
#include "game/weapons/vg_DamageArea.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_GameData.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

// Has to run before anyone steps in: until isPlayerCaused is set, a repeating burn on a player
// starts without an attacker and bots are ignored.
void vg_DamageArea::SetInfo(const std::string& from, bool network) {
    isNetwork = network;
    isPlayerCaused = true;
    DamageData d;
    // The burn is reported by the burning player's own peer, as fire: receivers accept fire only from
    // the victim's peer, and a thrower named as the attacker still gets the kill.
    d.Cause = DamageCause::Fire;
    d.From = from;
    cacheInformation = d;
}

void vg_DamageArea::Start() {
    if (LifeTime > 0) world().Destroy(gameObject(), LifeTime);
}

// An ID set on the area wins, 0 included. Otherwise the fire bomb is looked up by name, and a
// failed lookup (-1) becomes 0, so the result is never negative when WeaponID is unset.
int vg_DamageArea::FireGunID() const {
    if (WeaponID >= 0) return WeaponID;
    vg_GameData* data = vg_GameData::Instance();
    int id = data ? data->GetWeaponID("Molotov") : -1;
    return id > 0 ? id : 0;
}

engine::Component* vg_DamageArea::BotHealth(engine::Collider* c) const {
    // The search starts at the root, so every collider of one bot leads to the same component,
    // which the duplicate check in OnTriggerEnter relies on.
    engine::GameObject* root = c->transform()->root()->gameObject();
    for (engine::Component* comp : root->GetComponentsInChildren<engine::Component>(true)) {
        void* self = nullptr;
        if (comp->reflectType() && comp->FindMethod("DoRepetingDamage", &self)) return comp;
    }
    return nullptr;
}

void vg_DamageArea::StopBot(engine::Component* bot) {
    // The bot's burn is a repeating call on its own component, so cancelling it by name is enough
    // and its class need not be known.
    if (bot) bot->CancelInvoke("MakeDamageRepeting");
}

void vg_DamageArea::OnTriggerEnter(engine::Collider* other) {
    if (!other) return;
    if (other->CompareTag("Player")) {
        auto* health = other->GetComponent<vg_PlayerDamageManager>();
        if (!health) return;
        // A one-time area hurts once per entry and names the local player himself as the source.
        if (m_Type == AreaType::OneTime) {
            DamageData e;
            e.Damage = static_cast<float>(Damage);
            e.Cause = DamageCause::Fire;
            e.From = LocalName();
            e.Direction = transform()->position();
            e.GunID = FireGunID();
            health->GetDamage(e);
        } else if (!isPlayerCaused) {
            health->DoRepetingDamage(Damage, 1, nullptr);
        } else {
            DamageData info = cacheInformation.value_or(DamageData{});
            // Position and gun ID are filled in on a copy at each entry, so the cached attacker
            // data stays as SetInfo left it.
            info.Direction = transform()->position();
            info.GunID = FireGunID();
            health->DoRepetingDamage(Damage, 1, &info);
            if (std::find(AllHitted.begin(), AllHitted.end(),
                          engine::Handle<vg_PlayerDamageManager>(health)) == AllHitted.end())
                AllHitted.push_back(health);
        }
        return;
    }
    if (other->CompareTag("AI") && isPlayerCaused && !isNetwork) {
        engine::Component* bot = BotHealth(other);
        if (!bot) return;
        // A bot with several colliders enters several times; without this check each one would
        // start another burn.
        for (auto& h : AIHitted)
            if (h.get() == bot) return;
        std::vector<net::Value> args{net::Value(int32_t(Damage)), net::Value(int32_t(1))};
        bot->CallMethod("DoRepetingDamage", args);
        AIHitted.push_back(bot);
    }
}

void vg_DamageArea::OnTriggerExit(engine::Collider* other) {
    if (!other) return;
    if (other->CompareTag("Player") && m_Type == AreaType::Repeting) {
        auto* health = other->GetComponent<vg_PlayerDamageManager>();
        if (!health) return;
        health->CancelRepetingDamage();
        // Handles whose player is gone are swept out in the same pass.
        AllHitted.erase(std::remove_if(AllHitted.begin(), AllHitted.end(),
                                       [&](auto& h) { return !h || h.get() == health; }),
                        AllHitted.end());
        return;
    }
    if (other->CompareTag("AI") && !isNetwork) {
        engine::Component* bot = BotHealth(other);
        AIHitted.erase(
            std::remove_if(AIHitted.begin(), AIHitted.end(), [&](auto& h) { return !h || h.get() == bot; }),
            AIHitted.end());
        if (m_Type == AreaType::Repeting) StopBot(bot);
    }
}

// The fire going out stops every burn it started.
void vg_DamageArea::OnDisable() {
    cacheInformation.reset();
    // A victim may have been destroyed while burning, so each handle is tested first; StopBot
    // makes the same test for bots.
    for (auto& h : AllHitted)
        if (h) h->CancelRepetingDamage();
    for (auto& b : AIHitted) StopBot(b.get());
    AllHitted.clear();
    AIHitted.clear();
    vg_GameComponent::OnDisable();
}

void vg_DamageArea::Bind() {
    auto type = reflect::Register<AreaType>("AreaType");
    type.info().enumValues = {{"Repeting", 0}, {"OneTime", 1}};
    using A = vg_DamageArea;
    reflect::Register<A>("vg_DamageArea")
        .base<vg_GameComponent>()
        .field("m_Type", &A::m_Type)
        .field("Damage", &A::Damage)
        .field("LifeTime", &A::LifeTime)
        .method("SetInfo", &A::SetInfo);
}

}  // namespace orva::game
