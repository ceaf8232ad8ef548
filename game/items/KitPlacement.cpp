/*
 * Gives both kit classes their shared start-up placement and the contact test that decides whose
 * touch counts.
 */
#include "game/items/KitPlacement.h"

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "game/items/vg_ItemManager.h"
#include "net/client/NetworkView.h"

namespace orva::game {

vg_ItemManager* PlaceKit(engine::GameObject* kit, int* typekit) {
    engine::World& w = kit->world();
    if (auto* under = kit->GetComponentInParent<vg_ItemManager>(true)) {
        *typekit = 1;
        return under;
    }
    engine::GameObject* holder = w.FindWithTag("ItemManager");
    vg_ItemManager* manager = holder ? holder->GetComponent<vg_ItemManager>() : nullptr;
    if (!manager) {
        w.log().Error("need to have a ItemManager in the scene");
        w.Destroy(kit);
        return nullptr;
    }
    *typekit = 2;
    kit->transform()->SetParent(manager->transform(), true);
    // Names run Kit0, Kit1 and so on; DestroyGO later finds the kit by this name, so the numbering
    // has to agree between peers.
    kit->setName("Kit" + std::to_string(vg_ItemManager::CurrentCount()++));
    return manager;
}

bool IsLocalPlayer(engine::Collider* other) {
    if (!other || !other->CompareTag("Player")) return false;
    // The view is looked up on the root, not on the collider's own object; a root without one
    // counts as local.
    auto* view = other->transform()->root()->gameObject()->GetComponent<net::NetworkView>();
    return !view || view->isMine();
}

}  // namespace orva::game
