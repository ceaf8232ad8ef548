/*
 * Computes world poses on demand from local position, rotation and scale by walking up the parent
 * links; no world pose is cached. Pose setters convert into the parent's space, store the local
 * value and end in MarkChanged, which tells the whole subtree that its world pose is stale.
 * SetParent changes the links first, then the local pose, and finally has the World recompute
 * which objects are active. Links are raw pointers kept on both sides, so parent_ and the parent's
 * children_ must change together.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

// A zero scale axis cannot be inverted, so it gives 0 instead of infinity or NaN: (4, 6, 5) over
// (2, 3, 0) becomes (2, 2, 0).
static Vector3 DivideScale(Vector3 v, Vector3 s) {
    return {s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0};
}

// Visits the whole subtree, so moving a root costs time in proportion to its descendants. The hook
// runs on a parent before its children.
void Transform::MarkChanged() {
    hasChanged_ = true;
    ++changeVersion_;
    OnTransformChanged();
    for (Transform* c : children_) c->MarkChanged();
}

// Only unlinks; it neither marks the change nor refreshes activity, which is left to the caller.
void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_ || destroyed()) return;
    // Its subtree is being torn down: moving it out would leave a freed object in a live tree.
    if (gameObject()->dying_) {
        world().log().Error("SetParent refused: object is being destroyed: " + name());
        return;
    }
    if (newParent && (newParent->destroyed() || newParent->IsChildOf(this))) {
        world().log().Error("SetParent refused (destroyed parent or a cycle): " + name());
        return;
    }
    if (newParent && &newParent->world() != &world()) {
        world().log().Error("SetParent across worlds refused: " + name());
        return;
    }
    // Scene and world pose are read before the links change, because the pose getters walk parent_
    // and would otherwise answer for the new parent.
    Scene* scene = gameObject()->scene();
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    DetachFromParent();
    parent_ = newParent;
    if (newParent) newParent->children_.push_back(this);
    if (!newParent) gameObject()->scene_ = scene;
    if (worldPositionStays) {
        // Solves for the local pose that gives the old world pose. With an unrotated parent at x =
        // 10 and scale 2, world x = 14 becomes local x = 2.
        localPosition_ = parent_ ? parent_->InverseTransformPoint(wp) : wp;
        localRotation_ = parent_ ? Quaternion::Inverse(parent_->rotation()) * wr : wr;
        localScale_ = parent_ ? DivideScale(ws, parent_->lossyScale()) : ws;
    }
    MarkChanged();
    // The new parent may differ in activity, so the subtree's flags are recomputed and lifecycle
    // callbacks may run. The scope makes this world current for them.
    World::Scope scope(world());
    world().RefreshHierarchy(gameObject());
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    // Each pass takes one name and steps to the first live child that has it. There is no
    // backtracking: with two children named "a", "a/b" searches only the first.
    while (!path.empty() && t) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const Transform* next = nullptr;
        for (Transform* c : t->children_) {
            if (!c->destroyed() && c->gameObject()->name() == part) {
                next = c;
                break;
            }
        }
        t = next;
    }
    // An empty path never leaves the start, which counts as not found.
    return const_cast<Transform*>(t == this ? nullptr : t);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_) {
        if (t == ancestor) return true;
    }
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // The index is clamped after removal, so the largest one appends. Moving A to 1 in A, B, C
    // leaves B, C and then gives B, A, C.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

void Transform::DetachChildren() {
    // SetParent erases from children_, so the loop needs its own copy.
    auto copy = children_;
    for (Transform* c : copy) c->SetParent(nullptr);
}

void Transform::setLocalPosition(Vector3 p) {
    localPosition_ = p;
    MarkChanged();
}

// Normalizing here keeps rounding errors from building up over repeated small turns.
void Transform::setLocalRotation(Quaternion q) {
    localRotation_ = q.normalized();
    MarkChanged();
}

void Transform::setLocalScale(Vector3 s) {
    localScale_ = s;
    MarkChanged();
}

Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(Vector3 p) {
    setLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::setRotation(Quaternion q) {
    setLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

Vector3 Transform::lossyScale() const {
    return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    // Writes both fields before one MarkChanged, so the subtree is notified once and the hook sees
    // the complete pose.
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    localRotation_ = (parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q).normalized();
    MarkChanged();
}

Vector3 Transform::TransformPoint(Vector3 p) const {
    // Scale, then rotate, then translate. With no rotation, position 10 and scale 2, local 3 maps
    // to 16 before the parent is applied.
    Vector3 local = localPosition_ + localRotation_ * Vector3::Scale(localScale_, p);
    return parent_ ? parent_->TransformPoint(local) : local;
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
    // Undoes the steps in reverse, outermost ancestor first: 16 minus 10, divided by 2, gives back
    // 3.
    Vector3 q = parent_ ? parent_->InverseTransformPoint(p) : p;
    return DivideScale(Quaternion::Inverse(localRotation_) * (q - localPosition_), localScale_);
}

Vector3 Transform::TransformVector(Vector3 v) const {
    Vector3 local = localRotation_ * Vector3::Scale(localScale_, v);
    return parent_ ? parent_->TransformVector(local) : local;
}

Vector3 Transform::InverseTransformVector(Vector3 v) const {
    Vector3 q = parent_ ? parent_->InverseTransformVector(v) : v;
    return DivideScale(Quaternion::Inverse(localRotation_) * q, localScale_);
}

void Transform::Translate(Vector3 delta, Space relativeTo) {
    // Self turns the delta by the rotation only, so scale does not stretch the distance moved.
    setPosition(position() + (relativeTo == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 eulerDegrees, Space relativeTo) {
    Quaternion e = Quaternion::Euler(eulerDegrees);
    if (relativeTo == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the world case multiplies on
        // the left.
        setLocalRotation(localRotation_ * e);
    } else {
        setRotation(e * rotation());
    }
}

void Transform::Rotate(Vector3 axis, float angleDeg, Space relativeTo) {
    Quaternion q = Quaternion::AngleAxis(angleDeg, axis);
    if (relativeTo == Space::Self) {
        setLocalRotation(localRotation_ * q);
    } else {
        setRotation(q * rotation());
    }
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angleDeg) {
    Quaternion q = Quaternion::AngleAxis(angleDeg, axis);
    SetPositionAndRotation(point + q * (position() - point), q * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 dir = target - position();
    // Within about a millionth of a unit there is no usable direction, so the rotation is kept.
    if (dir.sqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::LookRotation(dir, worldUp));
}

void Transform::Bind() {
    reflect::Register<Transform>("Transform").base<Component>();
}

}  // namespace orva::engine
