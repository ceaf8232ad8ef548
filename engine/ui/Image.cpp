/*
 * Limits the fill amount set from code and exposes the image's settings to reflection.
 */
#include "engine/ui/Image.h"

#include <algorithm>

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

// Values outside the range land on the nearer end: 1.5 is stored as 1, -0.2 as 0.
void Image::setFillAmount(float f) {
    fillAmount_ = std::clamp(f, 0.0f, 1.0f);
}

void Image::Bind() {
    reflect::Register<Image>("Image")
        .base<Graphic>()
        .field("sprite", &Image::sprite)
        .field("type", &Image::type)
        .field("fillMethod", &Image::fillMethod)
        .field("fillAmount", &Image::fillAmount_)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillClockwise", &Image::fillClockwise)
        .field("preserveAspect", &Image::preserveAspect);
}

}  // namespace orva::engine::ui
