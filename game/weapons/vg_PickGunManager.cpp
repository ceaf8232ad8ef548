#include "game/weapons/vg_PickGunManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/assets/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/match/vg_GameManager.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/weapons/ItemEvents.h"
#include "game/weapons/vg_GunPickUp.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

using engine::Vector3;

namespace {
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct RefusalClock {
    std::map<std::pair<std::string, int>, float> lastAt;  // (call, sender) -> time of its last logged refusal
};
}  // namespace

vg_PickGunManager* vg_PickGunManager::Instance() {
    engine::World* w = engine::World::Current();
    return w ? w->FindObjectOfType<vg_PickGunManager>() : nullptr;
}

int vg_PickGunManager::Sender() const {
    const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
    return rpc ? rpc->sender : 0;
}

void vg_PickGunManager::Refuse(const char* call, int sender, const std::string& why) const {
    RefusalClock& clock = world().Static<RefusalClock>();
    float now = world().time().unscaledTime();
    auto key = std::make_pair(std::string(call), sender);
    auto it = clock.lastAt.find(key);
    if (it != clock.lastAt.end() && now - it->second < 1) return;
    clock.lastAt[key] = now;
    world().log().Warning(std::string(call) + " refused from actor " + std::to_string(sender) + ": " + why);
}

// This peer's own call, back from the relay: its character may already be dead or gone (a death destroys
// it before the echo arrives), while every other peer still holds it when the call reaches them.
bool vg_PickGunManager::OwnCall(int sender) const {
    net::RoomClient* c = network();
    return c && c->localPlayer() && c->localPlayer()->actorNumber == sender;
}

std::string vg_PickGunManager::SenderName(int sender) const {
    net::RoomClient* c = network();
    const net::Player* p = c && sender > 0 ? c->player(sender) : nullptr;
    return p ? p->nickName : LocalName();
}

engine::GameObject* vg_PickGunManager::LivingCharacter(int actor) const {
    for (vg_PlayerDamageManager* m : world().FindObjectsOfType<vg_PlayerDamageManager>()) {
        net::NetworkView* v = m->networkView();
        if (v && v->ownerActor() == actor && !m->dead) return m->gameObject();
    }
    return nullptr;
}

// ---- dropping ----

void vg_PickGunManager::TrownGun(int id, Vector3 point, const std::vector<int>& info, bool AutoDestroy) {
    int view = vg_GameManager::Statics().m_view;
    vg_GameManager* gm = vg_GameManager::Instance();
    if (auto* own = gm && gm->OurPlayer ? gm->OurPlayer->GetComponent<net::NetworkView>() : nullptr)
        view = own->viewId();  // the character in hand now (the cached id may predate its view)
    std::vector<int> data{info.size() > 0 ? info[0] : 0, info.size() > 1 ? info[1] : 0, view};
    std::string suffix = LocalName() + std::to_string(world().random().Range(0, 9999));
    net::ValueArray ids;
    for (int v : data) ids.push_back(net::Value(int32_t(v)));
    net::ValueArray args{net::Value(int32_t(id)), net::Value(point.toValue()), net::Value(suffix),
                         net::Value(ids), net::Value(AutoDestroy)};
    // Through the relay even for the sender, so every peer creates its pick-ups in the same order.
    if (!networkView() || !networkView()->RPC("TrowGunRPC", net::RpcTarget::All, args))
        TrowGunRPC(id, point, suffix, data, AutoDestroy);
}

// What an honest peer drops: its own living character's weapon, near it, with the ammunition a weapon
// can hold, named after its own nick name.
std::string vg_PickGunManager::CheckDrop(int sender, int id, Vector3 point, const std::string& suffix,
                                         const std::vector<int>& data) const {
    if (sender == 0) return {};
    if (data.size() != 3) return "a drop record has three numbers";
    if (data[0] < 0 || data[0] > kMaxClips || data[1] < 0 || data[1] > kMaxBullets)
        return "ammunition out of range";
    if (!Finite(point)) return "not a position";
    net::NetworkView* thrower = FindPlayerView(data[2]);
    bool ownGone = !thrower && OwnCall(sender);  // its own drop at death, echoed after the character went
    if (!ownGone && (!thrower || thrower->ownerActor() != sender))
        return "the thrower (view " + std::to_string(data[2]) + ") is not the sender's character";
    // A dying player drops on the frame it dies, so only a destroyed character is refused here.
    if (thrower && Vector3::Distance(thrower->transform()->position(), point) > kReach)
        return "too far from the thrower";
    const net::Player* p = session()->client().player(sender);
    if (!p || suffix.size() < p->nickName.size() || suffix.compare(0, p->nickName.size(), p->nickName) != 0 ||
        suffix.size() > p->nickName.size() + 4 ||
        !std::all_of(suffix.begin() + static_cast<long>(p->nickName.size()), suffix.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return "the name is not the sender's";
    auto it = drops_.find(sender);
    if (it != drops_.end()) {
        size_t live = std::count_if(it->second.begin(), it->second.end(), [](auto& h) { return bool(h); });
        if (live >= kMaxDropsPerPlayer) return "too many dropped weapons";
    }
    (void)id;
    return {};
}

void vg_PickGunManager::TrowGunRPC(int id, Vector3 point, const std::string& suffix,
                                   const std::vector<int>& data, bool AutoDestroy) {
    int sender = Sender();
    vg_GameData* gameData = vg_GameData::Instance();
    if (!gameData || id < 0 || id >= static_cast<int>(gameData->AllWeapons.size())) {
        Refuse("TrowGunRPC", sender, "no weapon " + std::to_string(id));
        return;
    }
    if (std::string why = CheckDrop(sender, id, point, suffix, data); !why.empty()) {
        Refuse("TrowGunRPC", sender, why);
        return;
    }
    const vg_GunInfo& record = gameData->GetWeapon(id);
    if (!record.PickUpTemplate) {
        world().log().Error("The weapon " + record.Name + " has no pick-up template");
        return;
    }
    std::string name = record.PickUpTemplate->name();
    if (auto at = name.find("(Clone)"); at != std::string::npos) name.erase(at, 7);
    name += suffix;
    for (engine::Transform* child : transform()->children())
        if (child->gameObject()->name() == name) return;  // the same drop twice (a duplicate call)
    engine::GameObject* go =
        engine::Instantiate(record.PickUpTemplate.get(), point, engine::Quaternion::identity());
    if (!go) return;
    go->setName(name);
    go->transform()->SetParent(transform(), true);
    // The thrower's own colliders never stop its drop; a missing thrower only skips the push.
    if (engine::GameObject* thrower = data.size() == 3 ? FindPlayerRoot(data[2]) : nullptr) {
        auto* own = go->GetComponent<engine::Collider>();
        for (engine::Collider* c : thrower->GetComponentsInChildren<engine::Collider>(true))
            if (own) engine::PhysicsWorld::Of(world()).IgnoreCollision(c, own);
        if (auto* rb = go->GetComponent<engine::Rigidbody>())
            rb->AddForce(thrower->transform()->forward() * ForceImpulse);
    }
    if (auto* pickup = go->GetComponent<vg_GunPickUp>()) {
        pickup->GunID = id;
        pickup->Info = {data[0], data[1]};
        pickup->AutoDestroy = AutoDestroy;
    }
    ItemEvents::Add(ItemEvents::Drop, "drop: " + SenderName(sender) + " dropped " + record.Name, point);
    drops_[sender].push_back(go);
    auto& list = drops_[sender];
    list.erase(std::remove_if(list.begin(), list.end(), [](auto& h) { return !h; }), list.end());
    ++Dropped;
}

// ---- taking ----

void vg_PickGunManager::SendPickUp(const std::string& n, int id, int clips, int bullets) {
    net::ValueArray info{net::Value(int32_t(clips)), net::Value(int32_t(bullets))};
    net::ValueArray args{net::Value(n), net::Value(int32_t(id)), net::Value(info)};
    if (!networkView() || !networkView()->RPC("PickUp", net::RpcTarget::All, args))
        PickUp(n, id, {clips, bullets});
}

std::string vg_PickGunManager::CheckTake(int sender, const vg_GunPickUp& pickup, int id) const {
    if (pickup.GunID != id) return "the pick-up holds another weapon";
    if (sender == 0) return {};
    engine::GameObject* body = LivingCharacter(sender);
    if (!body && OwnCall(sender)) return {};  // it died after asking: every other peer still saw it alive
    if (!body) return "the sender has no living character";
    // Each peer rolls a dropped weapon on its own, so where it lies differs between peers; where it was
    // dropped does not. Either within reach passes, so every peer agrees for an honest taker.
    Vector3 at = body->transform()->position();
    if (Vector3::Distance(at, pickup.transform()->position()) > kReach &&
        Vector3::Distance(at, pickup.Origin) > kReach + kRoll)
        return "too far from the pick-up";
    return {};
}

// The relay orders every request, so the first one for a pick-up takes it on every peer and the others
// find nothing. The ammunition comes from the pick-up itself, not from the request.
void vg_PickGunManager::PickUp(const std::string& name, int id, const std::vector<int>&) {
    int sender = Sender();
    engine::GameObject* go = world().Find(name);
    vg_GunPickUp* pickup = go ? go->GetComponent<vg_GunPickUp>() : nullptr;
    if (!pickup) {
        world().log().Error("This Gun does not exist in this scene");
        return;
    }
    if (std::string why = CheckTake(sender, *pickup, id); !why.empty()) {
        Refuse("PickUp", sender, why);
        pickup->SentPickup = false;
        return;
    }
    net::RoomClient* c = network();
    bool mine = sender == 0 || (c && c->localPlayer() && c->localPlayer()->actorNumber == sender);
    if (mine) vg_EventHandler::ePickUpGun({id, go, 0, pickup->Info.Clips, pickup->Info.Bullets});
    vg_GameData* data = vg_GameData::Instance();
    ItemEvents::Add(ItemEvents::PickUp,
                    "pickup: " + SenderName(sender) + " took " + (data ? data->GetWeapon(id).Name : "a weapon"),
                    go->transform()->position());
    ++Taken;
    world().DestroyImmediate(go);  // a second request in this frame finds nothing either
}

void vg_PickGunManager::Bind() {
    using P = vg_PickGunManager;
    reflect::Register<P>("vg_PickGunManager")
        .base<vg_GameComponent>()
        .field("ForceImpulse", &P::ForceImpulse)
        // Any player drops and takes weapons; both are checked on receipt (CheckDrop, CheckTake).
        .rpc("TrowGunRPC", &P::TrowGunRPC, reflect::RpcAuthority::Anyone)
        .rpc("PickUp", &P::PickUp, reflect::RpcAuthority::Anyone);
}

}  // namespace orva::game
