// RectTransform.h -- a transform with a rectangle: anchors, pivot, anchored position and size.
//
// The anchored position is kept and the local position follows it, so anchored and stretched
// children follow their parent's rectangle. Moving the transform directly (position, re-parenting)
// re-derives the anchored position from where the rectangle now is.
#pragma once

#include "engine/core/Transform.h"
#include "engine/core/Vector2.h"

namespace orva::engine::ui {

// An axis-aligned rectangle: x, y is the lower-left corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 center() const { return {x + width / 2, y + height / 2}; }
    Vector2 size() const { return {width, height}; }
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
};

class RectTransform : public Transform {
  public:
    static void Bind();
    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void setAnchorMin(Vector2 v);
    void setAnchorMax(Vector2 v);
    void setAnchors(Vector2 min, Vector2 max);
    // Keeps the anchored position, so the rectangle moves around its new pivot.
    void setPivot(Vector2 v);
    void setSizeDelta(Vector2 v);

    // Pivot position relative to the anchor reference point, in parent units.
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    void setAnchoredPosition(Vector2 p);

    // The rectangle in local coordinates (relative to the pivot).
    Rect rect() const;
    Vector2 size() const { return rect().size(); }
    // Stretches to fill the parent with the given insets.
    void StretchToParent(float left = 0, float bottom = 0, float right = 0, float top = 0);
    void SetSizeWithCurrentAnchors(int axis, float size);

    // The four corners in world (screen, for overlay canvases) space: ll, ul, ur, lr.
    void GetWorldCorners(Vector2 out[4]) const;
    // Screen point inside the rectangle (rotation and scale honoured).
    bool ContainsScreenPoint(Vector2 screenPoint) const;
    // Screen point to local rectangle coordinates; false when the transform cannot be inverted.
    bool ScreenPointToLocal(Vector2 screenPoint, Vector2& local) const;

    RectTransform* parentRect() const;

    // Re-applies values written straight into the fields (scene data); the UI step calls it.
    void Sync();

  protected:
    void OnTransformChanged() override;

  private:
    Vector2 ParentSize() const;
    Vector2 ParentLowerLeft() const;  // parent's rect min, in parent local coordinates
    Vector2 AnchorReference() const;
    // Moves the transform to the anchored position, then the children to theirs.
    void Apply();
    void ApplyTree();

    Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100, 100};
    Vector2 anchoredPosition_{0, 0};
    // What was last applied, to tell our own moves from outside ones.
    struct Applied {
        Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        bool operator==(const Applied&) const = default;
    } applied_{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0}};
    Vector3 appliedLocal_;
    const Transform* appliedParent_ = nullptr;
    bool applying_ = false;
    // parentRect() is asked for on every rectangle query; the cast is redone only on a new parent.
    mutable const Transform* castParent_ = nullptr;
    mutable RectTransform* castParentRect_ = nullptr;
};

}  // namespace orva::engine::ui
