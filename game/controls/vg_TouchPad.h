// vg_TouchPad.h -- the look pad: the look finger's movement during the last frame, in pixels.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Vector2.h"
#include "engine/core/World.h"
#include "engine/input/Touch.h"

namespace orva::game {

class vg_TouchPad : public engine::Component {
  public:
    static void Bind();
    // ---- per frame ----
    float Horizontal = 0;
    float Vertical = 0;
    engine::Touch m_Touch;
    int m_TouchID = -1;

    // The scene's pad, cached on first use.
    static vg_TouchPad* Instance();

    // (Horizontal, Vertical) x sensitivity x frame time.
    engine::Vector2 GetInput(float sensitivity) const;

    // Reads the look finger; runs in the input phase, after the UI has routed this frame's touches.
    void ReadTouches();
    // Desktop: the mouse's movement drives the pad when no finger does.
    void SetPointerDelta(engine::Vector2 delta);

    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::SystemId system_ = 0;
};

}  // namespace orva::game
