/*
 * Turns keyboard and mouse state into the calls that the touch controls make, once per frame.
 * OnEnable adds an input-phase system that calls Translate, and OnDisable removes it. Translate
 * feeds the stick and the look pad and then lets Buttons raise the one-shot events. An open chat
 * cuts all of this short, leaving only the keys that close it.
 */
#include "game/controls/vg_DesktopInput.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/EventSystem.h"
#include "game/controls/vg_Joystick.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/controls/vg_TouchPad.h"

namespace orva::game {

namespace {
constexpr int kDesktopOrder = 20;  // after the look pad (10)

using engine::KeyCode;

// vg_TouchBloquer lists the mouse pointer here while a press that began on its control is held.
bool MouseOnControl(const vg_TouchHelper* h) {
    if (!h) return false;
    const auto& l = h->ActiveIgnoreTouches;
    return std::find(l.begin(), l.end(), engine::ui::kMousePointerId) != l.end();
}
}  // namespace

void vg_DesktopInput::OnEnable() {
    engine::Input::Of(world());
    // The system holds a handle instead of a bare pointer and tests it before the call, so a
    // destroyed component is not called.
    engine::Handle<vg_DesktopInput> self(this);
    system_ = world().AddSystem(
        engine::Phase::Input,
        [self](engine::World&) {
            if (self) self->Translate();
        },
        kDesktopOrder);
}

void vg_DesktopInput::OnDisable() {
    world().RemoveSystem(system_);
    system_ = 0;
}

void vg_DesktopInput::Translate() {
    engine::Input& in = engine::Input::Current();
    vg_TouchHelper* helper = vg_TouchHelper::Instance();
    vg_Joystick* stick = vg_Joystick::Of(world());
    vg_TouchPad* pad = vg_TouchPad::Instance();
    if (vg_TouchHelper::IsChatOpen()) {
        // The stick keeps its last value, so without this zero a key held while the chat opens
        // would go on steering.
        if (stick) stick->SetKeyInput(0, 0);
        if (helper && (in.GetKeyDown(KeyCode::Return) || in.GetKeyDown(KeyCode::Escape))) helper->OnChat();
        return;
    }
    if (stick) {
        float full = in.GetKey(KeyCode::LeftControl) ? 1.0f : WalkStick;
        float h = (in.GetKey(KeyCode::D) ? 1.0f : 0.0f) - (in.GetKey(KeyCode::A) ? 1.0f : 0.0f);
        float v = (in.GetKey(KeyCode::W) ? 1.0f : 0.0f) - (in.GetKey(KeyCode::S) ? 1.0f : 0.0f);
        // W alone gives (0, 0.75) with the default WalkStick and (0, 1) with Left Control; A and D
        // held together cancel to 0.
        stick->SetKeyInput(h * full, v * full);
    }
    // Relative motion of a locked cursor counts as a mouse too.
    engine::Vector2 delta = in.mouseDelta();
    bool mouse = in.mousePresent() || delta.x != 0 || delta.y != 0;
    // A mouse pressed on a blocking control passes a zero motion, so dragging there does not turn
    // the view.
    if (pad && mouse) pad->SetPointerDelta(MouseOnControl(helper) ? engine::Vector2{} : delta);
    if (helper) Buttons();
}

void vg_DesktopInput::Buttons() {
    engine::Input& in = engine::Input::Current();
    vg_TouchHelper* h = vg_TouchHelper::Instance();
    bool overUi = engine::ui::EventSystem::Of(world()).IsPointerOverUi(engine::ui::kMousePointerId);
    if (in.GetMouseButtonDown(0) && !overUi) {
        h->SetFireDown(true);
        h->OnFireClicked();
    }
    // Unlike the press, the release is not tested against the UI; otherwise letting go over a
    // widget would leave the fire state held.
    if (in.GetMouseButtonUp(0)) h->SetFireDown(false);
    if (in.GetMouseButtonDown(1) && !overUi) h->SetAim();
    if (in.GetKeyDown(KeyCode::R)) h->OnReloadClicked();
    if (in.GetKeyDown(KeyCode::Space)) h->OnJumpClicked();
    if (in.GetKeyDown(KeyCode::C) || in.GetKeyDown(KeyCode::LeftShift)) h->OnCrouchClicked();
    if (in.GetKeyDown(KeyCode::Escape)) h->OnPauseClick();
    if (in.GetKeyDown(KeyCode::N)) vg_TouchHelper::OnScoreboard().Invoke();
    if (in.GetKeyDown(KeyCode::M)) vg_TouchHelper::OnClassMenu().Invoke();
    // Last: opening the chat stops the keys above from being read from the next frame on.
    if (in.GetKeyDown(KeyCode::T) || in.GetKeyDown(KeyCode::Y)) h->OnChat();
}

void vg_DesktopInput::Bind() {
    reflect::Register<vg_DesktopInput>("vg_DesktopInput")
        .base<engine::Component>()
        .field("WalkStick", &vg_DesktopInput::WalkStick);
}

}  // namespace orva::game
