// Image.h -- a graphic that draws a sprite (or a plain rectangle), simple, sliced, tiled or filled.
#pragma once

#include <string>

#include "engine/ui/Graphic.h"

namespace orva::engine::ui {

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
  public:
    static void Bind();
    std::string sprite;  // sprite name; empty draws a plain rectangle
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);  // clamped to [0, 1]

  private:
    float fillAmount_ = 1;
};

}  // namespace orva::engine::ui
