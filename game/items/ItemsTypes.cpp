#include "game/items/ItemsTypes.h"

#include "game/items/vg_AmmoKit.h"
#include "game/items/vg_DropCaller.h"
#include "game/items/vg_DropDelivery.h"
#include "game/items/vg_DropDispacher.h"
#include "game/items/vg_ItemManager.h"
#include "game/items/vg_MedicalKit.h"
#include "game/items/vg_ThrowKits.h"
#include "game/player/vg_Autopilot.h"

namespace orva::game {

namespace {
// What the headless autopilot may walk to: kits lying in the level that no one has taken yet.
void OpenKits(engine::World& world, std::vector<vg_Autopilot::KitSpot>& out) {
    for (vg_MedicalKit* k : world.FindObjectsOfType<vg_MedicalKit>())
        if (!k->Alredy) out.push_back({k->gameObject(), true});
    for (vg_AmmoKit* k : world.FindObjectsOfType<vg_AmmoKit>())
        if (!k->Ready) out.push_back({k->gameObject(), false});
}
}  // namespace

void RegisterItemsTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    vg_ItemManager::Bind();
    vg_MedicalKit::Bind();
    vg_AmmoKit::Bind();
    vg_ThrowKits::Bind();
    vg_DropCaller::Bind();
    vg_DropDispacher::Bind();
    vg_DropDelivery::Bind();
    vg_Autopilot::FindKits = &OpenKits;
}

}  // namespace orva::game
