/*
 * Keeps the scene's kits in step between peers. Level kits are known by id: DisableNew sends the
 * taking, DisableGO hides the kit on receipt, and OnUpdate shows it again when its time is up.
 * Delivered kits are known by name: DestroyGO sends the taking and DestroyGOSync removes the kit
 * for good. Both receivers ask CheckTaker before changing anything, and both senders fall back to
 * a direct call when the RPC cannot go out. m_Objects and m_info are parallel lists, so an entry
 * must be added to or erased from both together.
 */
#include "game/items/vg_ItemManager.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/items/vg_AmmoKit.h"
#include "game/items/vg_MedicalKit.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/weapons/ItemEvents.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

using engine::Vector3;

namespace {
struct DeliveredCount {
    int value = 0;
};
// A replayed "DisableGO" older than this was sent before this peer arrived; its sender has moved since.
constexpr int64_t kFreshMs = 1500;
}  // namespace

// Returned by reference so that PlaceKit can advance it while naming a delivered kit; the value is
// held through WorldStatic, not in a manager instance.
int& vg_ItemManager::CurrentCount() {
    return engine::WorldStatic<DeliveredCount>::Get().value;
}

vg_ItemManager* vg_ItemManager::Instance() {
    engine::World* w = engine::World::Current();
    return w ? w->FindObjectOfType<vg_ItemManager>() : nullptr;
}

// Medical kits first, then ammunition kits, numbered from 0.
void vg_ItemManager::Awake() {
    vg_GameComponent::Awake();
    // The ids travel in DisableGO, so each peer has to find the same kits in the same order. Kits
    // parented here after Awake get no id from this loop and are handled by name.
    for (vg_MedicalKit* k : gameObject()->GetComponentsInChildren<vg_MedicalKit>(true)) {
        k->m_id = each_id++;
        m_allmedkit.push_back(k);
    }
    for (vg_AmmoKit* k : gameObject()->GetComponentsInChildren<vg_AmmoKit>(true)) {
        k->m_id = each_id++;
        m_allammo.push_back(k);
    }
}

void vg_ItemManager::OnUpdate() {
    float dt = world().time().deltaTime();
    for (size_t i = 0; i < m_info.size();) {
        m_info[i] -= dt;
        if (m_info[i] > 0) {
            ++i;
            continue;
        }
        // Reactivating runs the kit's OnEnable, which for an ammunition kit clears Ready. The
        // index stays put after the erase, because the next entry has moved into this slot.
        EnableAgain(m_Objects[i].get());
        m_Objects.erase(m_Objects.begin() + static_cast<long>(i));
        m_info.erase(m_info.begin() + static_cast<long>(i));
    }
}

void vg_ItemManager::EnableAgain(engine::GameObject* kit) {
    if (kit) kit->SetActive(true);
}

engine::GameObject* vg_ItemManager::KitById(int id) const {
    // Searches only the lists filled in Awake and skips kits that no longer exist; an unknown id
    // gives nullptr.
    for (auto& k : m_allmedkit)
        if (k && k->m_id == id) return k->gameObject();
    for (auto& k : m_allammo)
        if (k && k->m_id == id) return k->gameObject();
    return nullptr;
}

void vg_ItemManager::Refuse(const char* call, const std::string& why) const {
    const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
    world().log().Warning(std::string(call) + " refused from actor " + std::to_string(rpc ? rpc->sender : 0) +
                          ": " + why);
}

// A kit is taken by a live player standing at it; a replay for a later joiner only names a kit.
std::string vg_ItemManager::CheckTaker(engine::GameObject* kit, bool fresh) const {
    const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
    // Direct local calls and old replays pass unchecked: a replay's sender may have walked away or
    // died since, so its present position proves nothing.
    if (!rpc || rpc->sender == 0 || !fresh) return {};
    for (vg_PlayerDamageManager* m : world().FindObjectsOfType<vg_PlayerDamageManager>()) {
        net::NetworkView* v = m->networkView();
        if (!v || v->ownerActor() != rpc->sender || m->dead) continue;
        // The sender's first living character decides; a dead one is passed over and the search
        // goes on.
        if (Vector3::Distance(m->transform()->position(), kit->transform()->position()) <= kReach) return {};
        return "too far from the kit";
    }
    // Its own call, echoed after its character died: every other peer still saw it alive.
    if (network() && network()->localPlayer() && network()->localPlayer()->actorNumber == rpc->sender) return {};
    return "the sender has no living character";
}

// Falls back to the local name when there is no received call or its sender is not found in the
// room.
std::string vg_ItemManager::Taker() const {
    const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
    net::RoomClient* c = network();
    const net::Player* p = rpc && c && rpc->sender > 0 ? c->player(rpc->sender) : nullptr;
    return p ? p->nickName : LocalName();
}

std::string vg_ItemManager::KitKind(engine::GameObject* kit) {
    return kit->GetComponent<vg_MedicalKit>() ? "medical kit " + kit->name() : "ammunition kit " + kit->name();
}

// ---- level kits ----

void vg_ItemManager::DisableNew(int t_id) {
    // Buffered, so that a peer joining later also learns which level kits are away; DisableGO
    // works out how much of the wait is left.
    if (!networkView() ||
        !networkView()->RPC("DisableGO", net::RpcTarget::AllBuffered, {net::Value(int32_t(t_id))}))
        DisableGO(t_id);
}

void vg_ItemManager::DisableGO(int id) {
    engine::GameObject* kit = KitById(id);
    if (!kit) {
        Refuse("DisableGO", "no kit " + std::to_string(id));
        return;
    }
    const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
    net::RoomClient* c = network();
    // With no received call or no timestamp the age is 0, which counts as fresh and gets the full
    // respawn time.
    int64_t age = rpc && c && rpc->serverTimeMs ? c->serverTimeMs() - rpc->serverTimeMs : 0;
    // Tested before CheckTaker, so a late second taker causes no warning, and the kit cannot be
    // listed twice for respawn.
    if (!kit->activeSelf()) return;  // taken once: a second taker's call changes nothing
    if (std::string why = CheckTaker(kit, age < kFreshMs); !why.empty()) {
        Refuse("DisableGO", why);
        return;
    }
    // Only the age beyond the fresh limit is deducted. With a respawn time of 30, an age of 11500
    // ms leaves 20 seconds, while 31500 ms leaves 0 and the kit stays visible.
    float left = TimeToRespawn - static_cast<float>(std::max<int64_t>(0, age - kFreshMs)) / 1000.0f;
    if (left <= 0) return;  // taken long before this peer arrived: back already
    m_Objects.push_back(kit);
    m_info.push_back(left);
    kit->SetActive(false);
    ++Taken;
    // Replays change the kit's state but add no event, so a joiner does not see old takings as
    // news.
    if (age < kFreshMs) ItemEvents::Add(ItemEvents::Kit, "kit: " + Taker() + " took " + KitKind(kit), kit->transform()->position());
}

// ---- delivered kits ----

void vg_ItemManager::DestroyGO(const std::string& t_name) {
    // Not buffered, unlike DisableNew, so the receiver treats each call as fresh.
    if (!networkView() || !networkView()->RPC("DestroyGOSync", net::RpcTarget::All, {net::Value(t_name)}))
        DestroyGOSync(t_name);
}

void vg_ItemManager::DestroyGOSync(const std::string& name) {
    for (engine::Transform* child : transform()->children()) {
        engine::GameObject* kit = child->gameObject();
        if (kit->name() != name) continue;
        auto* med = kit->GetComponent<vg_MedicalKit>();
        auto* ammo = kit->GetComponent<vg_AmmoKit>();
        // The name comes from the caller and could match another child, so only an object with a
        // kit component, and of the delivered kind, may be destroyed.
        if ((med && med->typekit != 2) || (ammo && ammo->typekit != 2) || (!med && !ammo)) {
            Refuse("DestroyGOSync", name + " is not a delivered kit");
            return;
        }
        if (std::string why = CheckTaker(kit, true); !why.empty()) {
            Refuse("DestroyGOSync", why);
            return;
        }
        ++Taken;
        // Must come before the destruction, since the text and the position are read from the kit.
        ItemEvents::Add(ItemEvents::Kit, "kit: " + Taker() + " took the delivered " + KitKind(kit),
                        kit->transform()->position());
        // The loop ends right after this, because the child list it walks has just lost an entry.
        world().DestroyImmediate(kit);
        return;
    }
    // Already gone on this peer: nothing to do.
}

void vg_ItemManager::Bind() {
    using M = vg_ItemManager;
    // The RPC names registered here must match the strings that DisableNew and DestroyGO send.
    reflect::Register<M>("vg_ItemManager")
        .base<vg_GameComponent>()
        .field("TimeToRespawn", &M::TimeToRespawn)
        .field("PickSound", &M::PickSound)
        // Any player takes kits; checked on receipt (CheckTaker).
        .rpc("DisableGO", &M::DisableGO, reflect::RpcAuthority::Anyone)
        .rpc("DestroyGOSync", &M::DestroyGOSync, reflect::RpcAuthority::Anyone);
}

}  // namespace orva::game
