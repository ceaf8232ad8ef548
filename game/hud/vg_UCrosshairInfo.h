// vg_UCrosshairInfo.h -- one crosshair style: its sizes and the colours its graphics were designed with.
#pragma once

#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace orva::engine::ui {
class Graphic;
}

namespace orva::game {

class vg_UCrosshairInfo : public engine::Component {
  public:
    bool isStatic = false;  // never scales or fades
    float NormalScaleAmount = 50;
    float OnFireScaleAmount = 75;
    float OnAimScaleAmount = 35;
    std::vector<engine::Handle<engine::ui::Graphic>> m_Graphics;  // every graphic under the style
    std::vector<engine::Color> defaultsColors;

    void SetColor(engine::Color c, float speed);
    void SetDefaultColors(float speed);

    void Awake() override;

    static void Bind();
};

}  // namespace orva::game
