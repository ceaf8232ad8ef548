/*
 * Turns the look finger's movement into view input. While the pad is enabled, an input-phase
 * system calls ReadTouches, which asks vg_TouchHelper for the finger and stores its delta in
 * Horizontal and Vertical. SetPointerDelta feeds the same two fields from the mouse, and GetInput
 * scales whatever they hold.
 */
#include "game/controls/vg_TouchPad.h"

#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "game/controls/vg_TouchHelper.h"

namespace orva::game {

namespace {
struct PadStatics {
    engine::Handle<vg_TouchPad> instance;
};
// After the UI event system (order 0) has marked the fingers on controls.
constexpr int kPadOrder = 10;
}  // namespace

vg_TouchPad* vg_TouchPad::Instance() {
    auto& s = engine::WorldStatic<PadStatics>::Get();
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_TouchPad>(true);
    return s.instance.get();
}

engine::Vector2 vg_TouchPad::GetInput(float sensitivity) const {
    // For example, a delta of 10 pixels at sensitivity 2 and a frame of 0.02 s gives 0.4.
    float dt = world().time().deltaTime();
    return {Horizontal * sensitivity * dt, Vertical * sensitivity * dt};
}

void vg_TouchPad::ReadTouches() {
    m_TouchID = vg_TouchHelper::GetUsableTouch();
    if (m_TouchID == -1) return;
    const engine::Touch* t = engine::Input::Current().FindTouch(m_TouchID);
    if (!t) return;
    m_Touch = *t;
    if (t->phase == engine::TouchPhase::Moved) {
        Horizontal = t->deltaPosition.x;
        Vertical = t->deltaPosition.y;
    } else {
        // A finger that rests has no new movement; without the zero the view would keep turning by
        // the last delta.
        Horizontal = Vertical = 0;
    }
}

void vg_TouchPad::SetPointerDelta(engine::Vector2 delta) {
    // A held finger wins over the mouse, so the two never mix in one frame.
    if (m_TouchID != -1) return;
    Horizontal = delta.x;
    Vertical = delta.y;
}

void vg_TouchPad::OnEnable() {
    engine::Input::Of(world());
    // The system captures a handle instead of this, so a call after the pad is gone does nothing.
    engine::Handle<vg_TouchPad> self(this);
    system_ = world().AddSystem(
        engine::Phase::Input,
        [self](engine::World&) {
            if (self) self->ReadTouches();
        },
        kPadOrder);
}

void vg_TouchPad::OnDisable() {
    world().RemoveSystem(system_);
    system_ = 0;
}

void vg_TouchPad::Bind() {
    reflect::Register<vg_TouchPad>("vg_TouchPad").base<engine::Component>();
}

}  // namespace orva::game
