/*
 * Waits out a delay, then raises the air-kit event and destroys its own object.
 */
#include "game/items/vg_DropCaller.h"

#include "engine/assets/Assets.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"

namespace orva::game {

void vg_DropCaller::SetUp(int kitToCall, float delay) {
    // Stored before the task starts, because Call reads it after the wait. The position is also
    // read only then, so the drop goes to where the marker is at that moment.
    KitID = kitToCall;
    StartTask(Call(delay));
}

engine::Task vg_DropCaller::Call(float delay) {
    co_await engine::WaitForSeconds(delay);
    vg_EventHandler::KitAirEvent(transform()->position(), KitID);
    if (DestroyEffect)
        engine::Instantiate(DestroyEffect.get(), transform()->position(), engine::Quaternion::identity());
    world().Destroy(gameObject());
}

void vg_DropCaller::Bind() {
    using C = vg_DropCaller;
    reflect::Register<C>("vg_DropCaller").base<vg_GameComponent>().field("DestroyEffect", &C::DestroyEffect);
}

}  // namespace orva::game
