/*
 * Turns a finger's position on the back plate, or a pair of key values, into one movement vector
 * of length 1 at most, and moves the knob to match. A press claims the stick through lastId; until
 * that pointer is released, other pointers and the keys are ignored. Both sources end in SetInput,
 * so readers of the vector need not know which one is active. The stick that others use is kept
 * per world and found through Of.
 */
#include "game/controls/vg_Joystick.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Image.h"

namespace orva::game {

namespace {
struct WorldStick {
    engine::Handle<vg_Joystick> stick;
};
}  // namespace

vg_Joystick* vg_Joystick::Of(engine::World& world) {
    auto& registered = world.Static<WorldStick>().stick;
    // An empty handle leads to a new search on each call, so a stick created later is still found.
    if (!registered) registered = world.FindObjectOfType<vg_Joystick>(true);
    return registered.get();
}

void vg_Joystick::Awake() {
    if (auto& registered = world().Static<WorldStick>().stick; !registered) registered = this;
}

void vg_Joystick::OnDestroy() {
    // Only the registered stick clears the entry; destroying another one leaves it in place.
    if (auto& registered = world().Static<WorldStick>().stick; registered.get() == this) registered.reset();
}

int vg_Joystick::GetTouchID() const {
    // Negative ids, including the free mark -2, are not looked up in the touch list.
    if (lastId < 0) return -1;
    std::span<const engine::Touch> touches = engine::Input::Current().touches();
    // The place of a finger in the list can change between frames, so it is searched by id: finger
    // 3 in a list of fingers 1 and 3 gives index 1.
    for (size_t i = 0; i < touches.size(); ++i)
        if (touches[i].fingerId == lastId) return static_cast<int>(i);
    return -1;
}

void vg_Joystick::OnEnable() {
    // The set-up runs on the first enable only, even when it ends by disabling the component.
    if (started_) return;
    started_ = true;
    if (!StickRect) {
        engine::Log::Error("Please add the stick for joystick work!.");
        setEnabled(false);
        return;
    }
    if (auto* img = GetComponent<engine::ui::Image>()) {
        backImage = img;
        stickImage = StickRect->gameObject()->GetComponent<engine::ui::Image>();
        Fade(NormalColor, 0.1f);
    }
}

void vg_Joystick::Fade(engine::Color c, float seconds) {
    if (!backImage) return;
    backImage->CrossFadeColor(c, seconds, true, true);
    if (stickImage) stickImage->CrossFadeColor(c, seconds, true, true);
}

void vg_Joystick::SetInput(engine::Vector3 v) {
    // Longer vectors are cut to length 1, so (1, 0, 1) becomes about (0.71, 0, 0.71); shorter ones
    // keep their length, which allows a partial push.
    if (v.magnitude() > 1) v = v.normalized();
    _inputVector = v;
    if (StickRect) {
        auto* plate = static_cast<engine::ui::RectTransform*>(transform());
        engine::Vector2 size = plate->size();
        // On a plate 200 wide with EdgeWidth 0.5, a full push to the right puts the knob at 100.
        StickRect->setAnchoredPosition({v.x * size.x * EdgeWidth, v.z * size.y * EdgeWidth});
    }
}

void vg_Joystick::SetKeyInput(float horizontal, float vertical) {
    if (lastId != -2) return;
    SetInput({horizontal, 0, vertical});
}

void vg_Joystick::OnPointerDown(engine::ui::PointerEventData& e) {
    if (lastId != -2) return;
    lastId = e.pointerId;
    // A press counts as the first drag, so the stick answers before the finger moves. lastId must
    // be set first, since OnDrag rejects other pointers.
    OnDrag(e);
    Fade(PressColor, Duration);
}

void vg_Joystick::OnDrag(engine::ui::PointerEventData& e) {
    if (e.pointerId != lastId) return;
    auto* plate = dynamic_cast<engine::ui::RectTransform*>(transform());
    engine::Vector2 local;
    if (!plate || !plate->ScreenPointToLocal(e.position, local)) return;
    engine::ui::Rect r = plate->rect();
    // A plate without area would make the divisions below fail.
    if (r.width <= 0 || r.height <= 0) return;
    // Measured from the plate's lower-left corner, so the centre reads (0, 0).
    float x = (local.x - r.x) / r.width * 2 - 1;
    float y = (local.y - r.y) / r.height * 2 - 1;
    // With r.x = -100 and a width of 200, a local x of 50 gives 150 / 200 * 2 - 1 = 0.5.
    SetInput({x, 0, y});
}

void vg_Joystick::OnPointerUp(engine::ui::PointerEventData& e) {
    if (e.pointerId != lastId) return;
    // Freeing the stick lets SetKeyInput steer it again.
    lastId = -2;
    SetInput({});
    Fade(NormalColor, Duration);
}

void vg_Joystick::Bind() {
    reflect::Register<vg_Joystick>("vg_Joystick")
        .base<engine::Component>()
        .field("SmoothReturn", &vg_Joystick::SmoothReturn)
        .field("EdgeWidth", &vg_Joystick::EdgeWidth)
        .field("NormalColor", &vg_Joystick::NormalColor)
        .field("PressColor", &vg_Joystick::PressColor)
        .field("Duration", &vg_Joystick::Duration)
        .field("StickRect", &vg_Joystick::StickRect);
}

}  // namespace orva::game
