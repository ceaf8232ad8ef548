// ScrollRect.h -- a viewport over a larger content panel, moved by dragging and the scroll wheel.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiEvent.h"

namespace orva::engine::ui {

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  public:
    static void Bind();
    Handle<RectTransform> content;
    Handle<RectTransform> viewport;  // none: this object's rectangle
    bool horizontal = false;
    bool vertical = true;
    float scrollSensitivity = 20;   // canvas units per scroll step
    UiEvent<float> onValueChanged;  // the vertical normalised position

    // 1 shows the top of the content, 0 the bottom (the same for left = 0 / right = 1).
    float verticalNormalizedPosition() const;
    void setVerticalNormalizedPosition(float v);
    float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float v);

    void OnInitializePotentialDrag(PointerEventData& e) override { e.used = true; }
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData&) override { dragging_ = false; }
    void OnScroll(PointerEventData& e) override;
    bool isDragging() const { return dragging_; }
    // Keeps the content covering the viewport (after the content changed size).
    void Clamp();
    void OnEnable() override;
    void OnDisable() override;

  private:
    RectTransform* View() const;
    bool Bounds(Rect& view, Rect& content) const;  // both in the viewport's local space
    void MoveContent(Vector2 deltaCanvasUnits);
    bool dragging_ = false;
};

// Clamps every enabled scroll view that is not being dragged (part of the UI step).
void ClampScrollRects(World& world);

}  // namespace orva::engine::ui
