// vg_Joystick.h -- the on-screen movement stick: one finger drags a knob over a back plate.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Vector3.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"

namespace orva::game {

class vg_Joystick : public engine::Component,
                    public engine::ui::IPointerDownHandler,
                    public engine::ui::IDragHandler,
                    public engine::ui::IPointerUpHandler {
  public:
    static void Bind();
    // The movement stick of this world, for everything that reads or steers it: the first one to wake,
    // or, before any has (its canvas still hidden), the first one of the world; none on a headless device.
    static vg_Joystick* Of(engine::World& world);

    // ---- designer settings ----
    bool SmoothReturn = true;  // kept for scene data; the return is always immediate
    float EdgeWidth = 0.5f;    // share of the plate's size the knob may travel from the centre
    engine::Color NormalColor = engine::Color::white();
    engine::Color PressColor = engine::Color::white();
    float Duration = 1.0f;  // seconds of the tint cross-fade
    engine::Handle<engine::ui::RectTransform> StickRect;

    // ---- scene lifetime ----
    int lastId = -2;  // pointer holding the stick; -2 when free
    engine::Handle<engine::ui::Image> stickImage, backImage;
    engine::Vector3 _inputVector;  // x sideways, z forward

    float Horizontal() const { return _inputVector.x; }
    float Vertical() const { return _inputVector.z; }
    engine::Vector3 InputVector() const { return _inputVector; }
    // Index in the current touch list of the finger holding the stick; -1 when none.
    int GetTouchID() const;

    // Desktop keys steer the stick while no finger holds it.
    void SetKeyInput(float horizontal, float vertical);

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void OnPointerDown(engine::ui::PointerEventData& e) override;
    void OnDrag(engine::ui::PointerEventData& e) override;
    void OnPointerUp(engine::ui::PointerEventData& e) override;

  private:
    void Fade(engine::Color c, float seconds);
    void SetInput(engine::Vector3 v);
    bool started_ = false;
};

}  // namespace orva::game
