// Graphic.h -- base of the drawable widgets: a coloured rectangle that pointers can hit, with fades.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

namespace orva::engine::ui {

class Canvas;

class Graphic : public Component {
  public:
    static void Bind();
    Color color = Color::white();
    bool raycastTarget = true;  // pointers hit it (and stop at it)

    RectTransform* rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }
    Canvas* canvas() const;  // nearest enabled canvas above (or on) this object

    // The renderer's tint, separate from `color`, which cross-fades animate.
    Color rendererColor() const { return rendererColor_; }
    void setRendererColor(Color c);
    // Fades the renderer tint to target over durationSeconds (0: at once); useAlpha / RGB only.
    void CrossFadeColor(Color target, float durationSeconds, bool ignoreTimeScale, bool useAlpha,
                        bool useRGB = true);
    void CrossFadeAlpha(float alpha, float durationSeconds, bool ignoreTimeScale);
    bool isFading() const { return fade_.active; }
    // color x renderer tint x the canvas groups' alpha: what a renderer draws.
    Color displayColor() const;

    // Advances the running fade; the UI step calls it once per frame.
    void StepFade(float scaledDt, float unscaledDt);

  protected:
  private:
    struct Fade {
        bool active = false;
        Color from, to;
        float elapsed = 0, duration = 0;
        bool ignoreTimeScale = false;
    } fade_;
    Color rendererColor_ = Color::white();
};

}  // namespace orva::engine::ui
