/*
 * Maps a pointer position to a number in a range and shows that number through a fill, a handle
 * and a text. Pointer input becomes a fraction of the widget's length, then a value, and passes
 * through Set, which clamps, stores, redraws and notifies in that order. Reading goes through
 * Clamped too, so a stored value outside the range is never returned raw. The visuals are driven
 * by anchors, so they keep their proportion when the widget is resized.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

float Slider::Clamped(float v) const {
    // The ends may be given in either order, but std::clamp needs the lower one first.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    // Works for swapped ends as well: from 10 to 0, the value 2 gives (2 - 10) / (0 - 10) = 0.8.
    return std::clamp((value() - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::setNormalizedValue(float n) {
    setValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f));
}

void Slider::Set(float v, bool notify) {
    // NaN would pass through the clamp, so it is refused here together with the infinities.
    if (!std::isfinite(v)) return;
    float nv = Clamped(v);
    // Compared with the clamped value, not the raw one: with a range of 0 to 10 and 15 stored,
    // setting 10 stores 10 without an event.
    if (nv == value()) {
        value_ = nv;
        UpdateVisuals();  // a value loaded before Start still moves the knob and the number
        return;
    }
    value_ = nv;
    UpdateVisuals();
    // Comes last, so a listener that reads the value or sets another finds the slider already up
    // to date.
    if (notify) onValueChanged.Invoke(nv);
}

void Slider::UpdateVisuals() {
    float n = normalizedValue();
    bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    int axis = vertical ? 1 : 0;
    // Only the anchors on the slider's axis change. At 0.3 in a reversed direction the fill spans
    // 0.7 to 1 and the handle sits at 0.7.
    auto set = [&](RectTransform* rt, bool fill) {
        Vector2 mn = rt->anchorMin(), mx = rt->anchorMax();
        float* a0 = axis ? &mn.y : &mn.x;
        float* a1 = axis ? &mx.y : &mx.x;
        if (fill) {
            *a0 = reverse ? 1 - n : 0;
            *a1 = reverse ? 1 : n;
        } else {
            *a0 = *a1 = reverse ? 1 - n : n;
        }
        rt->setAnchors(mn, mx);
    };
    if (auto* f = fillRect.get()) set(f, true);
    if (auto* h = handleRect.get()) set(h, false);
    if (auto* t = valueText.get()) {
        char buffer[64];
        // A value of 0.756 with scale 100, no decimals and the suffix "%" reads "76%".
        std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(valueTextDecimals, 0, 6),
                      static_cast<double>(value() * valueTextScale));
        t->setText(buffer + valueTextSuffix);
    }
}

// The value follows the pointer's place along the slider's own rectangle.
void Slider::UpdateFromPointer(Vector2 screen) {
    RectTransform* rt = rectTransform();
    Vector2 local;
    if (!rt || !rt->ScreenPointToLocal(screen, local)) return;
    Rect r = rt->rect();
    bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    float len = vertical ? r.height : r.width;
    if (len <= 0) return;
    // The rectangle's own origin is subtracted first: with x = -50 and width 200, a local x of 0
    // gives 0.25, or 0.75 when reversed.
    float n = vertical ? (local.y - r.y) / len : (local.x - r.x) / len;
    n = std::clamp(n, 0.0f, 1.0f);
    setNormalizedValue(reverse ? 1 - n : n);
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (e.button != 0 || !IsInteractable()) return;
    UpdateFromPointer(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
    // Tested on each move, so a slider that is switched off in mid-drag stops following the
    // pointer.
    if (e.button != 0 || !IsInteractable()) return;
    UpdateFromPointer(e.position);
}

void Slider::Bind() {
    reflect::Register<Slider>("Slider")
        .base<Selectable>()
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("value", &Slider::value_)
        .field("direction", &Slider::direction)
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .field("valueText", &Slider::valueText)
        .field("valueTextScale", &Slider::valueTextScale)
        .field("valueTextDecimals", &Slider::valueTextDecimals)
        .field("valueTextSuffix", &Slider::valueTextSuffix)
        .field("onValueChanged", &Slider::onValueChanged)
        .method("SetValue", &Slider::setValue);
}

}  // namespace orva::engine::ui
