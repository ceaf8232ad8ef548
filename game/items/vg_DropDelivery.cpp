/*
 * Plays one supply drop as a single coroutine: a circle grows on the spot, the package descends
 * while a timer counts down, and after a short pause the kit is created and the delivery object
 * destroyed. Dispatch must come first, since it stores the kit and the fall time and sets the
 * starting pose that Deliver reads. The scene references are optional; without them the timing
 * still runs.
 */
#include "game/items/vg_DropDelivery.h"

#include "engine/assets/Assets.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Text.h"
#include "game/core/vg_UtilityHelper.h"

namespace orva::game {

using engine::Vector3;

namespace {
constexpr float kSkyHeight = 500;
constexpr float kMarkSeconds = 2;
constexpr float kSettleSeconds = 1.5f;
}  // namespace

void vg_DropDelivery::Dispatch(Vector3 position, float deliveryTime, engine::GameObject* kit) {
    DeliveryTime = deliveryTime;
    InstaceTemplate = kit;
    transform()->setPosition(position + Vector3{0, -0.1f, 0});
    // Measured from the root, which was just lowered by 0.1, so the package starts 499.9 above the
    // requested position.
    if (PackageHolder) PackageHolder->setPosition(transform()->position() + Vector3{0, kSkyHeight, 0});
    if (CircleTransform) CircleTransform->setLocalScale({0, 0, 0});
    if (TimeText) TimeText->gameObject()->SetActive(false);
    StartTask(Deliver(position));
}

engine::Task vg_DropDelivery::Deliver(Vector3 position) {
    // Marking the spot.
    for (float d = 0; d < 1;) {
        // Progress is a fraction of the two seconds: after one second d is 0.5 and the circle's
        // scale is 1.5.
        d += world().time().deltaTime() / kMarkSeconds;
        if (CircleTransform) CircleTransform->setLocalScale(Vector3{3, 3, 3} * engine::Mathf::Clamp01(d));
        co_await engine::NextFrame();
    }
    if (TimeText) TimeText->gameObject()->SetActive(true);
    // Falling.
    Vector3 start = PackageHolder ? PackageHolder->position() : position + Vector3{0, kSkyHeight, 0};
    for (float d = 0; d < 1;) {
        // A fall time of zero or less would break the division, so one second is used instead.
        d += world().time().deltaTime() / (DeliveryTime > 0 ? DeliveryTime : 1);
        if (PackageHolder) PackageHolder->setPosition(Vector3::Lerp(start, position, d));
        // Clamped because the last step can carry d past 1, which would show a negative time. With
        // a fall time of 10, d = 0.25 leaves 7.5 seconds.
        TimeLabel =
            vg_UtilityHelper::GetTimeFormat(0, DeliveryTime - DeliveryTime * engine::Mathf::Clamp01(d));
        if (TimeText) TimeText->setText(TimeLabel);
        co_await engine::NextFrame();
    }
    co_await engine::WaitForSeconds(kSettleSeconds);
    // Landing.
    if (DeliveryEffect) engine::Instantiate(DeliveryEffect.get(), position, engine::Quaternion::identity());
    // Created without a parent, so the kit's PlaceKit files it under the item manager as a
    // delivered kit.
    if (InstaceTemplate)
        engine::Instantiate(InstaceTemplate.get(), position, engine::Quaternion::identity());
    else
        world().log().Error("No kit instance");
    landed = true;
    world().Destroy(gameObject());
}

void vg_DropDelivery::Bind() {
    using D = vg_DropDelivery;
    reflect::Register<D>("vg_DropDelivery")
        .base<vg_GameComponent>()
        .field("PackageHolder", &D::PackageHolder)
        .field("CircleTransform", &D::CircleTransform)
        .field("DeliveryEffect", &D::DeliveryEffect)
        .field("TimeText", &D::TimeText)
        .field("DropSound", &D::DropSound)
        .field("DeliveryTime", &D::DeliveryTime);
}

}  // namespace orva::game
