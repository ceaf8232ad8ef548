#include "game/items/ItemsTypes.h"

#include "game/items/vg_AmmoKit.h"
#include "game/items/vg_DropCaller.h"
#include "game/items/vg_DropDelivery.h"
#include "game/items/vg_DropDispacher.h"
#include "game/items/vg_ItemManager.h"
#include "game/items/vg_MedicalKit.h"
#include "game/items/vg_ThrowKits.h"

namespace orva::game {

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
}

}  // namespace orva::game
