/*
 * Turns an air-kit event into a delivery object on each peer that receives the call. OnKitAir runs
 * where the event was raised and sends the position and the drop's index; RpcKitDelivery runs on
 * receipt, asks Check, creates the delivery from its template and hands over to Dispatch. Check
 * also keeps the per-character count, so it must run just once for each received call.
 */
#include "game/items/vg_DropDispacher.h"

#include <cmath>

#include "engine/assets/Assets.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/items/vg_DropDelivery.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/weapons/ItemEvents.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

using engine::Vector3;

void vg_DropDispacher::OnEnable() {
    vg_GameComponent::OnEnable();
    airToken_ = vg_EventHandler::OnKitAir().Add([this](Vector3 p, int kit) { OnKitAir(p, kit); });
}

void vg_DropDispacher::OnDisable() {
    // The handler captures this object, so the subscription has to end when the component is
    // disabled; OnEnable adds it anew.
    vg_EventHandler::OnKitAir().Remove(&airToken_);
    vg_GameComponent::OnDisable();
}

void vg_DropDispacher::OnKitAir(Vector3 position, int kit) {
    net::ValueArray args{net::Value(position.toValue()), net::Value(int32_t(kit))};
    // Without a view, or when the call cannot be sent, the delivery is played on this peer alone.
    if (!networkView() || !networkView()->RPC("RpcKitDelivery", net::RpcTarget::All, args))
        RpcKitDelivery(position, kit);
}

// A drop is called by a living player's marker near him, a few times per life.
std::string vg_DropDispacher::Check(Vector3 position, int index) {
    // Comes first because the index is later used on AvailableDrops without another test.
    if (index < 0 || index >= static_cast<int>(AvailableDrops.size()))
        return "no drop " + std::to_string(index);
    // A NaN coordinate would make the distance NaN, and the reach comparison below would then be
    // false and let the call through.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return "not a position";
    const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
    // Outside a received call there is no sender to judge, so the direct fallback from OnKitAir
    // passes here once index and position are valid.
    if (!rpc || rpc->sender == 0) return {};
    for (vg_PlayerDamageManager* m : world().FindObjectsOfType<vg_PlayerDamageManager>()) {
        net::NetworkView* v = m->networkView();
        if (!v || v->ownerActor() != rpc->sender || m->dead) continue;
        // Tested before the count, so a call from too far away does not use up one of the
        // character's drops.
        if (Vector3::Distance(m->transform()->position(), position) > kMarkerReach)
            return "too far from the caller";
        // The count rises before the comparison: calls one to three give 1, 2 and 3 and pass, the
        // fourth gives 4 and is refused. The key is the view id, so a character with a new view
        // starts from zero.
        if (++callsByCharacter_[v->viewId()] > kCallsPerCharacter) return "more drops than a life carries";
        return {};
    }
    return "the sender has no living character";
}

void vg_DropDispacher::RpcKitDelivery(Vector3 position, int index) {
    // An empty reason means accepted; otherwise the reason is logged with the sender's actor
    // number, or 0 outside a received call.
    if (std::string why = Check(position, index); !why.empty()) {
        const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
        world().log().Warning("RpcKitDelivery refused from actor " + std::to_string(rpc ? rpc->sender : 0) +
                              ": " + why);
        return;
    }
    if (!DropDeliveryTemplate) return;
    engine::GameObject* go = engine::Instantiate(DropDeliveryTemplate.get(), transform()->position(),
                                                 engine::Quaternion::identity());
    auto* delivery = go ? go->GetComponent<vg_DropDelivery>() : nullptr;
    if (!delivery) return;
    ++Deliveries;
    {
        const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
        // No player is found for a direct local call, and the event text then uses the local name.
        const net::Player* p = rpc && network() && rpc->sender > 0 ? network()->player(rpc->sender) : nullptr;
        ItemEvents::Add(ItemEvents::AirDrop,
                        "airdrop: " + (p ? p->nickName : LocalName()) + " called " + AvailableDrops[index].Name,
                        position);
    }
    // The delivery was created at this hub's position; Dispatch moves it to the marker. An entry
    // with no kit still plays the whole drop and ends in a logged error.
    delivery->Dispatch(position, DeliveryTime, AvailableDrops[index].Template.get());
}

void vg_DropDispacher::Bind() {
    reflect::Register<DropInfo>("DropInfo")
        .field("Name", &DropInfo::Name)
        .field("Template", &DropInfo::Template);
    using D = vg_DropDispacher;
    reflect::Register<D>("vg_DropDispacher")
        .base<vg_GameComponent>()
        .field("DropDeliveryTemplate", &D::DropDeliveryTemplate)
        .field("DeliveryTime", &D::DeliveryTime)
        .field("AvailableDrops", &D::AvailableDrops)
        // Any player calls drops; checked on receipt (Check).
        .rpc("RpcKitDelivery", &D::RpcKitDelivery, reflect::RpcAuthority::Anyone);
}

}  // namespace orva::game
