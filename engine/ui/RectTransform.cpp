/*
 * Keeps a rectangle's anchored position and its transform's local position in step, in both
 * directions. Setters change the fields and push them out through Apply or ApplyTree, while
 * outside moves reach OnTransformChanged, which works the anchored position back out. The applied
 * values record the last state on which both sides agreed, and applying_ marks the class's own
 * moves. Sync compares the fields with that record to catch values written without a setter.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

RectTransform* RectTransform::parentRect() const {
    Transform* p = parent();
    // Both cached pointers start null, so a root gets a null answer without a cast.
    if (p != castParent_) {
        castParent_ = p;
        castParentRect_ = dynamic_cast<RectTransform*>(p);
    }
    return castParentRect_;
}

Vector2 RectTransform::ParentSize() const {
    if (auto* p = parentRect()) return p->size();
    return {0, 0};
}

Vector2 RectTransform::ParentLowerLeft() const {
    if (auto* p = parentRect()) return p->rect().min();
    return {0, 0};
}

Vector2 RectTransform::AnchorReference() const {
    Vector2 ps = ParentSize();
    Vector2 ll = ParentLowerLeft();
    // The reference lies between the two anchors at the pivot's fraction: anchors 0 and 1 with
    // pivot 0.5 give the middle of the parent.
    float ax = anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x;
    float ay = anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y;
    return {ll.x + ps.x * ax, ll.y + ps.y * ay};
}

Rect RectTransform::rect() const {
    Vector2 ps = ParentSize();
    // With equal anchors sizeDelta is the size itself; with anchors 0 and 1 in a 200 wide parent,
    // a sizeDelta of -20 gives 180.
    float w = ps.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x;
    float h = ps.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y;
    return {-pivot_.x * w, -pivot_.y * h, w, h};
}

void RectTransform::Apply() {
    Vector2 ref = AnchorReference();
    Vector3 lp = localPosition();
    Vector3 want{ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, lp.z};
    // Recorded even when no move follows, or Sync would keep finding a difference.
    applied_ = {anchorMin_, anchorMax_, pivot_, sizeDelta_, anchoredPosition_};
    appliedLocal_ = want;
    appliedParent_ = parent();
    if (want != lp) {
        applying_ = true;
        setLocalPosition(want);
        applying_ = false;
    }
}

void RectTransform::ApplyTree() {
    // Own position first, then the children. The descent stops at a plain Transform, whose
    // children have no parent rectangle to depend on.
    Apply();
    for (Transform* c : children())
        if (auto* rt = dynamic_cast<RectTransform*>(c)) rt->ApplyTree();
}

void RectTransform::Sync() {
    Applied now{anchorMin_, anchorMax_, pivot_, sizeDelta_, anchoredPosition_};
    if (!(now == applied_) || appliedParent_ != parent() || localPosition() != appliedLocal_) {
        // When only the local position differs, something moved the transform and the anchored
        // position follows it; after a field edit or a new parent, the fields win.
        if (appliedParent_ == parent() && now == applied_) {
            OnTransformChanged();
        } else {
            ApplyTree();
        }
    }
}

void RectTransform::OnTransformChanged() {
    if (applying_) return;
    // An ancestor's move leaves our local position as it was: nothing to re-derive.
    if (parent() == appliedParent_ && localPosition() == appliedLocal_) return;
    Vector3 lp = localPosition();
    Vector2 ref = AnchorReference();
    // This is Apply solved for the anchored position: a local x of 30 with the reference at 10
    // gives 20.
    anchoredPosition_ = {lp.x - ref.x, lp.y - ref.y};
    // Without this, the next Sync would take the new value for a field edit and reapply the whole
    // subtree.
    applied_.anchoredPosition = anchoredPosition_;
    appliedLocal_ = lp;
    appliedParent_ = parent();
}

void RectTransform::setAnchoredPosition(Vector2 p) {
    anchoredPosition_ = p;
    // Apply is enough here: the rectangle keeps its size and pivot, so the children's local
    // positions still hold.
    Apply();
}

void RectTransform::setAnchorMin(Vector2 v) {
    setAnchors(v, anchorMax_);
}
void RectTransform::setAnchorMax(Vector2 v) {
    setAnchors(anchorMin_, v);
}

void RectTransform::setAnchors(Vector2 min, Vector2 max) {
    // Layouts set the same anchors again on each pass, and this return spares them a walk through
    // the subtree.
    if (min == anchorMin_ && max == anchorMax_) return;
    anchorMin_ = min, anchorMax_ = max;
    ApplyTree();
}

void RectTransform::setPivot(Vector2 v) {
    if (v == pivot_) return;
    pivot_ = v;
    ApplyTree();
}

void RectTransform::setSizeDelta(Vector2 v) {
    if (v == sizeDelta_) return;
    sizeDelta_ = v;
    ApplyTree();
}

void RectTransform::StretchToParent(float left, float bottom, float right, float top) {
    anchorMin_ = {0, 0}, anchorMax_ = {1, 1};
    sizeDelta_ = {-(left + right), -(bottom + top)};
    // Places the pivot so that the insets hold for any pivot: left 10 and right 30 with pivot 0.5
    // give -10, and the width is the parent's less 40.
    anchoredPosition_ = {left * (1 - pivot_.x) - right * pivot_.x, bottom * (1 - pivot_.y) - top * pivot_.y};
    ApplyTree();
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    Vector2 ps = ParentSize();
    Vector2 sd = sizeDelta_;
    // Inverts the size formula in rect(): a width of 150 in a 200 wide parent with anchors 0 and 1
    // needs a sizeDelta of -50.
    if (axis == 0)
        sd.x = size - ps.x * (anchorMax_.x - anchorMin_.x);
    else
        sd.y = size - ps.y * (anchorMax_.y - anchorMin_.y);
    setSizeDelta(sd);
}

void RectTransform::GetWorldCorners(Vector2 out[4]) const {
    Rect r = rect();
    Vector2 local[4] = {
        {r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    for (int i = 0; i < 4; ++i) {
        Vector3 w = TransformPoint({local[i].x, local[i].y, 0});
        out[i] = {w.x, w.y};
    }
}

bool RectTransform::ScreenPointToLocal(Vector2 screenPoint, Vector2& local) const {
    Vector3 s = lossyScale();
    // A scale this close to zero cannot be inverted usefully; local is left untouched on this
    // path.
    if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f) return false;
    Vector3 p = InverseTransformPoint({screenPoint.x, screenPoint.y, position().z});
    local = {p.x, p.y};
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool RectTransform::ContainsScreenPoint(Vector2 screenPoint) const {
    Vector2 local;
    return ScreenPointToLocal(screenPoint, local) && rect().Contains(local);
}

// The raw fields are bound, not the setters, so values written through them wait for Sync to move
// the transform.
void RectTransform::Bind() {
    reflect::Register<RectTransform>("RectTransform")
        .base<Transform>()
        .field("anchorMin", &RectTransform::anchorMin_)
        .field("anchorMax", &RectTransform::anchorMax_)
        .field("pivot", &RectTransform::pivot_)
        .field("sizeDelta", &RectTransform::sizeDelta_)
        .field("anchoredPosition", &RectTransform::anchoredPosition_);
}

}  // namespace orva::engine::ui
