// vg_FrameRateCounter.h -- the "SHOW FRAME RATE" setting: a small counter in the top-right corner that
// survives scene loads, shown while the setting is on.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace orva::engine::ui {
class Text;
}

namespace orva::game {

class vg_FrameRateCounter : public engine::Component {
  public:
    static void Bind();
    // The world's counter, made on first use with its overlay canvas; shown as the stored setting says.
    static vg_FrameRateCounter* Ensure();
    // Shows or hides the counter (the settings screens call this when the toggle is saved).
    static void SetShown(bool shown);

    float SampleSeconds = 0.5f;  // frames are counted over this much real time

    void Update() override;
    const engine::ui::Text* label() const { return label_.get(); }

  private:
    engine::Handle<engine::ui::Text> label_;
    // Per sample, reset each time the number is written.
    int frames_ = 0;
    double sampleStart_ = -1;
};

}  // namespace orva::game
