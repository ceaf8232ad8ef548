/*
 * Decides which clip a model shows and where it stands in the world. Posed does the work once per
 * frame: it estimates the character's speed, has ChooseClip pick a clip, samples it, and lets
 * ApplyGoals bend the result towards the animator's targets. Placement gives the matrix to draw
 * with; for an attached model it goes up to the holder, posing it first if needed.
 */
#include "engine/render/ModelRenderer.h"

#include <cctype>
#include <cmath>
#include <utility>

#include "engine/anim/Animator.h"
#include "engine/assets/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Model.h"
#include "engine/render/PoseIK.h"

namespace orva::engine {
namespace {

// States that end in a held pose rather than repeat.
bool HoldsLastFrame(const std::string& clip) {
    return clip == "death" || clip == "Death" || clip == "jump" || clip == "Jump";
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The model's clip for an animator state: the clip of that name, else one whose name the state's
// contains ("RifleFire" plays "fire"), so controllers need not be written for these models.
const AnimationClip* ClipForState(const Model& m, const std::string& state) {
    if (const AnimationClip* c = m.FindClip(state)) return c;
    const std::string s = Lower(state);
    // The first match in the model's clip order wins.
    for (const AnimationClip& c : m.clips)
        if (!c.name.empty() && s.find(Lower(c.name)) != std::string::npos) return &c;
    return nullptr;
}

ModelRenderer* HolderOf(const ModelRenderer& r) {
    // The search starts at the parent, so a renderer cannot find itself as its own holder.
    const Transform* parent = r.transform()->parent();
    return parent ? parent->gameObject()->GetComponentInParent<ModelRenderer>() : nullptr;
}

}  // namespace

void ModelRenderer::Bind() {
    reflect::Register<ModelRenderer>("ModelRenderer")
        .base<Component>()
        .field("model", &ModelRenderer::model)
        .field("color", &ModelRenderer::color)
        .field("attachTo", &ModelRenderer::attachTo)
        .field("clip", &ModelRenderer::clip)
        .field("castShadows", &ModelRenderer::castShadows)
        .field("walkSpeed", &ModelRenderer::walkSpeed)
        .field("runSpeed", &ModelRenderer::runSpeed);
}

const Model* ModelRenderer::Resolve() {
    // Tried once per renderer, even if it fails; an empty model name does not use up the attempt.
    if (!triedLoad_ && !model.empty()) {
        triedLoad_ = true;
        resolved_ = FindModel(Assets::Of(world()).contentRoot(), model);
    }
    return resolved_;
}

std::string ModelRenderer::ChooseClip(const Model& m, bool& loop) {
    loop = true;
    // The character's animator decides when it has a state the model can show.
    if (const Animator* a = gameObject()->GetComponentInParent<Animator>(); a && a->isActiveAndEnabled()) {
        // The highest layer is asked first, and one without a matching clip leaves the choice to
        // the layer below.
        for (int layer = a->layerCount() - 1; layer >= 0; --layer) {
            const AnimatorStateInfo s = a->GetCurrentAnimatorStateInfo(layer);
            if (const AnimationClip* c = s.valid ? ClipForState(m, s.name) : nullptr) {
                loop = !HoldsLastFrame(c->name);
                return c->name;
            }
        }
    }
    if (!clip.empty() && m.FindClip(clip)) {
        loop = !HoldsLastFrame(clip);
        return clip;
    }
    // Otherwise the pace of the character picks the gait.
    const char* gait = speed_ >= runSpeed ? "run" : speed_ >= walkSpeed ? "walk" : "idle";
    return m.FindClip(gait) ? gait : "";
}

const std::vector<Matrix4>& ModelRenderer::Posed() {
    const Model* m = Resolve();
    World& w = world();
    const int64_t frame = w.time().frameCount();
    // Further calls in the same frame reuse the pose, so the speed estimate advances once however
    // many attached models ask.
    if (!m || frame == posedFrame_) return pose_;
    posedFrame_ = frame;

    const double now = w.time().timeAsDouble();
    const Vector3 root = transform()->root()->position();
    // The first call has no earlier position to measure from and only records one.
    if (lastRootTime_ >= 0 && now > lastRootTime_) {
        const Vector3 d = root - lastRootPosition_;
        const float flat = Vector3{d.x, 0, d.z}.magnitude() / static_cast<float>(now - lastRootTime_);
        // At a steady 5 metres per second from rest, the estimate goes 1.5, 2.55, 3.29 and so on,
        // passing the default runSpeed of 4.5 on the seventh step.
        speed_ += (flat - speed_) * 0.3f;  // smoothed, so one jittery frame does not flip the gait
    }
    lastRootPosition_ = root, lastRootTime_ = now;

    bool loop = true;
    const std::string next = ChooseClip(*m, loop);
    // Only a change of name restarts the clock, so a clip that stays chosen plays on.
    if (next != playing_) playing_ = next, clipStart_ = now;
    const AnimationClip* c = playing_.empty() ? nullptr : m->FindClip(playing_);
    pose_ = c ? m->Pose(*c, static_cast<float>(now - clipStart_), loop) : m->RestPose();
    ApplyGoals(*m);
    return pose_;
}

// What the animator's inverse-kinematics passes asked for this frame: the head looks at the look point,
// each hand with a goal reaches for it.
void ModelRenderer::ApplyGoals(const Model& m) {
    clipPose_.clear();
    const Animator* a = attachTo.empty() ? gameObject()->GetComponentInParent<Animator>() : nullptr;
    if (!a || !a->isActiveAndEnabled()) return;
    const Transform* t = transform();
    const Quaternion back = Quaternion::Inverse(t->rotation());
    const Vector3 scale = t->lossyScale();
    // A scale of zero on one axis cannot be undone by the division in toModel.
    if (std::fabs(scale.x * scale.y * scale.z) < 1e-9f) return;
    auto toModel = [&](Vector3 p) {
        // Undoes translation, rotation and scale in that order: with the object at x = 10,
        // unrotated and scaled by 2, a target at x = 14 becomes 2.
        const Vector3 l = back * (p - t->position());
        return Vector3{l.x / scale.x, l.y / scale.y, l.z / scale.z};
    };
    // Copied before the goals change pose_. The next frame samples the clip afresh, so the bending
    // does not build up.
    clipPose_ = pose_;
    for (const auto& [goal, side] :
         {std::pair{AvatarIKGoal::LeftHand, 'l'}, std::pair{AvatarIKGoal::RightHand, 'r'}})
        if (const float w = a->GetIKPositionWeight(goal); w > 0)
            ReachWithArm(m, pose_, side, toModel(a->GetIKPosition(goal)), w);
    if (a->lookAtWeight() > 0) TurnHeadToward(m, pose_, toModel(a->lookAtPosition()), a->lookAtWeight());
}

Matrix4 ModelRenderer::Placement() {
    const Transform* t = transform();
    const Matrix4 own = Matrix4::TRS(t->position(), t->rotation(), t->lossyScale());
    if (attachTo.empty()) return own;
    ModelRenderer* holder = HolderOf(*this);
    const Model* hm = holder ? holder->Resolve() : nullptr;
    const int joint = hm ? hm->FindNode(attachTo) : -1;
    // Without a holder, its model or the named joint, the object's own transform is used.
    if (joint < 0) return own;
    const std::vector<Matrix4>& pose = holder->Posed();
    const Matrix4 local = Matrix4::TRS(t->localPosition(), t->localRotation(), t->localScale());
    // From the right: the object's offset in the joint, the joint in the holder's model, the
    // holder in the world. The holder may itself be attached, so this repeats up the chain.
    return holder->Placement() * pose[static_cast<size_t>(joint)] * local;
}

}  // namespace orva::engine
