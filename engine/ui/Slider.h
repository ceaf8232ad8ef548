// Slider.h -- a value between min and max set by pressing and dragging along the widget.
#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace orva::engine::ui {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable,
               public IPointerDownHandler,
               public IInitializePotentialDragHandler,
               public IDragHandler {
  public:
    static void Bind();
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Handle<RectTransform> fillRect;    // stretched to the value
    Handle<RectTransform> handleRect;  // placed at the value
    // Shows the value as a number: value * valueTextScale with valueTextDecimals decimals, then the suffix.
    Handle<Text> valueText;
    float valueTextScale = 1;
    int valueTextDecimals = 0;
    std::string valueTextSuffix;
    UiEvent<float> onValueChanged;

    float value() const { return Clamped(value_); }
    void setValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float normalizedValue() const;
    void setNormalizedValue(float n);

    void OnPointerDown(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.used = true; }
    void OnDrag(PointerEventData& e) override;
    void Start() override { UpdateVisuals(); }

  private:
    float Clamped(float v) const;
    void Set(float v, bool notify);
    void UpdateFromPointer(Vector2 screen);
    void UpdateVisuals();
    float value_ = 0;
};

}  // namespace orva::engine::ui
